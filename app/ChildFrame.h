#pragma once

#include "display/ChartWindow.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CCustomView;
class CPointView;
class CPrompter;
class CQuorvel64Doc;
class CQuorvel64View;
class CWriteCommands;
class QSplitter;

// A scan window: the definition bar above the data view in a two-row splitter, each row first given
// half the height; for a document in form mode, the form view filling the frame instead. The frame owns
// its document.
class CChildFrame : public QWidget
{
    Q_OBJECT

public:
    CChildFrame(std::unique_ptr<CQuorvel64Doc> doc, CPrompter& prompter, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CQuorvel64Doc& document() const { return *m_doc; }
    CQuorvel64View* dataView() const { return m_view; }
    CPointView* definitionBar() const { return m_bar; }
    CWriteCommands& writeCommands() const { return *m_writes; }
    // The form view of a custom form; none for a scan window.
    CCustomView* formView() const { return m_form; }
    // The chart of this scan window's points, while it is open; closing the scan window closes it.
    CChartWindow* chartWindow() const { return m_chart; }
    void setChartWindow(CChartWindow* chart) { m_chart = chart; }
    const QString& path() const { return m_path; }
    void setPath(const QString& path) { m_path = path; }

    // The size a new window opens at: the definition bar whole and whole lines of data.
    QSize openingSize() const;

    // Save / Save As: false when cancelled or failed (the failure has been shown).
    bool save(bool askForName);
    // Asks "Save changes to %1?" for a modified document; false when the user cancels.
    bool queryClose();

    // Code of the window is on the stack, possibly waiting for a dialog: a window that goes must wait.
    bool isBusy() const;
    // Marks the window busy while a command of it runs (and copes with the window going meanwhile).
    class Busy
    {
    public:
        explicit Busy(CChildFrame& frame) : m_frame(&frame) { ++frame.m_busy; }
        ~Busy()
        {
            if (m_frame)
                --m_frame->m_busy;
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        QPointer<CChildFrame> m_frame;
    };

Q_SIGNALS:
    // The data view's menu asked to chart the selected points.
    void chartRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<CQuorvel64Doc> m_doc;
    CPrompter& m_prompter;
    QSplitter* m_splitter = nullptr;
    CPointView* m_bar = nullptr;
    CQuorvel64View* m_view = nullptr;
    CCustomView* m_form = nullptr;
    QPointer<CChartWindow> m_chart;
    QString m_path;
    bool m_split = false;
    int m_busy = 0;                           // commands of the window on the stack
    std::unique_ptr<CWriteCommands> m_writes; // the data view's writes; goes before the document
};
