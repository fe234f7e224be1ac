#include "app/ConfigCommands.h"

#include "app/AutoStartDlg.h"
#include "app/ChildFrame.h"
#include "app/ConfigFile.h"
#include "app/ConnectionCommands.h"
#include "app/MainFrame.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/Prompter.h"
#include "link/RegularFile.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kCreationError = QStringLiteral("File Creation Error");
const QString kOpenError = QStringLiteral("File Open Error");
const QString kReadError = QStringLiteral("File Read Error");

// Whether a file can be created (or replaced) at `path`, checked before anything is saved.
bool canCreate(const QString& path)
{
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (target.isDir() || !folder.isDir() || !folder.isWritable())
        return false;
    return !target.exists() || target.isWritable();
}

} // namespace

CConfigCommands::CConfigCommands(CMainFrame& frame, CConnectionList& list, CDocumentHost& host,
                                 CPrompter& prompter)
    : m_frame(frame), m_list(list), m_host(host), m_prompter(prompter)
{}

void CConfigCommands::setAutoStart(bool enabled, const QString& path)
{
    m_enabled = enabled;
    m_path = path;
}

QString CConfigCommands::startupConfiguration() const
{
    if (!m_enabled)
        return QString();
    if (m_path.trimmed().isEmpty())
        m_prompter.messageBox(QStringLiteral("Auto-start is enabled but names no configuration file, so "
                                             "nothing was restored. Choose one with Auto-Start > Enable."),
                              QStringLiteral("Auto-Start"), CPrompter::Warning, CPrompter::Ok);
    return m_path;
}

void CConfigCommands::enable()
{
    CAutoStartDlg dlg;
    dlg.path = m_path;
    if (!m_prompter.runDialog(dlg))
        return;
    m_path = dlg.path;
    m_enabled = true;
}

void CConfigCommands::disable()
{
    m_enabled = false;
}

bool CConfigCommands::canSaveConfig() const
{
    return !m_frame.childFrames().isEmpty();
}

bool CConfigCommands::saveConfig()
{
    const QString path = m_prompter.saveFileName(QStringLiteral("Save Config"), CAutoStartDlg::fileFilter(),
                                                 CAutoStartDlg::fileName());
    if (path.isEmpty())
        return false;
    // Nothing is saved when the configuration cannot be written at all.
    if (!canCreate(path)) {
        m_prompter.fileError(kCreationError, path, QStringLiteral("the file cannot be created there"));
        return false;
    }

    CConfigFile config;
    const QList<CChildFrame*> frames = m_frame.childFrames();
    for (CChildFrame* frame : frames) {
        // Every document goes to its own file first; one without a file asks for a name, and stays
        // without one when the user cancels.
        frame->document().setModified(true);
        if (frame->save(false))
            m_frame.addRecentFile(frame->path());
        config.documents.append({frame->document().isCustomForm() ? 1 : 0, frame->path()});
    }
    for (const auto& connection : m_list.connections())
        config.connections.append(connection->settings());

    QString error;
    if (!config.saveFile(path, &error)) {
        m_prompter.fileError(kCreationError, path, error);
        return false;
    }
    return true;
}

void CConfigCommands::restoreNow()
{
    const QString path = m_prompter.openFileName(QStringLiteral("Open"), CAutoStartDlg::fileFilter(),
                                                 CAutoStartDlg::fileName());
    if (!path.isEmpty())
        restore(path);
}

bool CConfigCommands::restore(const QString& path)
{
    // Only a regular file: opening a FIFO chosen by mistake would block the windows.
    QFile probe;
    QString reason;
    if (!CRegularFile::open(probe, path, &reason)) {
        m_prompter.fileError(kOpenError, path, reason);
        return false;
    }
    probe.close();
    // The whole file is read before anything is closed: a damaged file costs the user nothing.
    CConfigFile config;
    QString error;
    const CConfigFile::Outcome outcome = config.loadFile(path, &error);
    if (outcome == CConfigFile::Outcome::Failed) {
        m_prompter.fileError(kReadError, path, error);
        return false;
    }

    // Every document closes as Close does; one whose closing the user cancels stays open.
    const QList<CChildFrame*> frames = m_frame.childFrames();
    for (CChildFrame* frame : frames)
        m_frame.closeChildFrame(*frame);
    // Every connection closes, its documents detached.
    CConnectionCommands& commands = m_frame.connectionCommands();
    while (m_list.count() > 0) {
        if (!commands.closeByName(m_list.connections().front()->name()))
            break;
    }
    commands.setConnectionCaption(QString());
    if (outcome == CConfigFile::Outcome::UnknownVersion)
        return true; // nothing of an unknown layout is restored

    for (const CConfigFile::Document& document : config.documents) {
        m_host.setNextDocumentKind(document.kind != 0 ? CDocumentHost::CustomForm
                                                      : CDocumentHost::ScanWindow);
        m_frame.openDocument(document.path); // a file that cannot be read is reported there
    }
    m_host.setNextDocumentKind(CDocumentHost::ScanWindow);
    for (const CConnectionSettings& connection : config.connections)
        commands.restoreConnection(connection); // each failure is reported there
    m_frame.updateCommandStates();
    return true;
}
