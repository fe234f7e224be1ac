#pragma once

#include "scan/Quorvel64Doc.h"

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class CAutomationTimer;
class CChildFrame;
class CConfigCommands;
class CConnectionCommands;
class CConnectionList;
class QDialog;
class CDisplayCommands;
class CDocumentHost;
class CPrompter;
class CQuorvel64Doc;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class CScanPrinter;

// The multiple-document main window: menus, the main tool bar and the Display Bar, the status bar with
// its three panes, the connection commands, and one child frame per scan window.
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    // Command ids of the menus and tool bars.
    enum Command
    {
        New = 32771,
        CustomFormCreate = 32772,
        CustomFormOpen = 32773,
        OpenNoDocument = 32774,
        Connect = 32775,
        Disconnect = 32776,
        AutoStartEnable = 32777,
        AutoStartDisable = 32778,
        SaveConfig = 32779,
        RestoreNow = 32780,
        QuickConnect = 32781,
        DisplayBar = 32782,
        Lock = 32783,
        Unlock = 32784,
        Open = 32785,
        Print = 32786,
        ViewDefinition = 32787,
        ShowData = 32788,
        ShowTraffic = 32789,
        FormatBinary = 32790,
        FormatHex = 32791,
        FormatUnsigned = 32792,
        FormatInteger = 32793,
        FormatLongLsrf = 32794,
        FormatLongMsrf = 32795,
        FormatFloatLsrf = 32796,
        FormatFloatMsrf = 32797,
        FormatDoubleLsrf = 32798,
        FormatDoubleMsrf = 32799,
        HexAddresses = 32800,
        ForceCoils = 32801,
        PresetRegs = 32802,
        MaskWrite = 32803,
        UserMsg = 32804,
        RunScript = 32805,
        TextCapture = 32806,
        CaptureOff = 32808,
        ResetCounters = 32809,
        ColourBackground = 32810,
        ColourForeground = 32811,
        ColourStatus = 32812,
        Font = 32813,
        ExportTraffic = 32817,
        FormatULongMsrf = 32818,
        FormatULongLsrf = 32819,
        ItemProperties = 32820,
        EditDelete = 57632,
        EditCopy = 57634,
        EditCut = 57635,
        EditPaste = 57637,
        EditCopyAll = 32832,
        EditUndo = 57643,
        Chart = 32830,
        FindValue = 32831,
        SerialPorts = 32834,
        ScanBus = 32840,
        // The display formats beyond the twelve above: FormatMore + the format's code.
        FormatMore = 33000,
        ProtocolAddresses = 32950,
        ConnectionLog = 32833,
        ImportRegisterMap = 32850,
        ExportRegisterMap = 32851,
        RawValues = 32852,
        FileClose = 57602,
        FileSave = 57603,
        FileSaveAs = 57604,
        PrintSetup = 57606,
        PrintPreview = 57609,
        Exit = 57665,
        Toolbar = 59392,
        StatusBar = 59393,
        Cascade = 57650,
        Tile = 57651,
        ArrangeIcons = 57649,
        HelpTopics = 57667,
        About = 57664,
        NextPane = 57680,
        PreviousPane = 57681,
    };

    CMainFrame(CConnectionList& list, CDocumentHost& host, CPrompter& prompter, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CConnectionCommands& connectionCommands() const { return *m_connections; }
    CDisplayCommands& displayCommands() const { return *m_displayCommands; }
    CScanPrinter& scanPrinter() const { return *m_printer; }
    CConfigCommands& configCommands() const { return *m_config; }
    QAction* action(int id) const;
    // Runs a command as the menu would.
    void execute(int id);
    // Recomputes every command's enabled and checked state and the status bar panes (the idle update).
    void updateCommandStates();

    // File > New / Custom Form > Create with the current next document kind.
    CChildFrame* newDocument();
    // Opens a file as the next document kind asks; a file that holds form items opens as a custom form
    // whatever the kind.
    CChildFrame* openDocument(const QString& path);
    CChildFrame* activeChildFrame() const;
    // The widget of the active window (a scan, form or chart window, picked as activeChildFrame()
    // picks it); null without one.
    QWidget* activeWindowWidget() const;
    // Closes a window as Close does, asking to save changes, and at once; false when the user cancels.
    bool closeChildFrame(CChildFrame& frame);
    QList<CChildFrame*> childFrames() const;
    // The end by a signal (SIGINT, SIGTERM): every document's changes are let go, so that closing the
    // windows asks nothing.
    void dropUnsavedChanges();

    QString statusPaneText(int pane) const;
    // The four most recently used files, newest first (profile store, "Recent File List").
    QStringList recentFiles() const;
    void addRecentFile(const QString& path);
    QToolBar* displayBar() const { return m_displayBar; }
    // The entries of the Window menu as shown, the checked one marked "* ".
    QStringList windowMenuEntries();
    // The one timer that runs every document's automation engine.
    CAutomationTimer& automationTimer() const { return *m_automation; }
    // The About box, not yet shown.
    std::unique_ptr<QDialog> createAboutBox();

protected:
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The kind the application's next document kind asks for.
    CQuorvel64Doc::Kind nextDocumentKind() const;
    void buildActions();
    void buildMenus();
    void buildBars();
    CChildFrame* addChildFrame(std::unique_ptr<CQuorvel64Doc> doc);
    void runConnect();
    void runDisconnect();
    void showConnectionLog();
    void runSerialPorts();
    // Connection > Scan Bus…: the slaves on an open connection; a double-click opens a scan window.
    void runScanBus();
    void runViewDefinition(CChildFrame& frame);
    // Charts the data view's selected points, in the window's chart (opened when there is none).
    void runChart(CChildFrame& frame);
    struct Scope;
    struct CommandRow;
    Scope scope() const;
    static const std::vector<CommandRow>& commands();
    static const CommandRow* command(int id);
    // The command that switches a scan window to display format `code`.
    static int formatCommand(int code);
    void showAbout();
    void rebuildRecentMenu();
    void rebuildWindowMenu();
    // A new window goes one step down and right of the one opened before it.
    void placeCascaded(QMdiSubWindow& window);
    void arrangeIcons();
    // F6 / Shift+F6: the scan window's two panes, the definition bar and the data.
    void focusOtherPane();
    void showHelp();

    CConnectionList& m_list;
    CDocumentHost& m_host;
    CPrompter& m_prompter;
    std::unique_ptr<CConnectionCommands> m_connections;
    QPointer<QDialog> m_connectionLog; // while its window is open
    std::unique_ptr<CDisplayCommands> m_displayCommands;
    std::unique_ptr<CScanPrinter> m_printer;
    std::unique_ptr<CConfigCommands> m_config;
    QMdiArea* m_mdi;
    QToolBar* m_mainBar = nullptr;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QDialog* m_help = nullptr;
    QToolBar* m_displayBar = nullptr;
    QLabel* m_panes[3] = {};
    std::map<int, QAction*> m_actions;
    int m_untitled = 0;
    std::unique_ptr<CAutomationTimer> m_automation;
    int m_idleTimer = 0;
};
