#pragma once

#include <QDialog>

class CConnectionLog;
class QPlainTextEdit;

// The connection log in a window of its own beside the main window: the lines so far, and each new one
// as it comes.
class CConnectionLogWindow : public QDialog
{
    Q_OBJECT

public:
    explicit CConnectionLogWindow(const CConnectionLog& log, QWidget* parent = nullptr);

private:
    QPlainTextEdit* m_text;
};
