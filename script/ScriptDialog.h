#pragma once

#include <QDialog>

class CPrompter;
class CQuorvel64View;
class CScriptSession;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The "Test Script" dialog over a CScriptSession: the entry on display with its frames, the last
// result, the loop counters, and the buttons "Begin"/"Next", "Loop"/"Stop" (the Test Loop Control
// dialog through the prompter) and "End".
class CScriptDialog : public QDialog
{
    Q_OBJECT

public:
    CScriptDialog(CScriptSession& session, CPrompter& prompter, QWidget* parent = nullptr);

    // "Run Script" of a scan window: the whole command with its dialogs.
    static void runScript(CQuorvel64View& view, CPrompter& prompter);

    QPushButton* stepButton() const { return m_step; }
    QPushButton* loopButton() const { return m_loop; }
    QPushButton* endButton() const { return m_end; }
    // The boxes by their label ("Node", "Output String", "Passed:" ...).
    QString boxText(const QString& label) const;
    QString addressLabel() const;
    QString resultText() const;

    // "End", also by Escape or the window's close box.
    void done(int result) override;

private:
    void refresh();
    void loopClicked();

    CScriptSession& m_session;
    CPrompter& m_prompter;
    QLineEdit* m_description;
    QLineEdit* m_node;
    QLineEdit* m_function;
    QLabel* m_addressLabel;
    QLineEdit* m_address;
    QLineEdit* m_quantity;
    QLineEdit* m_data;
    QLineEdit* m_control;
    QLineEdit* m_expected;
    QLineEdit* m_output;
    QLineEdit* m_expectedString;
    QLineEdit* m_input;
    QPlainTextEdit* m_result;
    QLabel* m_passed;
    QLabel* m_failed;
    QPushButton* m_step;
    QPushButton* m_loop;
    QPushButton* m_end;
};
