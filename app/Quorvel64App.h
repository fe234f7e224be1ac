#pragma once

#include "app/SettingsFile.h"
#include "app/WidgetPrompter.h"
#include "link/ConnectionList.h"
#include "link/MbmasterLibrary.h"
#include "scan/DocumentHost.h"

#include <QStringList>

#include <memory>

class CAutomationService;
class CDemoSlave;
class CMainFrame;

// The application: the library, the connection list, the documents' host state, the settings file and
// the main frame, started and shut down in order.
class CQuorvel64App
{
public:
    CQuorvel64App();
    ~CQuorvel64App();
    CQuorvel64App(const CQuorvel64App&) = delete;
    CQuorvel64App& operator=(const CQuorvel64App&) = delete;

    // Start-up with the command line (without the program name): reads the settings, makes the main
    // window, carries out the command line's request and shows the window. False when the application
    // should end at once; `exitCode` says how.
    bool start(const QStringList& arguments, int& exitCode);

    CMainFrame& mainFrame() const { return *m_frame; }
    CDocumentHost& host() { return m_host; }
    CConnectionList& connections() { return m_list; }

private:
    void applySettings();
    // The COM port map and the modem table of the profile store go to the library.
    void applyProfileDevices();
    void saveSettings();
    bool startDemo();
    // The automation interface on the session bus; false when an automation start should end.
    bool startAutomation(bool automationStart, int& exitCode);

    CMbmasterLibrary m_library;
    CConnectionList m_list;
    CDocumentHost m_host;
    CWidgetPrompter m_prompter;
    CSettingsFile m_settings;
    QString m_settingsPath;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CDemoSlave> m_demo;
    std::unique_ptr<CAutomationService> m_automation;
};
