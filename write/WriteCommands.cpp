/*
 * Runs the write commands of a scan document. Each command checks that it may run, shows its
 * dialogs through the prompter, hands the built request to the document's CScanWriter and reports
 * a refused request in a message box. Completions come back through the writer's signals:
 * writeDone is queued into writeCompleted, and commandDone is forwarded to an open user command
 * dialog. m_broadcastOut carries from submitWrite to writeCompleted whether the pending write was
 * a broadcast. m_dialogsRunning counts the commands in progress through DialogsRunning.
 */
#include "write/WriteCommands.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDlg.h"
#include "link/Prompter.h"
#include "link/StatusText.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "write/MaskWriteDlg.h"
#include "write/MultiDlg.h"
#include "write/UserCmdDlg.h"
#include "write/ValueListDlg.h"
#include "write/WritePointDlg.h"

namespace {

// Marks a command that runs dialogs for as long as it is on the stack.
class DialogsRunning
{
public:
    // The counter goes up on construction and down on destruction, so early returns leave it
    // balanced; copying is deleted because a copy would decrement it twice.
    explicit DialogsRunning(int& depth) : m_depth(depth) { ++m_depth; }
    ~DialogsRunning() { --m_depth; }
    DialogsRunning(const DialogsRunning&) = delete;
    DialogsRunning& operator=(const DialogsRunning&) = delete;

private:
    int& m_depth;
};

} // namespace

CWriteCommands::CWriteCommands(CQuorvel64Doc& doc, CPrompter& prompter, QObject* parent)
    : QObject(parent), m_doc(doc), m_prompter(prompter), m_writer(doc.workers().get<CScanWriter>())
{
    // The completion arrives inside the connection's dispatch: the message box waits for the event loop,
    // so that the queue goes on while it is shown.
    connect(&m_writer, &CScanWriter::writeDone, this, &CWriteCommands::writeCompleted, Qt::QueuedConnection);
    connect(&m_writer, &CScanWriter::commandDone, this, [this] {
        // m_openCommand is set only while userMessage runs its dialog, so an answer that arrives
        // after the dialog closes is dropped.
        if (m_openCommand) {
            m_openCommand->setResponse(m_writer.lastResponse());
            Q_EMIT userCommandAnswered();
        }
    });
}

CWriteCommands::~CWriteCommands() = default;

bool CWriteCommands::canRunCommands() const
{
    return !m_doc.isCustomForm() && m_doc.isConnectionOpen() && !m_writer.isWaiting() &&
           !m_writer.isWriteOut();
}

void CWriteCommands::writeCompleted(qint32 code)
{
    // A failure shows its status text and a successful broadcast shows the broadcast notice; the
    // flag is cleared in every case for the next write.
    if (code != Completion::Success)
        m_prompter.messageBox(StatusText::text(code), QString(), CPrompter::Warning, CPrompter::Ok);
    else if (m_broadcastOut)
        m_prompter.messageBox(Broadcast::sentText(), QString(), CPrompter::Information, CPrompter::Ok);
    m_broadcastOut = false;
}

bool CWriteCommands::submitWrite(const CWriteRequest& request, const QString& failureText, bool wait)
{
    const CConnect* connection = m_doc.connection();
    // Set before the write so the queued completion can see it; cleared again when the writer
    // refuses the request, which is then reported with the caller's failure text.
    m_broadcastOut =
        connection && Broadcast::isBroadcast(request.slave, connection->settings().traits().mbap);
    if (m_writer.write(request, m_doc.connectionName(), wait))
        return true;
    m_broadcastOut = false;
    m_prompter.messageBox(failureText, QString(), CPrompter::Warning, CPrompter::Ok);
    return false;
}

// Only the writer's state is checked here, not the other conditions of canRunCommands.
void CWriteCommands::writePoint(int index)
{
    const DialogsRunning running(m_dialogsRunning);
    // While a write is out the window waits: no second one is started.
    if (m_writer.isWaiting() || m_writer.isWriteOut())
        return;
    std::optional<CWritePoint> point = CWritePoint::fromScan(
        m_doc.definition(), index, m_doc.display().displayFormat, m_doc.connectionProtocol());
    if (!point)
        return;
    point->hexAddresses = m_doc.display().hexAddresses != 0;
    CWritePointDlg dlg;
    // A point that cannot be opened, or a cancelled dialog, ends the command without a write.
    if (!dlg.open(*point) || !m_prompter.runDialog(dlg))
        return;
    submitWrite(dlg.request(), dlg.failureText());
}

void CWriteCommands::forceCoils()
{
    const DialogsRunning running(m_dialogsRunning);
    if (!canRunCommands())
        return;
    // The range dialog comes first and its slave, address and count open the list; cancelling
    // either dialog writes nothing.
    CMultiDlg range;
    range.open(CMultiDlg::coilsTitle(), m_doc.definition());
    if (!m_prompter.runDialog(range))
        return;
    CValueListDlg list;
    list.openCoils(m_doc.definition(), range.slave, range.address, range.count);
    // Called after openCoils, since opening resets the list's settings.
    list.setHexAddresses(m_doc.display().hexAddresses != 0);
    if (!m_prompter.runDialog(list))
        return;
    submitWrite(list.request(), list.failureText());
}

void CWriteCommands::presetRegisters()
{
    const DialogsRunning running(m_dialogsRunning);
    if (!canRunCommands())
        return;
    CMultiDlg range;
    range.openRegisters(m_doc.definition(), m_doc.connectionProtocol());
    if (!m_prompter.runDialog(range))
        return;
    CValueListDlg list;
    list.openRegisters(m_doc.definition(), m_doc.connectionProtocol(), m_doc.display().displayFormat,
                       range.slave, range.address, range.count);
    list.setHexAddresses(m_doc.display().hexAddresses != 0);
    if (!m_prompter.runDialog(list))
        return;
    submitWrite(list.request(), list.failureText());
}

QString CWriteCommands::chooseConnection()
{
    const CConnectionList* list = m_doc.host().connections();
    if (!list)
        return QString();
    CDisconnectDlg select;
    for (const auto& c : list->connections()) {
        if (c->isOpen())
            select.names << c->name();
    }
    // A single open connection is used without asking.
    if (select.names.size() == 1)
        return select.names.front();
    // Preselects the document's own connection, or else the last one in the list.
    select.selection = int(select.names.indexOf(m_doc.connectionName()));
    if (select.selection < 0)
        select.selection = int(select.names.size()) - 1;
    if (!m_prompter.runDialog(select) || !select.isSelectEnabled())
        return QString();
    return select.selectedName();
}

// The request goes straight to the writer rather than through submitWrite, so no broadcast notice
// is set up and the window does not wait.
void CWriteCommands::maskWrite()
{
    const DialogsRunning running(m_dialogsRunning);
    if (!canRunCommands())
        return;
    // May be empty when no connection was chosen, and is passed to the writer as it is.
    const QString connection = chooseConnection();
    CMaskWriteDlg dlg;
    dlg.open(m_doc.definition());
    if (!m_prompter.runDialog(dlg))
        return;
    // The window does not wait for a mask write; its completion is reported all the same.
    if (!m_writer.write(dlg.request(), connection, false))
        m_prompter.messageBox(QStringLiteral("Register Write Failure"), QString(), CPrompter::Warning,
                              CPrompter::Ok);
}

void CWriteCommands::userMessage()
{
    const DialogsRunning running(m_dialogsRunning);
    if (!canRunCommands())
        return;
    const QString connection = chooseConnection();
    const CConnect* scanConnection = m_doc.connection();
    CUserCmdDlg dlg;
    dlg.open(connection, m_doc.connectionProtocol(),
             scanConnection && scanConnection->settings().traits().mbap, m_doc.display().displayFormat,
             m_doc.definition().slave);
    dlg.sender = this;
    // dlg lives on this stack frame, so the pointer is cleared as soon as the dialog returns.
    m_openCommand = &dlg;
    m_prompter.runDialog(dlg);
    m_openCommand = nullptr;
}

bool CWriteCommands::sendUserCommand(CUserCmdDlg& dlg)
{
    // Cleared before anything else, so an old answer does not stay visible; while a previous
    // command is out, nothing is sent and no message is shown.
    dlg.clearResponse();
    if (m_writer.isCommandOut())
        return false; // the window waits for the previous answer
    if (m_writer.sendCommand(dlg.frame(), dlg.connectionName()))
        return true;
    m_prompter.messageBox(CUserCmdDlg::failureText(), QString(), CPrompter::Warning, CPrompter::Ok);
    return false;
}

void CWriteCommands::savePattern(const CValueListDlg& list, CPrompter& prompter)
{
    // An empty path means the file dialog was cancelled.
    const QString path =
        prompter.saveFileName(QStringLiteral("To File"), QStringLiteral("*.pat"), QStringLiteral("*.pat"));
    if (path.isEmpty())
        return;
    // A file that cannot be written is skipped without a word.
    list.pattern().saveFile(path);
}

bool CWriteCommands::loadPattern(CValueListDlg& list, CPrompter& prompter)
{
    const QString path =
        prompter.openFileName(QStringLiteral("From File"), QStringLiteral("*.pat"), QStringLiteral("*.pat"));
    if (path.isEmpty())
        return false;
    CPatternFile file(list.patternKind());
    QString error;
    // loadFile is told the expected kind, and takePattern then refuses a record of another kind
    // without touching the list.
    if (!file.loadFile(path, list.patternKind(), &error)) {
        prompter.fileError(QStringLiteral("File Read Error"), path, error);
        return false;
    }
    if (!list.takePattern(file)) {
        prompter.fileError(QStringLiteral("File Read Error"), path,
                           QStringLiteral("the pattern does not fit this list"));
        return false;
    }
    // True only when the entries were replaced, which tells the dialog to redraw its rows.
    return true;
}
