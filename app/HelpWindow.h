#pragma once

#include <QDialog>

class QTextBrowser;

// Help > Help Topics: the short user guide that ships inside the application, in a window of its own
// that stays open beside the scan windows.
class CHelpWindow : public QDialog
{
    Q_OBJECT

public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    // The guide as HTML: scan windows, connections, value formats, scripts and the headless commands.
    static QString userGuide();
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};
