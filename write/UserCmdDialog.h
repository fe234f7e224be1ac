#pragma once

#include "link/Prompter.h"
#include "write/UserCmdDlg.h"

#include <QDialog>

class CWriteCommands;
class QGroupBox;
class QLineEdit;
class QRadioButton;

// The "User Defined Command String" dialog over a CUserCmdDlg. It stays open for any number of commands;
// each box is taken when it loses the focus, and "Send" hands the frame to the window's commands.
class CUserCmdDialog : public QDialog
{
    Q_OBJECT

public:
    CUserCmdDialog(CUserCmdDlg& model, CWriteCommands& commands, CPrompter& prompter,
                   QWidget* parent = nullptr);

    QLineEdit* slaveEdit() const { return m_slave; }
    QLineEdit* functionEdit() const { return m_function; }
    QLineEdit* dataEdit() const { return m_data; }
    QLineEdit* checksumBox() const { return m_checksum; }
    QLineEdit* responseBox() const { return m_response; }
    void send();

private:
    void showBoxes();
    // Each box as it loses the focus; `redraw` shows every box again afterwards.
    bool takeSlave(bool redraw);
    bool takeFunction(bool redraw);
    bool takeData(bool redraw);
    // Shows a refusal; the box then has the focus again.
    void refuse(QLineEdit* edit, const QString& text, const QString& caption, CPrompter::Icon icon);

    CUserCmdDlg& m_model;
    CWriteCommands& m_commands;
    CPrompter& m_prompter;
    QLineEdit* m_slave;
    QLineEdit* m_function;
    QLineEdit* m_data;
    QLineEdit* m_checksum;
    QGroupBox* m_responseGroup;
    QLineEdit* m_response;
    QGroupBox* m_showGroup;
    QRadioButton* m_decimal;
    QRadioButton* m_hex;
    bool m_refusing = false; // a refusal's message is shown
};
