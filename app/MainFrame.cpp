/*
 * Builds the application's main window: an MDI area holding scan windows, custom forms and charts,
 * with menus, a tool bar, a display bar and three status panes. Every command is one row of a
 * single static table holding its text, prompt, shortcuts, enabled and checked rules, and action.
 * buildActions turns the rows into QActions, buildMenus and buildBars place them, and execute
 * re-checks a row's enabled rule against a freshly taken Scope before running it. A 200 ms timer,
 * window activation and the Functions menu opening call updateCommandStates, which refreshes the
 * panes, the title and the state of every action. Documents are created and opened here, and the
 * recent files are kept in QSettings.
 */
#include "app/MainFrame.h"

#include "app/AppIcon.h"
#include "app/ChildFrame.h"
#include "app/ConfigCommands.h"
#include "app/ConnectionCommands.h"
#include "app/FramePlacement.h"
#include "app/FrameViews.h"
#include "app/HelpWindow.h"
#include "display/ArrayDlg.h"
#include "display/ChartWindow.h"
#include "display/DataView.h"
#include "display/DisplayCommands.h"
#include "display/FindValueDialog.h"
#include "display/PointView.h"
#include "display/ScanPrinter.h"
#include "forms/CustomView.h"
#include "link/BusScanDlg.h"
#include "link/CommandLine.h"
#include "link/ConnStatusDialog.h"
#include "link/Connect.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/ConnectionLogWindow.h"
#include "link/DisconnectDlg.h"
#include "link/ModbusTypes.h"
#include "link/Prompter.h"
#include "link/ProtoDlg.h"
#include "link/SerialPortsDlg.h"
#include "scan/AutomationTimer.h"
#include "scan/DocumentFile.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "script/ScriptDialog.h"
#include "write/WriteCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimerEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {} // namespace

// buildActions must run before buildMenus and buildBars: both look actions up by id and use the
// result without a null check.
CMainFrame::CMainFrame(CConnectionList& list, CDocumentHost& host, CPrompter& prompter, QWidget* parent)
    : QMainWindow(parent), m_list(list), m_host(host), m_prompter(prompter),
      m_connections(std::make_unique<CConnectionCommands>(list, host, prompter)),
      m_displayCommands(std::make_unique<CDisplayCommands>(prompter)),
      m_printer(std::make_unique<CScanPrinter>(prompter)),
      m_config(std::make_unique<CConfigCommands>(*this, list, host, prompter))
{
    setWindowTitle(QStringLiteral("Quorvel64"));
    setObjectName(QStringLiteral("MainFrame"));
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    buildActions();
    buildMenus();
    buildBars();
    // Pane 0 stretches and carries the connection text; panes 1 and 2 are permanent and hold the
    // poll and response totals. statusPaneText reads them by the same indexes.
    for (int i = 0; i < 3; ++i) {
        m_panes[i] = new QLabel(this);
        if (i == 0)
            statusBar()->addWidget(m_panes[i], 1);
        else
            statusBar()->addPermanentWidget(m_panes[i]);
    }
    const QFontMetrics metrics(statusBar()->font());
    // Widths are sized for ten-digit counts, so the panes do not widen and shift as the totals
    // grow.
    m_panes[1]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Polls: 1000000000")));
    m_panes[2]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Resps: 1000000000")));

    // The connection commands ask for a status dialog through this callback and never build a
    // widget themselves; the frame supplies a modal CConnStatusDialog parented to itself.
    m_connections->setStatusDialog([this](CConnStatus& status) {
        CConnStatusDialog dialog(status, m_list.library(), this);
        dialog.exec();
    });
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { updateCommandStates(); });

    // The bar layout saved by closeEvent under the same key. restoreState matches bars by their
    // object names, which buildBars sets; an empty value (first start) keeps the default layout.
    const QByteArray state = QSettings().value(QStringLiteral("Controlbars30")).toByteArray();
    if (!state.isEmpty())
        restoreState(state);
    resize(1000, 700);
    // The id is kept because timerEvent tells this timer apart by it and the destructor kills it.
    m_idleTimer = startTimer(200);
    m_automation = std::make_unique<CAutomationTimer>(m_host);
    // States are set once now, so the menus are right before the first timer tick.
    updateCommandStates();
}

CMainFrame::~CMainFrame()
{
    killTimer(m_idleTimer);
    // Windows close before the connections they poll through.
    // A scan window closes its chart with it: the list is held as guarded pointers.
    QList<QPointer<QMdiSubWindow>> windows;
    // delete on a null QPointer does nothing, so a chart window already gone with its scan window
    // is skipped here.
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        windows << w;
    for (const QPointer<QMdiSubWindow>& w : windows)
        delete w.data();
}

// Returns nullptr for an id without a row in the command table.
QAction* CMainFrame::action(int id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// What a command's state and action look at: the active window and what it shows.
struct CMainFrame::Scope
{
    // Null when the active window is not a CChildFrame, a chart for example.
    CChildFrame* frame = nullptr;
    CQuorvel64Doc* doc = nullptr;
    bool scan = false; // a scan window
    bool form = false; // a custom form
    CCustomView* formView = nullptr;
    bool editing = false; // a form open for editing
    CQuorvel64View* dataView = nullptr;
};

CMainFrame::Scope CMainFrame::scope() const
{
    Scope s;
    s.frame = activeChildFrame();
    s.doc = s.frame ? &s.frame->document() : nullptr;
    // scan and form never both hold; both are false when there is no document.
    s.scan = s.doc && !s.doc->isCustomForm();
    s.form = s.doc && s.doc->isCustomForm();
    s.formView = s.frame ? s.frame->formView() : nullptr;
    // editing can only be true for a form whose screen allows editing, so rules that test it may
    // use formView without a null check.
    s.editing = s.formView && s.formView->screen().canEdit();
    s.dataView = s.frame ? s.frame->dataView() : nullptr;
    return s;
}

// Every command of the menus and bars in one row: its text, status prompt, shortcut, when it is enabled
// and checked, and what it does. Layout (which menu, which bar) is buildMenus' and buildBars' alone.
struct CMainFrame::CommandRow
{
    using Rule = std::function<bool(const CMainFrame&, const Scope&)>;
    // The QAction's data and the key for execute and m_actions; each id must appear once, since
    // command() returns the first match.
    int id;
    // Read as Latin-1 by buildActions.
    const char* text;
    const char* prompt = nullptr; // status bar prompt and tool tip
    // Receives the frame and the scope at call time, so the one static table serves whichever
    // CMainFrame calls it.
    std::function<void(CMainFrame&, const Scope&)> run;
    // Tested both by updateCommandStates, to grey the action, and by execute, just before running.
    Rule enabled{}; // empty: always
    // A non-empty rule also makes the action checkable.
    Rule checked{}; // empty: not a checkable command
    QList<QKeySequence> shortcuts{};
};

// The table is built on the first call and kept. The [&] capture reaches the helper lambdas only
// while building; each stored run or rule copies what it needs (a kind, an id, a bar getter), so
// nothing dangles after the first call returns.
const std::vector<CMainFrame::CommandRow>& CMainFrame::commands()
{
    using F = CMainFrame;
    // An empty rule, which both execute and updateCommandStates treat as enabled.
    const auto always = CommandRow::Rule();
    const auto withDocument = [](const F&, const Scope& s) { return s.doc != nullptr; };
    const auto scanWindow = [](const F&, const Scope& s) { return s.scan; };
    const auto editingWithItem = [](const F&, const Scope& s) {
        return s.editing && s.formView->screen().currentIndex() >= 0;
    };
    const auto canWrite = [](const F&, const Scope& s) {
        return s.scan && s.frame->writeCommands().canRunCommands();
    };
    // The kind is set before the file prompt, and openDocument still opens a file holding form
    // items as a form whatever kind was set.
    const auto openAs = [](int kind) {
        return [kind](F& f, const Scope&) {
            f.m_host.setNextDocumentKind(kind);
            const QString path =
                f.m_prompter.openFileName(QStringLiteral("Open"), QStringLiteral("All Files (*)"), QString());
            if (!path.isEmpty())
                f.openDocument(path);
        };
    };
    const auto newAs = [](int kind) {
        return [kind](F& f, const Scope&) {
            f.m_host.setNextDocumentKind(kind);
            f.newDocument();
        };
    };
    // One helper serves three commands. The id picks both the colour offered first and the setter;
    // a cancelled chooser changes nothing.
    const auto colour = [](int id) {
        return [id](F& f, const Scope& s) {
            const CDisplayOptions& display = s.doc->display();
            quint32 value = id == ColourBackground   ? display.backgroundColour
                            : id == ColourForeground ? display.foregroundColour
                                                     : display.statusColour;
            if (!f.m_prompter.chooseColour(value))
                return;
            if (id == ColourBackground)
                s.doc->setBackgroundColour(value);
            else if (id == ColourForeground)
                s.doc->setForegroundColour(value);
            else
                s.doc->setStatusColour(value);
        };
    };
    // all selects Copy All over Copy; an empty text leaves the clipboard as it was.
    const auto copy = [](bool all) {
        return [all](F&, const Scope& s) {
            if (!s.dataView)
                return;
            const QString text = s.dataView->clipboardText(all);
            if (!text.isEmpty())
                QGuiApplication::clipboard()->setText(text);
        };
    };
    // Nothing can be copied while traffic is shown or while the window defines no points.
    const auto valuesShown = [](const F&, const Scope& s) {
        return s.scan && s.dataView && !s.doc->display().showTraffic && s.doc->definition().quantity > 0;
    };
    // A print job that fails says so; a cancelled one says nothing.
    const auto print = [](bool preview) {
        return [preview](F& f, const Scope& s) {
            if (s.formView) {
                QString failure;
                if (preview)
                    s.formView->printPreview();
                else if (!s.formView->print(failure))
                    f.m_prompter.messageBox(failure, QStringLiteral("Print"), CPrompter::Warning,
                                            CPrompter::Ok);
            } else if (s.dataView) {
                // The data view's rows per column go to the printer, so the printed columns match
                // the screen's.
                const int rows = s.dataView->layout().rowsPerColumn;
                if (preview)
                    f.m_printer->preview(*s.doc, rows, &f);
                else if (f.m_printer->print(*s.doc, rows) == CScanPrinter::Outcome::Failed)
                    f.m_prompter.messageBox(CScanPrinter::failureText(f.m_printer->printer()),
                                            QStringLiteral("Print"), CPrompter::Warning, CPrompter::Ok);
            }
        };
    };
    // The bars by what holds them: the tool bar, the status bar, the display bar.
    const auto bar = [](QWidget* (*of)(const F&)) {
        // The toggle and the check both use isHidden, which is true only for a bar hidden on
        // purpose, so a bar inside a hidden or minimised main window still reads as shown.
        return std::pair<std::function<void(F&, const Scope&)>, CommandRow::Rule>(
            [of](F& f, const Scope&) { of(f)->setVisible(of(f)->isHidden()); },
            [of](const F& f, const Scope&) { return !of(f)->isHidden(); });
    };
    const auto [toggleMainBar, mainBarShown] = bar([](const F& f) -> QWidget* { return f.m_mainBar; });
    const auto [toggleDisplayBar, displayBarShown] =
        bar([](const F& f) -> QWidget* { return f.m_displayBar; });
    const auto [toggleStatusBar, statusBarShown] = bar([](const F& f) -> QWidget* { return f.statusBar(); });

    static const std::vector<CommandRow> table = [&] {
        std::vector<CommandRow> t = {
            {New, "&New", nullptr, newAs(CDocumentHost::ScanWindow), always, {}, {QKeySequence::New}},
            {CustomFormCreate, "&Create", nullptr, newAs(CDocumentHost::CustomForm)},
            {CustomFormOpen, "&Open", nullptr, openAs(CDocumentHost::CustomForm)},
            {Open, "&Open...", nullptr, openAs(CDocumentHost::ScanWindow), always, {}, {QKeySequence::Open}},
            {OpenNoDocument, "&Open...", nullptr, openAs(CDocumentHost::ScanWindow)},
            {Lock, "&Lock", nullptr,
             [](F&, const Scope& s) {
                 if (s.formView)
                     s.formView->lock();
             },
             [](const F&, const Scope& s) { return s.form && !s.doc->formLocked(); }},
            {Unlock, "&UnLock", nullptr,
             [](F&, const Scope& s) {
                 if (s.formView)
                     s.formView->unlock();
             },
             [](const F&, const Scope& s) { return s.form && s.doc->formLocked(); }},
            {FileClose, "&Close", nullptr,
             [](F&, const Scope& s) {
                 // Closes the QMdiSubWindow that holds the frame; addChildFrame gave it
                 // WA_DeleteOnClose, so it is deleted once closed.
                 if (auto* w = qobject_cast<QMdiSubWindow*>(s.frame->parentWidget()))
                     w->close();
             },
             withDocument},
            {EditUndo,
             "&Undo",
             "Undo the last change of the form",
             [](F&, const Scope& s) {
                 if (s.formView)
                     s.formView->undo();
             },
             [](const F&, const Scope& s) { return s.editing && s.formView->screen().canUndo(); },
             {},
             {QKeySequence::Undo, QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
            {EditDelete, "&Delete", "Delete the selected item",
             [](F&, const Scope& s) {
                 if (s.formView)
                     s.formView->deleteItem();
             },
             editingWithItem},
            // Copying a scan window's values; nothing in a window is cut or pasted, so those stand greyed
            // (a focused entry field still takes its own keys).
            {EditCut,
             "Cu&t",
             nullptr,
             [](F&, const Scope&) {},
             [](const F&, const Scope&) { return false; },
             {},
             {QKeySequence::keyBindings(QKeySequence::Cut)}},
            {EditCopy,
             "&Copy",
             "Copy the selected points as text",
             copy(false),
             valuesShown,
             {},
             {QKeySequence::keyBindings(QKeySequence::Copy)}},
            {EditCopyAll, "Copy &All", "Copy every point of the window as text", copy(true), valuesShown},
            {EditPaste,
             "&Paste",
             nullptr,
             [](F&, const Scope&) {},
             [](const F&, const Scope&) { return false; },
             {},
             {QKeySequence::keyBindings(QKeySequence::Paste)}},
            {ItemProperties, "&Properties...", "Edit the selected item's properties",
             [](F&, const Scope& s) {
                 if (s.formView)
                     s.formView->itemProperties();
             },
             editingWithItem},
            {FileSave,
             "&Save",
             nullptr,
             [](F& f, const Scope& s) {
                 // The recent-file list changes only after a save that succeeded; save(true) is
                 // the Save As form that asks for a name.
                 if (s.frame->save(false))
                     f.addRecentFile(s.frame->path());
             },
             withDocument,
             {},
             {QKeySequence::Save}},
            {FileSaveAs, "Save &As...", nullptr,
             [](F& f, const Scope& s) {
                 if (s.frame->save(true))
                     f.addRecentFile(s.frame->path());
             },
             withDocument},
            {Print,
             "&Print...",
             nullptr,
             print(false),
             [](const F&, const Scope& s) { return s.doc && (s.form || !s.doc->display().showTraffic); },
             {},
             {QKeySequence::Print}},
            {PrintPreview, "Print Pre&view", nullptr, print(true),
             [](const F&, const Scope& s) { return s.doc && (s.form || !s.doc->display().showTraffic); }},
            {PrintSetup, "P&rint Setup...", nullptr, [](F& f, const Scope&) { f.m_printer->setup(); }},
            {Exit, "E&xit", nullptr, [](F& f, const Scope&) { f.close(); }},
            {Connect, "&Connect", nullptr, [](F& f, const Scope&) { f.runConnect(); }},
            {Disconnect, "&Disconnect", nullptr, [](F& f, const Scope&) { f.runDisconnect(); }},
            {ScanBus, "Scan &Bus...", "Find the slaves that answer on an open connection",
             [](F& f, const Scope&) { f.runScanBus(); },
             [](const F& f, const Scope&) {
                 // Scan Bus needs at least one open connection to scan on.
                 return std::any_of(f.m_list.connections().begin(), f.m_list.connections().end(),
                                    [](const auto& c) { return c->isOpen(); });
             }},
            {ConnectionLog, "Connection &Log",
             "Show what happened to the connections: links lost, made again, closed",
             [](F& f, const Scope&) { f.showConnectionLog(); }},
            {SerialPorts, "Serial &Ports...", "Map COM numbers to serial devices; list modems",
             [](F& f, const Scope&) { f.runSerialPorts(); }},
            {AutoStartEnable, "&Enable", nullptr, [](F& f, const Scope&) { f.m_config->enable(); },
             [](const F& f, const Scope&) { return !f.m_config->autoStartEnabled(); }},
            {AutoStartDisable, "&Disable", nullptr, [](F& f, const Scope&) { f.m_config->disable(); },
             [](const F& f, const Scope&) { return f.m_config->autoStartEnabled(); }},
            {SaveConfig, "&Save Config", nullptr, [](F& f, const Scope&) { f.m_config->saveConfig(); },
             [](const F& f, const Scope&) { return f.m_config->canSaveConfig(); }},
            {RestoreNow, "&Restore Now", nullptr, [](F& f, const Scope&) { f.m_config->restoreNow(); }},
            {QuickConnect, "&QuickConnect", nullptr,
             [](F& f, const Scope&) { f.m_connections->quickConnect(); },
             [](const F& f, const Scope&) { return f.m_connections->canQuickConnect(); }},
            {ViewDefinition, "&View Definition", nullptr,
             [](F& f, const Scope& s) { f.runViewDefinition(*s.frame); }, withDocument},
            {ShowData, "Show &Data", nullptr, [](F&, const Scope& s) { s.doc->setShowTraffic(false); },
             scanWindow, [](const F&, const Scope& s) { return s.scan && !s.doc->display().showTraffic; }},
            {ShowTraffic, "Show &Traffic", nullptr, [](F&, const Scope& s) { s.doc->setShowTraffic(true); },
             scanWindow, [](const F&, const Scope& s) { return s.scan && s.doc->display().showTraffic; }},
            {HexAddresses, "Hex &Addresses", nullptr, [](F&, const Scope& s) { s.doc->toggleHexAddresses(); },
             scanWindow, [](const F&, const Scope& s) { return s.scan && s.doc->display().hexAddresses; }},
            {ProtocolAddresses, "&Protocol Addresses (from 0)",
             "Address labels as the protocol counts them, from 0",
             [](F&, const Scope& s) { s.doc->toggleProtocolAddresses(); }, scanWindow,
             [](const F&, const Scope& s) { return s.scan && s.doc->display().protocolAddresses; }},
            {ForceCoils, "Force &Coils", nullptr,
             [](F&, const Scope& s) { s.frame->writeCommands().forceCoils(); }, canWrite},
            {PresetRegs, "Preset &Regs", nullptr,
             [](F&, const Scope& s) { s.frame->writeCommands().presetRegisters(); }, canWrite},
            {MaskWrite, "&Mask Write", nullptr,
             [](F&, const Scope& s) { s.frame->writeCommands().maskWrite(); }, canWrite},
            {UserMsg, "&User Msg", nullptr,
             [](F&, const Scope& s) { s.frame->writeCommands().userMessage(); }, canWrite},
            {RunScript, "Run &Script", nullptr,
             [](F& f, const Scope& s) {
                 if (s.dataView && s.scan)
                     CScriptDialog::runScript(*s.dataView, f.m_prompter);
             },
             scanWindow},
            {Chart, "C&hart", "Chart the selected points", [](F& f, const Scope& s) { f.runChart(*s.frame); },
             [](const F&, const Scope& s) {
                 // Needs a selection in the data view; the Functions menu refreshes states when it
                 // opens, so the entry follows the selection.
                 return s.scan && s.dataView && !s.doc->display().showTraffic && !s.dataView->selection().isEmpty();
             }},
            {FindValue, "Find &Value...", nullptr,
             [](F& f, const Scope& s) {
                 if (!s.dataView || !s.scan)
                     return;
                 // Stays open beside the window, so that each result can be looked at in turn.
                 auto* dialog = new CFindValueDialog(*s.doc, *s.dataView, f.m_prompter, &f);
                 // Parented to the main frame and deleted when closed, so each Find Value opens a
                 // fresh dialog.
                 dialog->setAttribute(Qt::WA_DeleteOnClose);
                 dialog->show();
             },
             [](const F&, const Scope& s) {
                 // Coils and input status hold single bits, in which no numeric value can be
                 // searched.
                 return s.scan && s.dataView && !PointType::isBit(s.doc->definition().functionCode);
             }},
            {TextCapture, "&Text Capture", nullptr,
             [](F& f, const Scope& s) {
                 if (s.dataView)
                     f.m_displayCommands->startCapture(s.dataView->cycle());
             },
             [](const F&, const Scope& s) {
                 // Whether capture can start or stop is left to CDisplayCommands; the scope only
                 // says whether a data view is there to capture from.
                 return s.doc && CDisplayCommands::canStartCapture(*s.doc, s.dataView != nullptr);
             },
             [](const F&, const Scope& s) { return s.doc && s.doc->capture().on; }},
            {CaptureOff, "Capture O&ff", nullptr,
             [](F&, const Scope& s) {
                 if (s.dataView)
                     CDisplayCommands::stopCapture(s.dataView->cycle());
             },
             [](const F&, const Scope& s) {
                 return s.doc && CDisplayCommands::canStopCapture(*s.doc, s.dataView != nullptr);
             }},
            {ResetCounters, "&Reset Ctrs", nullptr, [](F& f, const Scope&) { f.m_host.resetAllCounters(); }},
            {Toolbar, "&Toolbar", nullptr, toggleMainBar, always, mainBarShown},
            {StatusBar, "&Status Bar", nullptr, toggleStatusBar, always, statusBarShown},
            {DisplayBar, "&Display Bar", nullptr, toggleDisplayBar, always, displayBarShown},
            {ExportTraffic, "E&xport Traffic Data", nullptr,
             [](F& f, const Scope& s) { f.m_displayCommands->exportTraffic(*s.doc); }, withDocument},
            {ImportRegisterMap, "&Import Register Map...",
             "Give the window's points names, scales and units from a CSV file",
             [](F& f, const Scope& s) { f.m_displayCommands->importRegisterMap(*s.doc); },
             [](const F&, const Scope& s) { return s.scan && CDisplayCommands::canUseRegisterMap(*s.doc); }},
            {ExportRegisterMap, "Expor&t Register Map...",
             "Write the window's point names, scales and units to a CSV file",
             [](F& f, const Scope& s) { f.m_displayCommands->exportRegisterMap(*s.doc); },
             [](const F&, const Scope& s) { return s.scan && CDisplayCommands::canUseRegisterMap(*s.doc); }},
            {RawValues, "Ra&w Values", "Show the register values of scaled points as read",
             [](F&, const Scope& s) { s.doc->setShowRawValues(!s.doc->showsRawValues()); }, scanWindow,
             [](const F&, const Scope& s) { return s.scan && s.doc->showsRawValues(); }},
            {ColourBackground, "&Background", nullptr, colour(ColourBackground), withDocument},
            {ColourForeground, "&Foreground", nullptr, colour(ColourForeground), withDocument},
            {ColourStatus, "&Status", nullptr, colour(ColourStatus), withDocument},
            {Font, "&Font", nullptr,
             [](F& f, const Scope& s) {
                 CFontRecord font = s.doc->display().font;
                 if (f.m_prompter.chooseFont(font))
                     s.doc->setDisplayFont(font);
             },
             withDocument},
            {Cascade, "&Cascade", nullptr, [](F& f, const Scope&) { f.m_mdi->cascadeSubWindows(); }},
            {Tile, "&Tile", nullptr, [](F& f, const Scope&) { f.m_mdi->tileSubWindows(); }},
            {ArrangeIcons, "&Arrange Icons", nullptr, [](F& f, const Scope&) { f.arrangeIcons(); }},
            {HelpTopics,
             "&Help Topics",
             nullptr,
             [](F& f, const Scope&) { f.showHelp(); },
             always,
             {},
             {QKeySequence::HelpContents}},
            {About, "&About Quorvel64...", nullptr, [](F& f, const Scope&) { f.showAbout(); }},
            // F6 / Shift+F6 move between the panes of the active window; in no menu.
            {NextPane,
             "Next Pane",
             nullptr,
             [](F& f, const Scope&) { f.focusOtherPane(); },
             always,
             {},
             {QKeySequence(Qt::Key_F6)}},
            {PreviousPane,
             "Previous Pane",
             nullptr,
             [](F& f, const Scope&) { f.focusOtherPane(); },
             always,
             {},
             {QKeySequence(QKeyCombination(Qt::SHIFT, Qt::Key_F6))}},
        };
        // The display formats: one command each, enabled and checked as the window's format allows.
        for (const DisplayFormat::Info& f : DisplayFormat::kFormats) {
            // Format commands come after the fixed rows; their ids come from formatCommand, and
            // the rules ask the document whether each format is enabled and checked.
            const int format = f.code;
            t.push_back(
                {formatCommand(format), f.menuItem, f.title,
                 [format](F&, const Scope& s) { s.doc->setDisplayFormat(format); },
                 [format](const F&, const Scope& s) { return s.doc && s.doc->isFormatEnabled(format); },
                 [format](const F&, const Scope& s) { return s.doc && s.doc->isFormatChecked(format); }});
        }
        return t;
    }();
    return table;
}

// Codes 0 to StoredCount-1 map to fixed command ids in kDescribed. Any other code maps to
// FormatMore plus the code, so a stored code of StoredCount gets FormatMore + StoredCount. A
// negative code also takes the FormatMore branch.
int CMainFrame::formatCommand(int code)
{
    // The twelve formats of the description keep their command ids.
    static constexpr int kDescribed[DisplayFormat::StoredCount] = {
        FormatBinary,     FormatHex,     FormatUnsigned, FormatFloatLsrf, FormatFloatMsrf, FormatDoubleLsrf,
        FormatDoubleMsrf, FormatInteger, FormatLongLsrf, FormatLongMsrf,  FormatULongLsrf, FormatULongMsrf};
    return code >= 0 && code < DisplayFormat::StoredCount ? kDescribed[code] : FormatMore + code;
}

// A linear search through the table, run on every execute; returns nullptr for an unknown id.
const CMainFrame::CommandRow* CMainFrame::command(int id)
{
    for (const CommandRow& c : commands()) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// One QAction per row, owned by the frame and kept in m_actions. Each action's triggered signal
// goes through execute with the row's id.
void CMainFrame::buildActions()
{
    for (const CommandRow& c : commands()) {
        auto* a = new QAction(QString::fromLatin1(c.text), this);
        a->setData(c.id);
        if (c.prompt) {
            a->setStatusTip(QString::fromLatin1(c.prompt));
            a->setToolTip(QString::fromLatin1(c.prompt));
        }
        a->setCheckable(bool(c.checked));
        if (!c.shortcuts.isEmpty())
            a->setShortcuts(c.shortcuts);
        connect(a, &QAction::triggered, this, [this, id = c.id] { execute(id); });
        m_actions[c.id] = a;
    }
    // The pane keys work wherever the focus is in the window, without a menu.
    for (int id : {NextPane, PreviousPane}) {
        action(id)->setShortcutContext(Qt::WindowShortcut);
        addAction(action(id));
    }
}

void CMainFrame::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(action(New));
    file->addAction(action(Open));
    QMenu* form = file->addMenu(QStringLiteral("Custom &Form"));
    form->addAction(action(CustomFormCreate));
    form->addAction(action(CustomFormOpen));
    form->addAction(action(Lock));
    form->addAction(action(Unlock));
    file->addAction(action(FileClose));
    file->addAction(action(FileSave));
    file->addAction(action(FileSaveAs));
    file->addSeparator();
    file->addAction(action(ImportRegisterMap));
    file->addAction(action(ExportRegisterMap));
    file->addSeparator();
    file->addAction(action(Print));
    file->addAction(action(PrintPreview));
    file->addAction(action(PrintSetup));
    file->addSeparator();
    // The recent-file menu is rebuilt from QSettings each time it opens.
    m_recentMenu = file->addMenu(QStringLiteral("Recent File"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &CMainFrame::rebuildRecentMenu);
    file->addSeparator();
    file->addAction(action(Exit));

    // Copying a scan window's values; editing a custom form.
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(action(EditUndo));
    edit->addSeparator();
    for (int id : {EditCut, EditCopy, EditCopyAll, EditPaste})
        edit->addAction(action(id));
    edit->addSeparator();
    edit->addAction(action(EditDelete));
    edit->addAction(action(ItemProperties));

    QMenu* connection = menuBar()->addMenu(QStringLiteral("&Connection"));
    connection->addAction(action(Connect));
    connection->addAction(action(QuickConnect));
    connection->addAction(action(Disconnect));
    // The menu shows a single ellipsis character in place of the table's three dots; buildMenus
    // sets this text after buildActions.
    action(ScanBus)->setText(QStringLiteral("Scan &Bus\u2026"));
    connection->addAction(action(ScanBus));
    connection->addAction(action(ConnectionLog));
    QMenu* autoStart = connection->addMenu(QStringLiteral("&Auto-Start"));
    autoStart->addAction(action(AutoStartEnable));
    autoStart->addAction(action(AutoStartDisable));
    connection->addAction(action(SaveConfig));
    connection->addAction(action(RestoreNow));

    QMenu* setup = menuBar()->addMenu(QStringLiteral("&Setup"));
    setup->addAction(action(ViewDefinition));
    QMenu* options = setup->addMenu(QStringLiteral("Display &Options"));
    options->addAction(action(ShowData));
    options->addAction(action(ShowTraffic));
    options->addSeparator();
    // The 16-bit formats in the menu itself, the longer ones in a submenu per type, in the table's order.
    for (const int code :
         {DisplayFormat::Binary, DisplayFormat::Hex, DisplayFormat::UnsignedDecimal, DisplayFormat::Integer})
        options->addAction(action(formatCommand(code)));
    // Submenus are keyed by title, so each type's submenu is made once. The first loop fixes their
    // order. The second fills them byte order by byte order (ABCD, CDAB, BADC, DCBA), so each
    // submenu lists its formats in that order. A format whose menu is not among the four gets a
    // new submenu, appended after them.
    std::map<QString, QMenu*> typeMenus;
    const auto typeMenu = [&](const char* title) {
        QMenu*& m = typeMenus[QString::fromLatin1(title)];
        if (!m)
            m = options->addMenu(QString::fromLatin1(title));
        return m;
    };
    // The submenus in the order of the older menu (long, unsigned long, float, double), then the others.
    for (const int code : {DisplayFormat::LongMsrf, DisplayFormat::UnsignedLongMsrf, DisplayFormat::FloatMsrf,
                           DisplayFormat::DoubleMsrf})
        typeMenu(DisplayFormat::info(code).menu);
    for (const DisplayFormat::Order order : {DisplayFormat::Order::Abcd, DisplayFormat::Order::Cdab,
                                             DisplayFormat::Order::Badc, DisplayFormat::Order::Dcba}) {
        for (const DisplayFormat::Info& f : DisplayFormat::kFormats) {
            if (f.menu && f.order == order)
                typeMenu(f.menu)->addAction(action(formatCommand(f.code)));
        }
    }
    setup->addAction(action(HexAddresses));
    setup->addAction(action(ProtocolAddresses));
    setup->addAction(action(RawValues));
    setup->addSeparator();
    setup->addAction(action(SerialPorts));

    QMenu* functions = menuBar()->addMenu(QStringLiteral("F&unctions"));
    for (int id : {ForceCoils, PresetRegs, MaskWrite, UserMsg, RunScript})
        functions->addAction(action(id));
    functions->addAction(action(Chart));
    // Chart follows the data view's selection: fresh when the menu opens, not only at the idle update.
    connect(functions, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
    action(FindValue)->setText(QStringLiteral("Find &Value\u2026"));
    functions->addAction(action(FindValue));
    functions->addSeparator();
    functions->addAction(action(TextCapture));
    functions->addAction(action(CaptureOff));
    functions->addAction(action(ResetCounters));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(action(Toolbar));
    view->addAction(action(StatusBar));
    view->addAction(action(DisplayBar));
    view->addAction(action(ExportTraffic));
    QMenu* config = view->addMenu(QStringLiteral("Confi&g"));
    QMenu* colours = config->addMenu(QStringLiteral("&Colors"));
    colours->addAction(action(ColourBackground));
    colours->addAction(action(ColourForeground));
    colours->addAction(action(ColourStatus));
    config->addAction(action(Font));

    m_windowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    connect(m_windowMenu, &QMenu::aboutToShow, this, &CMainFrame::rebuildWindowMenu);
    // Built once now as well, so the menu has its entries before it is first opened.
    rebuildWindowMenu();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(action(HelpTopics));
    help->addAction(action(About));
}

// Cleared and refilled on each opening. The first nine windows get mnemonics &1 to &9; the tenth
// shows as "10 TITLE" with none.
void CMainFrame::rebuildWindowMenu()
{
    m_windowMenu->clear();
    m_windowMenu->addAction(action(Cascade));
    m_windowMenu->addAction(action(Tile));
    m_windowMenu->addAction(action(ArrangeIcons));
    // The open windows, the active one checked, as the platform's document frameworks list them.
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    if (!windows.isEmpty())
        m_windowMenu->addSeparator();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        QAction* a = m_windowMenu->addAction(QStringLiteral("%1 %2").arg(number, w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        // The connection uses w as its context, so it goes away when the window is deleted.
        connect(a, &QAction::triggered, w, [this, w] {
            if (w->isMinimized())
                w->showNormal();
            m_mdi->setActiveSubWindow(w);
        });
    }
}

// The Window menu as text: it is rebuilt first, separators are left out, and the active window is
// prefixed with "* " (for example "* &1 TITLE").
QStringList CMainFrame::windowMenuEntries()
{
    rebuildWindowMenu();
    QStringList entries;
    const QList<QAction*> actions = m_windowMenu->actions();
    for (QAction* a : actions) {
        if (!a->isSeparator())
            entries << (a->isChecked() ? QStringLiteral("* ") : QString()) + a->text();
    }
    return entries;
}

// Both F6 and Shift+F6 land here. Windows without a data view (forms, charts) are left alone.
void CMainFrame::focusOtherPane()
{
    CChildFrame* frame = activeChildFrame();
    if (!frame || !frame->dataView())
        return;
    // Two panes: either step goes to the other one.
    QWidget* bar = frame->definitionBar();
    // With no focus widget at all, the test is false and the focus goes to the slave field.
    const bool inBar = bar->isAncestorOf(QApplication::focusWidget());
    if (inBar)
        frame->dataView()->setFocus(Qt::OtherFocusReason);
    else
        frame->definitionBar()->slaveEdit()->setFocus(Qt::OtherFocusReason);
}

// In an 800x600 area with 300x30 minimised windows, y starts at 600. The first window goes to
// (0,570) and the second to (300,570). The third would reach 900 > 800, so x resets, y becomes 570
// and it goes to (0,540). Each row's height is set by the first window placed in it.
void CMainFrame::arrangeIcons()
{
    // Minimised windows in a row along the bottom of the area, left to right, wrapping upwards.
    const QRect area = m_mdi->viewport()->rect();
    int x = 0;
    int y = area.bottom() + 1;
    int rowHeight = 0;
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    for (QMdiSubWindow* w : windows) {
        if (!w->isMinimized())
            continue;
        const QSize size = w->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= rowHeight;
            rowHeight = 0;
        }
        if (rowHeight == 0)
            rowHeight = size.height();
        w->move(x, y - rowHeight);
        x += size.width();
    }
}

// Created once with the frame as parent; closing it only hides it, so later calls show the same
// window again.
void CMainFrame::showHelp()
{
    if (!m_help)
        m_help = new CHelpWindow(this);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void CMainFrame::buildBars()
{
    m_mainBar = addToolBar(QStringLiteral("Toolbar"));
    // The object names are what restoreState and saveState match the bars by.
    m_mainBar->setObjectName(QStringLiteral("Toolbar"));
    action(New)->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    action(Open)->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    action(FileSave)->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    action(About)->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    m_mainBar->addAction(action(New));
    m_mainBar->addAction(action(Open));
    m_mainBar->addAction(action(FileSave));
    m_mainBar->addSeparator();
    for (int id : {EditCut, EditCopy, EditPaste})
        m_mainBar->addAction(action(id));
    m_mainBar->addSeparator();
    m_mainBar->addAction(action(Print));
    m_mainBar->addAction(action(About));
    // A disabled "?" entry at the end of the tool bar that does nothing.
    m_mainBar->addAction(QStringLiteral("?"))->setEnabled(false);

    m_displayBar = addToolBar(QStringLiteral("Display Bar"));
    m_displayBar->setObjectName(QStringLiteral("DisplayBar"));
    const auto button = [this](int id, const char* label) {
        QAction* a = action(id);
        a->setIconText(QString::fromLatin1(label));
        m_displayBar->addAction(a);
    };
    // The keys of the formats that have one: the 16-bit ones, then each longer type in a group.
    for (const int code :
         {DisplayFormat::Binary, DisplayFormat::UnsignedDecimal, DisplayFormat::Integer, DisplayFormat::Hex})
        button(formatCommand(code), DisplayFormat::info(code).barLabel);
    // After the 16-bit keys come two groups, float then double. Each group has every format with a
    // bar label and the same register count and value kind as FloatMsrf or DoubleMsrf, in ABCD,
    // CDAB, BADC, DCBA order.
    for (const int code : {DisplayFormat::FloatMsrf, DisplayFormat::DoubleMsrf}) {
        m_displayBar->addSeparator();
        const DisplayFormat::Info& group = DisplayFormat::info(code);
        for (const DisplayFormat::Order order : {DisplayFormat::Order::Abcd, DisplayFormat::Order::Cdab,
                                                 DisplayFormat::Order::Badc, DisplayFormat::Order::Dcba}) {
            for (const DisplayFormat::Info& f : DisplayFormat::kFormats) {
                if (f.barLabel && f.order == order && f.registers == group.registers &&
                    f.value == group.value)
                    button(formatCommand(f.code), f.barLabel);
            }
        }
    }
    m_displayBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Text buttons of one width, so that the bar reads as a row of equal keys.
    int width = 0;
    const QList<QAction*> actions = m_displayBar->actions();
    for (QAction* a : actions) {
        // The widest size hint of the text buttons, separators skipped, sets the width; each
        // button then gets it plus 6 pixels.
        if (QWidget* w = m_displayBar->widgetForAction(a); w && !a->isSeparator())
            width = std::max(width, w->sizeHint().width());
    }
    for (QAction* a : actions) {
        if (QWidget* w = m_displayBar->widgetForAction(a); w && !a->isSeparator())
            w->setFixedWidth(width + 6);
    }
}

// With no active subwindow, the most recently listed one is used, so commands still have a target.
// A chart yields null because it is not a CChildFrame.
CChildFrame* CMainFrame::activeChildFrame() const
{
    QMdiSubWindow* w = m_mdi->activeSubWindow();
    if (!w && !m_mdi->subWindowList().isEmpty())
        w = m_mdi->subWindowList().constLast();
    return w ? qobject_cast<CChildFrame*>(w->widget()) : nullptr;
}

// The same choice of window as activeChildFrame, but returns its widget whatever its type.
QWidget* CMainFrame::activeWindowWidget() const
{
    QMdiSubWindow* w = m_mdi->activeSubWindow();
    if (!w && !m_mdi->subWindowList().isEmpty())
        w = m_mdi->subWindowList().constLast();
    return w ? w->widget() : nullptr;
}

QList<CChildFrame*> CMainFrame::childFrames() const
{
    QList<CChildFrame*> frames;
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    for (QMdiSubWindow* w : windows) {
        if (auto* f = qobject_cast<CChildFrame*>(w->widget()))
            frames << f;
    }
    return frames;
}

// The frame's size is recorded before addSubWindow, which resizes it. The window's decoration
// (window minus frame) is then added back: with a 740x680 window around a 720x640 frame and an
// opening size of 600x400, the window becomes 620x440.
CChildFrame* CMainFrame::addChildFrame(std::unique_ptr<CQuorvel64Doc> doc)
{
    auto* frame = new CChildFrame(std::move(doc), m_prompter);
    const QSize opening = frame->size();
    QMdiSubWindow* window = m_mdi->addSubWindow(frame);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(frame, &QWidget::windowTitleChanged, window, &QWidget::setWindowTitle);
    window->setWindowTitle(frame->windowTitle());
    window->show();
    // The MDI window opens at its contents' size hint; the frame's own opening size is the one wanted,
    // unless the window opened maximised.
    if (!window->isMaximized()) {
        window->resize(window->size() - frame->size() + opening);
        placeCascaded(*window);
    }
    new CFramePlacement(*window);
    // A chart requested from inside the frame also refreshes states, so Chart and the window list
    // follow at once.
    connect(frame, &CChildFrame::chartRequested, this, [this, frame] {
        runChart(*frame);
        updateCommandStates();
    });
    updateCommandStates();
    return frame;
}

// The step is the title bar height, at least 20 px. With the window before at (20,20) and a 24 px
// step, the new window goes to (44,44), unless half of it would then fall outside the area. A
// minimised or maximised window before it also starts the cascade at (0,0).
void CMainFrame::placeCascaded(QMdiSubWindow& window)
{
    // Each new window one title bar down and to the right of the one opened before it, back to the
    // top left when the next step would leave the area.
    const int step = std::max(20, window.height() - window.widget()->height());
    // In creation order the new window is last, so the one before it is second from the end.
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    QPoint at(0, 0);
    if (windows.size() > 1) {
        const QMdiSubWindow* previous = windows[windows.size() - 2];
        if (!previous->isMinimized() && !previous->isMaximized())
            at = previous->pos() + QPoint(step, step);
    }
    const QRect area = m_mdi->viewport()->rect();
    if (at.x() + window.width() / 2 > area.width() || at.y() + window.height() / 2 > area.height())
        at = QPoint(0, 0);
    window.move(at);
}

// Returns false when the user keeps the window. Otherwise deleting the QMdiSubWindow takes the
// frame with it, and clearing the modified flag first keeps the close from asking a second time.
bool CMainFrame::closeChildFrame(CChildFrame& frame)
{
    if (!frame.queryClose())
        return false;
    frame.document().setModified(false); // already asked
    delete frame.parentWidget();
    return true;
}

CQuorvel64Doc::Kind CMainFrame::nextDocumentKind() const
{
    return m_host.nextDocumentKind() == CDocumentHost::CustomForm ? CQuorvel64Doc::Kind::CustomForm
                                                                  : CQuorvel64Doc::Kind::ScanWindow;
}

// m_untitled is shared with runScanBus, so untitled names never repeat in one run: the first is
// "Quorvel641", the next "Quorvel642".
CChildFrame* CMainFrame::newDocument()
{
    auto doc = std::make_unique<CQuorvel64Doc>(m_host, nextDocumentKind());
    doc->onNewDocument(QStringLiteral("Quorvel64%1").arg(++m_untitled));
    return addChildFrame(std::move(doc));
}

CChildFrame* CMainFrame::openDocument(const QString& path)
{
    const CQuorvel64Doc::Kind kind =
        CDocumentFile::holdsFormItems(path) ? CQuorvel64Doc::Kind::CustomForm : nextDocumentKind();
    auto doc = std::make_unique<CQuorvel64Doc>(m_host, kind);
    // The file is read before a window is made for it; its window then takes what it holds, placement
    // and capture included.
    CDocumentFile record;
    record.pollDefinition = doc->definition();
    QString error;
    const CDocumentFile::Outcome outcome = CDocumentFile::readFile(path, record, &error);
    // A file of another kind is not opened: a window bound to it would overwrite it on Save.
    if (outcome == CDocumentFile::Outcome::UnknownVersion)
        error = QStringLiteral("not a Quorvel64 document");
    // On any outcome but Loaded, no window is made and nullptr is returned after the error is
    // shown.
    if (outcome != CDocumentFile::Outcome::Loaded) {
        m_prompter.fileError(QStringLiteral("File Read Error"), path, error);
        return nullptr;
    }
    CChildFrame* frame = addChildFrame(std::move(doc));
    // The views are passed so the record can also apply the window's placement and view settings.
    CFrameViews views(*frame);
    record.applyTo(frame->document(), &views);
    const QFileInfo file(path);
    frame->document().setBaseTitle(file.fileName());
    // Moving the window into its place is not a change.
    frame->document().setModified(false);
    // The absolute path is kept, so Save writes to the same file even after the working folder
    // changes.
    frame->setPath(file.absoluteFilePath());
    addRecentFile(file.absoluteFilePath());
    return frame;
}

// Runs the command whose id is given, if its enabled rule allows it now.
void CMainFrame::execute(int id)
{
    // The rule decides now, not the action's state of the last idle update: the window may have changed
    // since.
    const CommandRow* c = command(id);
    if (!c)
        return;
    const Scope s = scope();
    {
        // The active window is busy while its command runs: a release over D-Bus waits for it.
        std::optional<CChildFrame::Busy> busy;
        if (s.frame)
            busy.emplace(*s.frame);
        // An empty rule means enabled; a disabled command returns silently, since its menu entry
        // may have been stale.
        if (!c->enabled || c->enabled(*this, s))
            c->run(*this, s);
    }
    // States are refreshed at once rather than on the next 200 ms tick, so a toggled check shows
    // immediately.
    updateCommandStates();
}

void CMainFrame::runConnect()
{
    CConnectDlg dlg;
    m_connections->prepareConnectDialog(dlg);
    // Run from the Connect dialog when the user asks for Protocol Selections; the protocol dialog
    // writes back into the connection model only when accepted.
    dlg.protocolSelections = [this](CConnectDlg& model) {
        CProtoDlg proto = m_connections->protocolDialogFor(model);
        if (m_prompter.runDialog(proto))
            m_connections->applyProtocolDialog(proto, model);
    };
    if (m_prompter.runDialog(dlg))
        m_connections->connectWith(dlg);
}

void CMainFrame::showConnectionLog()
{
    // Created the first time with WA_DeleteOnClose, so closing the log window deletes it; while it
    // exists, the call just raises it.
    if (!m_connectionLog) {
        auto* window = new CConnectionLogWindow(m_connections->log(), this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        m_connectionLog = window;
    }
    m_connectionLog->show();
    m_connectionLog->raise();
    m_connectionLog->activateWindow();
}

void CMainFrame::runDisconnect()
{
    CDisconnectDlg dlg;
    m_connections->prepareDisconnect(dlg);
    // finishDisconnect runs on every path: with the chosen name when the dialog was accepted with
    // a selection, and with nullptr otherwise.
    if (m_prompter.runDialog(dlg) && dlg.isSelectEnabled()) {
        const QString name = dlg.selectedName();
        m_connections->finishDisconnect(&name);
    } else {
        m_connections->finishDisconnect(nullptr);
    }
}

void CMainFrame::runSerialPorts()
{
    CSerialPortsDlg dlg;
    dlg.open(m_connections->ports(), m_connections->serialPorts());
    if (m_prompter.runDialog(dlg))
        m_connections->commitPorts(dlg.map);
}

void CMainFrame::runScanBus()
{
    // The callback hands the scan a fresh owner id from the document host for each run.
    CBusScanDlg dlg(m_list, m_prompter, [this] { return m_host.takeOwnerId(); });
    const CChildFrame* active = activeChildFrame();
    dlg.open(active ? active->document().connectionName() : QString());
    // Each block the dialog opens becomes a new untitled scan window polling every 1000 units. It
    // is marked unmodified, so closing it asks nothing.
    connect(&dlg, &CBusScanDlg::blockOpened, this, [this](const CBusScanDlg::Block& b) {
        auto doc = std::make_unique<CQuorvel64Doc>(m_host, CQuorvel64Doc::Kind::ScanWindow);
        doc->onNewDocument(QStringLiteral("Quorvel64%1").arg(++m_untitled));
        doc->setDefinition(b.connection, b.slave, b.pointType, b.storedAddress, b.length, 1000);
        doc->setModified(false);
        addChildFrame(std::move(doc));
    });
    m_prompter.runDialog(dlg);
}

void CMainFrame::runViewDefinition(CChildFrame& frame)
{
    CArrayDlg dlg;
    dlg.open(frame.document(), m_list);
    if (m_prompter.runDialog(dlg))
        dlg.apply(frame.document());
}

// Each scan window has at most one chart. A second request adds the selected points to it. A new
// chart is kept only if it accepts the points; otherwise the unique_ptr deletes it.
void CMainFrame::runChart(CChildFrame& frame)
{
    CQuorvel64View* view = frame.dataView();
    if (!view || view->selection().isEmpty())
        return;
    CChartWindow* chart = frame.chartWindow();
    if (chart) {
        chart->addPoints(view->selection().points());
    } else {
        auto owned = std::make_unique<CChartWindow>(frame.document(), view->cycle(), m_prompter);
        if (!owned->addPoints(view->selection().points()))
            return;
        chart = owned.release();
        QMdiSubWindow* window = m_mdi->addSubWindow(chart);
        window->setAttribute(Qt::WA_DeleteOnClose);
        connect(chart, &QWidget::windowTitleChanged, window, &QWidget::setWindowTitle);
        window->setWindowTitle(chart->windowTitle());
        frame.setChartWindow(chart);
        window->show();
        // The same decoration arithmetic as addChildFrame, giving the chart 720x360 of content.
        if (!window->isMaximized())
            window->resize(window->size() - chart->size() + QSize(720, 360));
    }
    // The chart is brought forward whether it was just made or already open.
    m_mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(chart->parentWidget()));
}

// Returned as a unique_ptr; showAbout runs it modally and it is deleted when that call returns.
std::unique_ptr<QDialog> CMainFrame::createAboutBox()
{
    auto box = std::make_unique<QDialog>(this);
    box->setWindowTitle(QStringLiteral("Quorvel...MODBUS DATA SCANNER"));
    // The icon in a column of its own beside every text, so that no text can run under it.
    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(AppIcon::pixmap(64));
    icon->setFixedSize(64, 64);
    columns->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    // The picture: a 120 x 50 strip of the register table the icon shows.
    auto* picture = new QLabel;
    // The top 50 rows of a 120-pixel rendering of the icon.
    picture->setPixmap(AppIcon::pixmap(120).copy(0, 0, 120, 50));
    texts->addWidget(picture);
    texts->addWidget(new QLabel(QStringLiteral("Quorvel64 - (Version %1)").arg(CCommandLine::version())));
    auto* about = new QLabel(QStringLiteral("A Modbus master for serial lines, modems, modbus/TCP and Telnet "
                                            "serial servers."));
    about->setWordWrap(true);
    texts->addWidget(about);
    columns->addLayout(texts, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, box.get(), &QDialog::accept);
    auto* layout = new QVBoxLayout(box.get());
    layout->addLayout(columns);
    layout->addWidget(ok, 0, Qt::AlignRight);
    box->setMinimumWidth(380);
    return box;
}

void CMainFrame::showAbout()
{
    const std::unique_ptr<QDialog> box = createAboutBox();
    box->exec();
}

// Keys File1 to File4 under "Recent File List"; empty entries are skipped, so the list has zero to
// four paths.
QStringList CMainFrame::recentFiles() const
{
    QSettings profile;
    QStringList files;
    for (int i = 1; i <= 4; ++i) {
        const QString f = profile.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        if (!f.isEmpty())
            files << f;
    }
    return files;
}

// With [a,b,c,d], opening c gives [c,a,b,d]. Opening e gives [e,a,b,c,d], and only the first four
// are written, so d drops out. value() yields an empty string past the end, which clears slots
// that no longer hold a file.
void CMainFrame::addRecentFile(const QString& path)
{
    // Kept absolute: a path as typed means another file once the working folder changes.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = recentFiles();
    files.removeAll(absolute);
    files.prepend(absolute);
    QSettings profile;
    for (int i = 1; i <= 4; ++i)
        profile.setValue(QStringLiteral("Recent File List/File%1").arg(i), files.value(i - 1));
}

void CMainFrame::rebuildRecentMenu()
{
    m_recentMenu->clear();
    const QStringList files = recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        QAction* a = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(files[i]));
        connect(a, &QAction::triggered, this, [this, path = files[i]] {
            // The kind is reset to scan window; a recent file holding form items still opens as a
            // form through openDocument.
            m_host.setNextDocumentKind(CDocumentHost::ScanWindow);
            openDocument(path);
        });
    }
    if (files.isEmpty())
        m_recentMenu->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

QString CMainFrame::statusPaneText(int pane) const
{
    // Indexes outside 0 to 2 give an empty string.
    return pane >= 0 && pane < 3 ? m_panes[pane]->text() : QString();
}

void CMainFrame::updateCommandStates()
{
    const QString& caption = m_connections->connectionCaption();
    // A lost link that is being made again: when it was lost and when the next attempt comes.
    const QString note = m_connections->reconnectNote();
    // With caption "COM1" and a reconnect note, the pane reads "Quorvel64 - (COM1)  " followed by
    // the note. With no caption, the note alone follows "Quorvel64 - ". With neither, the pane
    // reads "Quorvel64 - UNCONNECTED".
    QString connectionText = !caption.isEmpty() ? QStringLiteral("Quorvel64 - (%1)").arg(caption)
                             : note.isEmpty()   ? QStringLiteral("Quorvel64 - UNCONNECTED")
                                                : QStringLiteral("Quorvel64 - ") + note;
    if (!caption.isEmpty() && !note.isEmpty())
        connectionText += QStringLiteral("  ") + note;
    if (m_panes[0]->text() != connectionText)
        m_panes[0]->setText(connectionText);
    m_panes[1]->setText(QStringLiteral("Polls: %1").arg(m_host.totalPolls()));
    m_panes[2]->setText(QStringLiteral("Resps: %1").arg(m_host.totalResponses()));

    const Scope s = scope();
    // The title names the active document, as a multiple-document window does.
    const QString title =
        s.frame ? QStringLiteral("Quorvel64 - %1").arg(s.frame->windowTitle()) : QStringLiteral("Quorvel64");
    if (windowTitle() != title)
        setWindowTitle(title);
    // The table and m_actions hold the same ids, so every row has an action here.
    for (const CommandRow& c : commands()) {
        QAction* a = action(c.id);
        a->setEnabled(!c.enabled || c.enabled(*this, s));
        if (c.checked)
            a->setChecked(c.checked(*this, s));
    }
}

// The idle timer drives the state refresh; other timers go to the base class.
void CMainFrame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_idleTimer)
        updateCommandStates();
    else
        QMainWindow::timerEvent(event);
}

// Clears every window's modified flag, so a close that follows asks nothing.
void CMainFrame::dropUnsavedChanges()
{
    const QList<CChildFrame*> frames = childFrames();
    for (CChildFrame* f : frames)
        f->document().setModified(false);
}

// The first pass asks every window and cancels the whole close at the first refusal, before any
// flag is cleared. The second pass clears the flags, so the destructor's deletes ask nothing
// again. The bar layout is then saved for the constructor to restore.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    const QList<CChildFrame*> frames = childFrames();
    for (CChildFrame* f : frames) {
        if (!f->queryClose()) {
            event->ignore();
            return;
        }
    }
    for (CChildFrame* f : frames)
        f->document().setModified(false); // already asked
    QSettings().setValue(QStringLiteral("Controlbars30"), saveState());
    event->accept();
}
