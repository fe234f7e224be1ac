#include "app/Quorvel64App.h"

#include "app/AppOptions.h"
#include "app/AppPaths.h"
#include "app/AutomationService.h"
#include "app/ChildFrame.h"
#include "app/ConfigCommands.h"
#include "app/ConnectionCommands.h"
#include "app/DemoSlave.h"
#include "app/MainFrame.h"
#include "display/TerminalText.h"
#include "forms/DemoForm.h"
#include "link/EventRouter.h"
#include "scan/Quorvel64Doc.h"

#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

#include <cstdio>

CQuorvel64App::CQuorvel64App() : m_list(m_library), m_host(&m_list)
{
    MbSetPoster(&CEventRouter::post);
    m_library.setPollDelay(250);
}

CQuorvel64App::~CQuorvel64App()
{
    // Shutdown: windows (the bar layout was saved when the frame closed), then every connection, then
    // the settings file.
    m_automation.reset();
    if (m_frame) {
        m_settings.lastSettings = m_frame->connectionCommands().lastSettings();
        m_settings.autoStartEnabled = m_frame->configCommands().autoStartEnabled() ? 1 : 0;
        m_settings.autoStartPath = m_frame->configCommands().autoStartPath();
        m_frame.reset();
        m_list.closeAll();
        saveSettings();
    }
    m_list.closeAll();
    MbSetPoster(nullptr);
}

void CQuorvel64App::applySettings()
{
    m_settingsPath = CSettingsFile::defaultPath();
    if (QFileInfo::exists(m_settingsPath))
        m_settings.loadFile(m_settingsPath); // unreadable: the defaults stay, silently
    CConnectionCommands& commands = m_frame->connectionCommands();
    commands.lastSettings() = m_settings.lastSettings;
    commands.lastSettings().link.window = commands.windowId();
    CDisplayOptions& d = m_host.displayDefaults();
    d.font = m_settings.displayFont;
    d.foregroundColour = m_settings.foregroundColour;
    d.backgroundColour = m_settings.backgroundColour;
    d.statusColour = m_settings.statusColour;
    d.showTraffic = m_settings.showTraffic;
    d.hexAddresses = m_settings.hexAddresses;
    d.displayFormat = m_settings.displayFormat;
    d.protocolAddresses = m_settings.protocolAddresses;
    m_list.setForceMultipleWrites(m_settings.singleWriteForcing != 0);
    m_library.setPollDelay(m_settings.pollDelay);
    m_frame->configCommands().setAutoStart(m_settings.autoStartEnabled != 0, m_settings.autoStartPath);
}

void CQuorvel64App::applyProfileDevices()
{
    // Ports/COM7=/dev/ttyUSB0 (without an entry COM n is /dev/ttyS<n-1>) and Modems/1=/dev/ttyACM0.
    QSettings profile;
    m_frame->connectionCommands().loadPorts(profile);
}

void CQuorvel64App::saveSettings()
{
    if (m_settingsPath.isEmpty())
        return;
    const CDisplayOptions& d = m_host.displayDefaults();
    m_settings.displayFont = d.font;
    m_settings.foregroundColour = d.foregroundColour;
    m_settings.backgroundColour = d.backgroundColour;
    m_settings.statusColour = d.statusColour;
    m_settings.showTraffic = d.showTraffic;
    m_settings.hexAddresses = d.hexAddresses;
    m_settings.displayFormat = d.displayFormat;
    m_settings.protocolAddresses = d.protocolAddresses;
    m_settings.singleWriteForcing = m_list.forceMultipleWrites() ? 1 : 0;
    m_settings.pollDelay = m_library.pollDelay();
    m_settings.saveFile(m_settingsPath); // not writable: silently not written
}

bool CQuorvel64App::startDemo()
{
    m_demo = std::make_unique<CDemoSlave>();
    if (!m_demo->start()) {
        std::fprintf(stderr, "quorvel64: the demo slave found no free port on 127.0.0.1\n");
        return false;
    }
    CConnectionCommands& commands = m_frame->connectionCommands();
    const CConnectionSettings kept = commands.lastSettings();
    CConnectionSettings& demo = commands.lastSettings();
    demo.name = QStringLiteral("Demo slave");
    demo.hostAddress = QStringLiteral("127.0.0.1");
    demo.setKind(LinkKind::ModbusTcp);
    demo.ipv6 = 0;
    demo.servicePort = m_demo->port();
    demo.link.protocol = MB_PROTOCOL_RTU;
    demo.link.timeoutMs = 1000;
    const bool connected = commands.quickConnect();
    // The demo does not replace the settings the user connected with last.
    commands.lastSettings() = kept;
    if (!connected)
        return false;
    CChildFrame* frame = m_frame->newDocument();
    CQuorvel64Doc& doc = frame->document();
    doc.setDefinition(QStringLiteral("Demo slave"), doc.definition().slave, PointType::HoldingRegister, 1, 20,
                      doc.scanRate());
    doc.setModified(false);

    // And a small operator screen on the same points.
    m_host.setNextDocumentKind(CDocumentHost::CustomForm);
    CChildFrame* form = m_frame->newDocument();
    m_host.setNextDocumentKind(CDocumentHost::ScanWindow);
    CQuorvel64Doc& formDoc = form->document();
    formDoc.replaceFormItems(CDemoForm::items(QStringLiteral("Demo slave"), CAppPaths::cacheDir()));
    formDoc.setBaseTitle(QStringLiteral("Demo form"));
    formDoc.notifyViews(UpdateHint::Definition);
    formDoc.setModified(false);
    m_frame->execute(CMainFrame::Tile);
    return true;
}

bool CQuorvel64App::startAutomation(bool automationStart, int& exitCode)
{
    // A window start offers the service when there is a session bus; it does not start one.
    if (!automationStart && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    m_automation = std::make_unique<CAutomationService>(*m_frame, m_host, m_frame->connectionCommands(),
                                                        m_frame->automationTimer());
    QString error;
    switch (m_automation->registerOnBus(error)) {
    case CAutomationService::Registration::Registered:
        m_automation->setQuitWhenReleased(automationStart);
        return true;
    case CAutomationService::Registration::NameTaken:
        m_automation.reset();
        if (automationStart) {
            // The running one serves the clients.
            QTextStream(stderr) << "quorvel64: " << error << "; it serves automation clients\n";
            exitCode = 0;
            return false;
        }
        QTextStream(stderr) << "quorvel64: " << error << "; this window is not offered to automation\n";
        return true;
    case CAutomationService::Registration::NoBus:
        m_automation.reset();
        QTextStream(stderr) << "quorvel64: automation is not available: " << error << "\n";
        exitCode = 1;
        return !automationStart;
    }
    return true;
}

bool CQuorvel64App::start(const QStringList& arguments, int& exitCode)
{
    CCommandLine line = CAppOptions::commandLine();
    if (!CAppOptions::read(arguments, exitCode, &line))
        return false;
    const bool demo = line.isSet(QStringLiteral("demo"));
    const bool automation =
        line.isSet(QStringLiteral("Automation")) || line.isSet(QStringLiteral("Embedding"));
    const QString restore = line.value(QStringLiteral("restore"));
    const bool form = line.isSet(QStringLiteral("form"));
    const QString file = form ? line.value(QStringLiteral("form")) : line.positional().value(0);

    m_frame = std::make_unique<CMainFrame>(m_list, m_host, m_prompter);
    applyProfileDevices();
    m_prompter.setParent(m_frame.get());
    m_prompter.setActiveWindow([frame = m_frame.get()] { return frame->activeWindowWidget(); });
    applySettings();
    if (!startAutomation(automation, exitCode))
        return false;
    exitCode = 0;
    if (automation)
        return true; // hidden: the application serves automation clients
    // The file of the command line is opened before the window shows: a bad argument is reported
    // without a main window flashing up and going again.
    if (!file.isEmpty()) {
        m_host.setNextDocumentKind(form ? CDocumentHost::CustomForm : CDocumentHost::ScanWindow);
        const bool opened = m_frame->openDocument(file) != nullptr;
        m_host.setNextDocumentKind(CDocumentHost::ScanWindow);
        if (!opened) {
            exitCode = 1;
            return false;
        }
    }
    m_frame->show();
    if (file.isEmpty() && demo) {
        startDemo();
    }
    // The working set of a configuration comes last, with the main window shown: a configuration
    // given on the command line, else the auto-start one. The new scan window that starts the
    // application otherwise is made only when no configuration was restored (a restore would close
    // it again at once).
    CConfigCommands& config = m_frame->configCommands();
    const QString configuration = !restore.isEmpty() ? restore : config.startupConfiguration();
    const bool restored = !configuration.trimmed().isEmpty() && config.restore(configuration);
    if (file.isEmpty() && !demo && !restored)
        m_frame->newDocument();
    exitCode = 0;
    return true;
}
