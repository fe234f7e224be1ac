#pragma once

#include "scan/WindowPlacement.h"

#include <QObject>
#include <QRect>

class QMdiSubWindow;
class QWidget;

// Where a document's window stands in the main window's MDI area, as the document file keeps it: the
// minimised and maximised flags and the window's rectangle relative to the area. The rectangle is the
// window's normal one, also while it is minimised or maximised, so that a reopened window restores to
// the size the user gave it. Attached to the MDI window as its child; it follows every move and resize.
class CFramePlacement : public QObject
{
    Q_OBJECT

public:
    explicit CFramePlacement(QMdiSubWindow& window);

    // The placement attached to that MDI window, if any.
    static CFramePlacement* of(const QWidget* window);

    CWindowPlacement placement() const;
    // Moves the window to the stored rectangle (one without width or height leaves it where it is),
    // then minimises it and shows it maximised as flagged.
    void apply(const CWindowPlacement& placement);

    // The file's rectangle has its right and bottom edges just outside the window.
    static QRect fileRect(const QRect& geometry);
    static QRect geometry(const QRect& fileRect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isNormal() const;

    QMdiSubWindow& m_window;
    QRect m_normal;
};
