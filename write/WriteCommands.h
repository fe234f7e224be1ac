#pragma once

#include "write/ScanWriter.h"

#include <QObject>
#include <QString>

class CPrompter;
class CQuorvel64Doc;
class CUserCmdDlg;
class CValueListDlg;

// The write commands of one scan window, without its widgets: a double-click on a value, "Force Coils",
// "Preset Regs", "Mask Write" and "User Msg". Each shows its dialogs through the prompter, submits
// through the document's writer and reports what the user must hear through the prompter: a write that
// was not taken at once, and a write that completed with a non-zero code (its status text). The user
// command dialog stays open for any number of commands and sends through sendUserCommand().
class CWriteCommands : public QObject
{
    Q_OBJECT

public:
    CWriteCommands(CQuorvel64Doc& doc, CPrompter& prompter, QObject* parent = nullptr);
    ~CWriteCommands() override;

    CScanWriter& writer() { return m_writer; }
    const CScanWriter& writer() const { return m_writer; }

    // The Functions menu's write commands are enabled: a scan window whose connection is open and whose
    // write record is at home.
    bool canRunCommands() const;
    // A command is running its dialogs: the window must not go before they have returned.
    bool isRunningDialog() const { return m_dialogsRunning > 0; }

    // A double-click on point `index` of the polled block.
    void writePoint(int index);
    void forceCoils();
    void presetRegisters();
    void maskWrite();
    void userMessage();

    // "Send" of the open user command dialog: false (and "Custom Cmd Write Failure" shown) when refused.
    bool sendUserCommand(CUserCmdDlg& dlg);
    // "To File" and "From File" of a register list.
    void savePattern(const CValueListDlg& list) { savePattern(list, m_prompter); }
    bool loadPattern(CValueListDlg& list) { return loadPattern(list, m_prompter); }
    // "To File" and "From File" of any value list.
    static void savePattern(const CValueListDlg& list, CPrompter& prompter);
    static bool loadPattern(CValueListDlg& list, CPrompter& prompter);

Q_SIGNALS:
    // The open user command dialog received its answer (or none): redraw it.
    void userCommandAnswered();

private:
    // Writes the request through the window's writer; "Coil/Register Write Failure" when not taken.
    bool submitWrite(const CWriteRequest& request, const QString& failureText, bool wait = true);
    // The connection of a mask write or user command: the one open connection, else the user's choice
    // (empty after Cancel).
    QString chooseConnection();
    void writeCompleted(qint32 code);
    // The write that is out goes to every slave of a serial line (slave 0): none answers it.
    bool m_broadcastOut = false;

    CQuorvel64Doc& m_doc;
    CPrompter& m_prompter;
    CScanWriter& m_writer; // the document's
    CUserCmdDlg* m_openCommand = nullptr;
    int m_dialogsRunning = 0; // commands on the stack that run dialogs
};
