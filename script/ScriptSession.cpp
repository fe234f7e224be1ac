#include "script/ScriptSession.h"

#include "link/ConnectionList.h"
#include "link/DisconnectDlg.h"
#include "link/ModbusTypes.h"
#include "link/Prompter.h"
#include "link/RegularFile.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "scan/ScanCycle.h"
#include "script/SystemScriptClock.h"

#include <QFile>

namespace {

const QString kFileOpenError = QStringLiteral("FILE OPEN ERROR");

CScriptClock& clockOrOwn(CScriptClock* clock, std::unique_ptr<CScriptClock>& own)
{
    if (clock)
        return *clock;
    own = std::make_unique<CSystemScriptClock>();
    return *own;
}

} // namespace

bool CScriptSession::run(CQuorvel64Doc& doc, CScanCycle& cycle, CScriptLoopSettings& settings,
                         CPrompter& prompter, CScriptClock* clock)
{
    const QString path = prompter.openFileName(QStringLiteral("Open"), CScriptRunner::scriptFileFilter(),
                                               CScriptRunner::scriptFileName());
    if (path.isEmpty())
        return false;
    // A device or a FIFO chosen by mistake would block or never end: only a regular file is read.
    auto file = std::make_unique<QFile>();
    QString error;
    if (!CRegularFile::open(*file, path, &error)) {
        prompter.messageBox(path + QStringLiteral("\n") + error, kFileOpenError, CPrompter::Critical);
        return false;
    }

    // With one open connection the steps go there; otherwise the user picks one. Without a choice the
    // steps are refused when sent.
    CDisconnectDlg choice;
    if (const CConnectionList* list = doc.host().connections())
        choice.fill(*list);
    QString connection;
    if (choice.names.size() == 1)
        connection = choice.names.front();
    else if (prompter.runDialog(choice) && choice.isSelectEnabled())
        connection = choice.selectedName();

    // The window does not poll while a script runs.
    const bool polling = cycle.isRunning();
    cycle.stop();
    {
        CScriptSession session(doc, std::move(file), connection, settings, prompter, clock);
        // The Test Script dialog returns when it has closed.
        prompter.runDialog(session);
        session.end();
        settings = session.settings();
    }
    if (polling)
        cycle.start();
    return true;
}

CScriptSession::CScriptSession(CQuorvel64Doc& doc, std::unique_ptr<QIODevice> script,
                               const QString& connectionName, const CScriptLoopSettings& settings,
                               CPrompter& prompter, CScriptClock* clock)
    : m_script(std::move(script)), m_clock(clockOrOwn(clock, m_ownClock)), m_prompter(prompter),
      m_connectionName(connectionName), m_settings(settings), m_link(doc),
      m_runner(*m_script, m_link, m_clock)
{
    m_link.setRunner(&m_runner);
    // Framing from the window's own connection; the steps go to the chosen one.
    m_runner.setFraming(m_link.rtuFraming(), m_link.tcp());
    m_runner.setHexDisplay(DisplayFormat::showsBytesInHex(doc.display().displayFormat));
    m_runner.setConnectionName(connectionName);
    m_runner.setStepTimeout(m_link.stepTimeoutFor(connectionName));
    // The box waits for the event loop, not inside the step's judgement.
    QObject::connect(
        &m_runner, &CScriptRunner::logFailed, &m_runner,
        [this](const QString& message) {
            m_prompter.messageBox(message, kFileOpenError, CPrompter::Critical);
        },
        Qt::QueuedConnection);
    m_runner.start();
}

CScriptSession::~CScriptSession()
{
    m_runner.end();
    m_link.setRunner(nullptr);
}

CLoopControl CScriptSession::loopControl() const
{
    return CLoopControl::fromSettings(m_settings.loopCount, m_settings.delayMs, m_settings.logPath);
}

void CScriptSession::startLoop(const CLoopControl& accepted)
{
    m_settings.loopCount = accepted.resultLoopCount();
    m_settings.delayMs = accepted.resultDelayMs();
    m_settings.logPath = accepted.resultLogPath();
    if (!m_runner.startLoop(m_settings.loopCount, m_settings.delayMs, m_settings.logPath))
        m_prompter.messageBox(m_settings.logPath, kFileOpenError, CPrompter::Critical);
}

void CScriptSession::end()
{
    m_runner.end();
}
