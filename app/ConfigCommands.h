#pragma once

#include <QString>

class CConnectionCommands;
class CConnectionList;
class CDocumentHost;
class CMainFrame;
class CPrompter;

// The auto-start commands of the main frame: the auto-start setting with Enable and Disable, and the
// working set (open documents and connections) saved to a configuration file and restored from one, by
// hand or at start-up.
class CConfigCommands
{
public:
    CConfigCommands(CMainFrame& frame, CConnectionList& list, CDocumentHost& host, CPrompter& prompter);

    // The auto-start setting, kept in the settings file.
    bool autoStartEnabled() const { return m_enabled; }
    const QString& autoStartPath() const { return m_path; }
    void setAutoStart(bool enabled, const QString& path);
    // The configuration that start-up restores: the auto-start path while auto-start is enabled. An
    // enabled auto-start without a path is told to the user, since nothing is restored.
    QString startupConfiguration() const;

    // Enable: the dialog pre-filled with the current path; on OK its path is taken as typed and
    // auto-start is on.
    void enable();
    // Disable: auto-start is off; the path stays.
    void disable();
    bool canSaveConfig() const;
    // Save Config: every document is saved to its own file, then the configuration names them and
    // describes every open connection. False when cancelled or failed (the failure has been shown).
    bool saveConfig();
    // Restore Now: the file chosen in an open-file dialog is restored.
    void restoreNow();
    // Closes what is open (asking to save), reopens the configuration's documents and QuickConnects
    // its connections; every failure is reported and skipped. False when the file could not be read.
    bool restore(const QString& path);

private:
    CMainFrame& m_frame;
    CConnectionList& m_list;
    CDocumentHost& m_host;
    CPrompter& m_prompter;
    bool m_enabled = false;
    QString m_path;
};
