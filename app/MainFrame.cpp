#include "app/MainFrame.h"

#include "app/AppIcon.h"
#include "app/AutoStartDialog.h"
#include "app/AutoStartDlg.h"
#include "app/ChildFrame.h"
#include "app/ConfigCommands.h"
#include "app/ConnectionCommands.h"
#include "app/FramePlacement.h"
#include "app/FrameViews.h"
#include "app/HelpWindow.h"
#include "app/Prompter.h"
#include "display/ArrayDialog.h"
#include "display/ChartWindow.h"
#include "display/DataView.h"
#include "display/DisplayCommands.h"
#include "display/FindValueDialog.h"
#include "display/PointView.h"
#include "display/SaveFreqDialog.h"
#include "display/ScanPrinter.h"
#include "forms/CustomView.h"
#include "link/ConnStatusDialog.h"
#include "link/ConnectDialog.h"
#include "link/ConnectDlg.h"
#include "link/ConnectionList.h"
#include "link/DisconnectDialog.h"
#include "link/DisconnectDlg.h"
#include "link/ModbusTypes.h"
#include "link/ProtoDialog.h"
#include "link/ProtoDlg.h"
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
#include <QGridLayout>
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

namespace {

struct CommandText
{
    int id;
    const char* text;
    const char* prompt; // status bar prompt and tool tip; may be empty
};

const std::map<int, int> kFormatOfCommand = {
    {CMainFrame::FormatBinary, DisplayFormat::Binary},
    {CMainFrame::FormatHex, DisplayFormat::Hex},
    {CMainFrame::FormatUnsigned, DisplayFormat::UnsignedDecimal},
    {CMainFrame::FormatInteger, DisplayFormat::Integer},
    {CMainFrame::FormatLongMsrf, DisplayFormat::LongMsrf},
    {CMainFrame::FormatLongLsrf, DisplayFormat::LongLsrf},
    {CMainFrame::FormatULongMsrf, DisplayFormat::UnsignedLongMsrf},
    {CMainFrame::FormatULongLsrf, DisplayFormat::UnsignedLongLsrf},
    {CMainFrame::FormatFloatMsrf, DisplayFormat::FloatMsrf},
    {CMainFrame::FormatFloatLsrf, DisplayFormat::FloatLsrf},
    {CMainFrame::FormatDoubleMsrf, DisplayFormat::DoubleMsrf},
    {CMainFrame::FormatDoubleLsrf, DisplayFormat::DoubleLsrf},
};

} // namespace

CMainFrame::CMainFrame(CConnectionList& list, CDocumentHost& host, CPrompter& prompter, QWidget* parent)
    : QMainWindow(parent), m_list(list), m_host(host), m_prompter(prompter),
      m_connections(std::make_unique<CConnectionCommands>(list, host, prompter)),
      m_displayCommands(std::make_unique<CDisplayCommands>(prompter)),
      m_printer(std::make_unique<CScanPrinter>()),
      m_config(std::make_unique<CConfigCommands>(*this, list, host, prompter))
{
    m_config->setEnableDialog([this](CAutoStartDlg& dlg) {
        CAutoStartDialog dialog(dlg, m_prompter, this);
        return dialog.exec() == QDialog::Accepted;
    });
    m_displayCommands->setFrequencyDialog([this](CSaveFreqDlg& dlg) {
        CSaveFreqDialog dialog(dlg, this);
        return dialog.exec() == QDialog::Accepted;
    });
    setWindowTitle(QStringLiteral("Quorvel64"));
    setObjectName(QStringLiteral("MainFrame"));
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    buildActions();
    buildMenus();
    buildBars();
    for (int i = 0; i < 3; ++i) {
        m_panes[i] = new QLabel(this);
        if (i == 0)
            statusBar()->addWidget(m_panes[i], 1);
        else
            statusBar()->addPermanentWidget(m_panes[i]);
    }
    const QFontMetrics metrics(statusBar()->font());
    m_panes[1]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Polls: 1000000000")));
    m_panes[2]->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("Resps: 1000000000")));

    m_connections->setStatusDialog([this](CConnStatus& status) {
        CConnStatusDialog dialog(status, m_list.library(), this);
        dialog.exec();
    });
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { updateCommandStates(); });

    const QByteArray state = QSettings().value(QStringLiteral("Controlbars30")).toByteArray();
    if (!state.isEmpty())
        restoreState(state);
    resize(1000, 700);
    m_idleTimer = startTimer(200);
    m_automation = std::make_unique<CAutomationTimer>(m_host);
    updateCommandStates();
}

CMainFrame::~CMainFrame()
{
    killTimer(m_idleTimer);
    // Windows close before the connections they poll through.
    // A scan window closes its chart with it: the list is held as guarded pointers.
    QList<QPointer<QMdiSubWindow>> windows;
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        windows << w;
    for (const QPointer<QMdiSubWindow>& w : windows)
        delete w.data();
}

QAction* CMainFrame::action(int id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::buildActions()
{
    static const CommandText texts[] = {
        {New, "&New", nullptr},
        {CustomFormCreate, "&Create", nullptr},
        {CustomFormOpen, "&Open", nullptr},
        {Open, "&Open...", nullptr},
        {OpenNoDocument, "&Open...", nullptr},
        {Lock, "&Lock", nullptr},
        {Unlock, "&UnLock", nullptr},
        {FileClose, "&Close", nullptr},
        {EditUndo, "&Undo", "Undo the last change of the form"},
        {EditDelete, "&Delete", "Delete the selected item"},
        {EditCut, "Cu&t", nullptr},
        {EditCopy, "&Copy", "Copy the selected points as text"},
        {EditCopyAll, "Copy &All", "Copy every point of the window as text"},
        {EditPaste, "&Paste", nullptr},
        {ItemProperties, "&Properties...", "Edit the selected item's properties"},
        {FileSave, "&Save", nullptr},
        {FileSaveAs, "Save &As...", nullptr},
        {Print, "&Print...", nullptr},
        {PrintPreview, "Print Pre&view", nullptr},
        {PrintSetup, "P&rint Setup...", nullptr},
        {Exit, "E&xit", nullptr},
        {Connect, "&Connect", nullptr},
        {Disconnect, "&Disconnect", nullptr},
        {AutoStartEnable, "&Enable", nullptr},
        {AutoStartDisable, "&Disable", nullptr},
        {SaveConfig, "&Save Config", nullptr},
        {RestoreNow, "&Restore Now", nullptr},
        {QuickConnect, "&QuickConnect", nullptr},
        {ViewDefinition, "&View Definition", nullptr},
        {ShowData, "Show &Data", nullptr},
        {ShowTraffic, "Show &Traffic", nullptr},
        {FormatBinary, "&Binary", "Binary"},
        {FormatHex, "He&x", "Hex"},
        {FormatUnsigned, "Unsigned De&cimal", "Unsigned"},
        {FormatInteger, "&Integer", "Integer"},
        {FormatLongMsrf, "&Most Significant Register First", nullptr},
        {FormatLongLsrf, "&Least Significant Register First", nullptr},
        {FormatULongMsrf, "&Most Significant Register First", nullptr},
        {FormatULongLsrf, "&Least Significant Register First", nullptr},
        {FormatFloatMsrf, "&Most Significant Register First", "Float(MSRF)"},
        {FormatFloatLsrf, "&Least Significant Register First", "Float(LSRF)"},
        {FormatDoubleMsrf, "&Most Significant Register First", "Double(MSRF)"},
        {FormatDoubleLsrf, "&Least Significant Register First", "Double(LSRF)"},
        {HexAddresses, "Hex &Addresses", nullptr},
        {ForceCoils, "Force &Coils", nullptr},
        {PresetRegs, "Preset &Regs", nullptr},
        {MaskWrite, "&Mask Write", nullptr},
        {UserMsg, "&User Msg", nullptr},
        {RunScript, "Run &Script", nullptr},
        {Chart, "C&hart", "Chart the selected points"},
        {FindValue, "Find &Value...", nullptr},
        {TextCapture, "&Text Capture", nullptr},
        {CaptureOff, "Capture O&ff", nullptr},
        {ResetCounters, "&Reset Ctrs", nullptr},
        {Toolbar, "&Toolbar", nullptr},
        {StatusBar, "&Status Bar", nullptr},
        {DisplayBar, "&Display Bar", nullptr},
        {ExportTraffic, "E&xport Traffic Data", nullptr},
        {ColourBackground, "&Background", nullptr},
        {ColourForeground, "&Foreground", nullptr},
        {ColourStatus, "&Status", nullptr},
        {Font, "&Font", nullptr},
        {Cascade, "&Cascade", nullptr},
        {Tile, "&Tile", nullptr},
        {ArrangeIcons, "&Arrange Icons", nullptr},
        {HelpTopics, "&Help Topics", nullptr},
        {About, "&About Quorvel64...", nullptr},
    };
    for (const CommandText& t : texts) {
        auto* a = new QAction(QString::fromLatin1(t.text), this);
        a->setData(t.id);
        if (t.prompt) {
            a->setStatusTip(QString::fromLatin1(t.prompt));
            a->setToolTip(QString::fromLatin1(t.prompt));
        }
        connect(a, &QAction::triggered, this, [this, id = t.id] { execute(id); });
        m_actions[t.id] = a;
    }
    for (int id : {ShowData, ShowTraffic, HexAddresses, TextCapture, Toolbar, StatusBar, DisplayBar})
        action(id)->setCheckable(true);
    for (const auto& [id, format] : kFormatOfCommand)
        action(id)->setCheckable(true);
    action(New)->setShortcut(QKeySequence::New);
    action(Open)->setShortcut(QKeySequence::Open);
    action(FileSave)->setShortcut(QKeySequence::Save);
    action(EditUndo)->setShortcuts({QKeySequence::Undo, QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    action(EditCut)->setShortcuts(QKeySequence::Cut);
    action(EditCopy)->setShortcuts(QKeySequence::Copy);
    action(EditPaste)->setShortcuts(QKeySequence::Paste);
    // Nothing in a window is cut or pasted: these stand disabled (the focused entry field still takes
    // its own keys).
    action(EditCut)->setEnabled(false);
    action(EditPaste)->setEnabled(false);
    action(Print)->setShortcut(QKeySequence::Print);
    action(HelpTopics)->setShortcut(QKeySequence::HelpContents);
    // F6 / Shift+F6 move between the panes of the active window.
    const struct
    {
        int id;
        QKeyCombination key;
        const char* text;
    } panes[] = {{NextPane, QKeyCombination(Qt::Key_F6), "Next Pane"},
                 {PreviousPane, QKeyCombination(Qt::SHIFT, Qt::Key_F6), "Previous Pane"}};
    for (const auto& pane : panes) {
        auto* a = new QAction(QString::fromLatin1(pane.text), this);
        a->setData(pane.id);
        a->setShortcut(QKeySequence(pane.key));
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, [this, id = pane.id] { execute(id); });
        addAction(a);
        m_actions[pane.id] = a;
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
    file->addAction(action(Print));
    file->addAction(action(PrintPreview));
    file->addAction(action(PrintSetup));
    file->addSeparator();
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
    options->addAction(action(FormatBinary));
    options->addAction(action(FormatHex));
    options->addAction(action(FormatUnsigned));
    options->addAction(action(FormatInteger));
    const auto pair = [options, this](const char* title, int msrf, int lsrf) {
        QMenu* m = options->addMenu(QString::fromLatin1(title));
        m->addAction(action(msrf));
        m->addAction(action(lsrf));
    };
    pair("&Long Integer", FormatLongMsrf, FormatLongLsrf);
    pair("&Unsigned Long Integer", FormatULongMsrf, FormatULongLsrf);
    pair("&Floating Point", FormatFloatMsrf, FormatFloatLsrf);
    pair("&Double Float", FormatDoubleMsrf, FormatDoubleLsrf);
    setup->addAction(action(HexAddresses));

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
    rebuildWindowMenu();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(action(HelpTopics));
    help->addAction(action(About));
}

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
        connect(a, &QAction::triggered, w, [this, w] {
            if (w->isMinimized())
                w->showNormal();
            m_mdi->setActiveSubWindow(w);
        });
    }
}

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

void CMainFrame::focusOtherPane()
{
    CChildFrame* frame = activeChildFrame();
    if (!frame || !frame->dataView())
        return;
    // Two panes: either step goes to the other one.
    QWidget* bar = frame->definitionBar();
    const bool inBar = bar->isAncestorOf(QApplication::focusWidget());
    if (inBar)
        frame->dataView()->setFocus(Qt::OtherFocusReason);
    else
        frame->definitionBar()->slaveEdit()->setFocus(Qt::OtherFocusReason);
}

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
    m_mainBar->addAction(QStringLiteral("?"))->setEnabled(false);

    m_displayBar = addToolBar(QStringLiteral("Display Bar"));
    m_displayBar->setObjectName(QStringLiteral("DisplayBar"));
    const auto button = [this](int id, const char* label) {
        QAction* a = action(id);
        a->setIconText(QString::fromLatin1(label));
        m_displayBar->addAction(a);
    };
    button(FormatBinary, "Bin");
    button(FormatUnsigned, "Uns");
    button(FormatInteger, "Int");
    button(FormatHex, "Hex");
    m_displayBar->addSeparator();
    button(FormatFloatMsrf, "F-M");
    button(FormatFloatLsrf, "F-L");
    m_displayBar->addSeparator();
    button(FormatDoubleMsrf, "D-M");
    button(FormatDoubleLsrf, "D-L");
    m_displayBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Text buttons of one width, so that the bar reads as a row of equal keys.
    int width = 0;
    const QList<QAction*> actions = m_displayBar->actions();
    for (QAction* a : actions) {
        if (QWidget* w = m_displayBar->widgetForAction(a); w && !a->isSeparator())
            width = std::max(width, w->sizeHint().width());
    }
    for (QAction* a : actions) {
        if (QWidget* w = m_displayBar->widgetForAction(a); w && !a->isSeparator())
            w->setFixedWidth(width + 6);
    }
}

CChildFrame* CMainFrame::activeChildFrame() const
{
    QMdiSubWindow* w = m_mdi->activeSubWindow();
    if (!w && !m_mdi->subWindowList().isEmpty())
        w = m_mdi->subWindowList().constLast();
    return w ? qobject_cast<CChildFrame*>(w->widget()) : nullptr;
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
    connect(frame, &CChildFrame::chartRequested, this, [this, frame] {
        runChart(*frame);
        updateCommandStates();
    });
    updateCommandStates();
    return frame;
}

void CMainFrame::placeCascaded(QMdiSubWindow& window)
{
    // Each new window one title bar down and to the right of the one opened before it, back to the
    // top left when the next step would leave the area.
    const int step = std::max(20, window.height() - window.widget()->height());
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
    if (outcome != CDocumentFile::Outcome::Loaded) {
        m_prompter.fileError(QStringLiteral("File Read Error"), path, error);
        return nullptr;
    }
    CChildFrame* frame = addChildFrame(std::move(doc));
    CFrameViews views(*frame);
    record.applyTo(frame->document(), &views);
    const QFileInfo file(path);
    frame->document().setBaseTitle(file.fileName());
    // Moving the window into its place is not a change.
    frame->document().setModified(false);
    frame->setPath(file.absoluteFilePath());
    addRecentFile(file.absoluteFilePath());
    return frame;
}

void CMainFrame::execute(int id)
{
    QAction* a = action(id);
    if (a && !a->isEnabled())
        return;
    switch (id) {
    case New:
        m_host.setNextDocumentKind(CDocumentHost::ScanWindow);
        newDocument();
        break;
    case Open:
    case OpenNoDocument: {
        m_host.setNextDocumentKind(CDocumentHost::ScanWindow);
        const QString path =
            m_prompter.openFileName(QStringLiteral("Open"), QStringLiteral("All Files (*)"), QString());
        if (!path.isEmpty())
            openDocument(path);
        break;
    }
    case CustomFormCreate:
        m_host.setNextDocumentKind(CDocumentHost::CustomForm);
        newDocument();
        break;
    case CustomFormOpen: {
        m_host.setNextDocumentKind(CDocumentHost::CustomForm);
        const QString path =
            m_prompter.openFileName(QStringLiteral("Open"), QStringLiteral("All Files (*)"), QString());
        if (!path.isEmpty())
            openDocument(path);
        break;
    }
    case Connect:
        runConnect();
        break;
    case QuickConnect:
        m_connections->quickConnect();
        break;
    case Disconnect:
        runDisconnect();
        break;
    case AutoStartEnable:
        m_config->enable();
        break;
    case AutoStartDisable:
        m_config->disable();
        break;
    case SaveConfig:
        m_config->saveConfig();
        break;
    case RestoreNow:
        m_config->restoreNow();
        break;
    case ResetCounters:
        m_host.resetAllCounters();
        break;
    case PrintSetup:
        m_printer->setup(this);
        break;
    case Toolbar:
        m_mainBar->setVisible(m_mainBar->isHidden());
        break;
    case StatusBar:
        statusBar()->setVisible(statusBar()->isHidden());
        break;
    case DisplayBar:
        m_displayBar->setVisible(m_displayBar->isHidden());
        break;
    case Cascade:
        m_mdi->cascadeSubWindows();
        break;
    case Tile:
        m_mdi->tileSubWindows();
        break;
    case ArrangeIcons:
        arrangeIcons();
        break;
    case NextPane:
    case PreviousPane:
        focusOtherPane();
        break;
    case HelpTopics:
        showHelp();
        break;
    case Exit:
        close();
        break;
    case About:
        showAbout();
        break;
    default:
        if (CChildFrame* frame = activeChildFrame())
            runDocumentCommand(id, *frame);
        break;
    }
    updateCommandStates();
}

void CMainFrame::runDocumentCommand(int id, CChildFrame& frame)
{
    CQuorvel64Doc& doc = frame.document();
    const auto format = kFormatOfCommand.find(id);
    if (format != kFormatOfCommand.end()) {
        doc.setDisplayFormat(format->second);
        return;
    }
    switch (id) {
    case ViewDefinition:
        runViewDefinition(frame);
        break;
    case ShowData:
        doc.setShowTraffic(false);
        break;
    case ShowTraffic:
        doc.setShowTraffic(true);
        break;
    case HexAddresses:
        doc.toggleHexAddresses();
        break;
    case ColourBackground:
    case ColourForeground:
    case ColourStatus: {
        const CDisplayOptions& display = doc.display();
        quint32 colour = id == ColourBackground   ? display.backgroundColour
                         : id == ColourForeground ? display.foregroundColour
                                                  : display.statusColour;
        if (!m_prompter.chooseColour(colour))
            break;
        if (id == ColourBackground)
            doc.setBackgroundColour(colour);
        else if (id == ColourForeground)
            doc.setForegroundColour(colour);
        else
            doc.setStatusColour(colour);
        break;
    }
    case Font: {
        CFontRecord font = doc.display().font;
        if (m_prompter.chooseFont(font))
            doc.setDisplayFont(font);
        break;
    }
    case EditUndo:
        if (CCustomView* form = frame.formView())
            form->undo();
        break;
    case EditDelete:
        if (CCustomView* form = frame.formView())
            form->deleteItem();
        break;
    case ItemProperties:
        if (CCustomView* form = frame.formView())
            form->itemProperties();
        break;
    case Lock:
    case Unlock:
        if (CCustomView* form = frame.formView()) {
            if (id == Lock)
                form->lock();
            else
                form->unlock();
        }
        break;
    case FileSave:
    case FileSaveAs:
        if (frame.save(id == FileSaveAs))
            addRecentFile(frame.path());
        break;
    case ForceCoils:
        frame.writeCommands().forceCoils();
        break;
    case PresetRegs:
        frame.writeCommands().presetRegisters();
        break;
    case MaskWrite:
        frame.writeCommands().maskWrite();
        break;
    case UserMsg:
        frame.writeCommands().userMessage();
        break;
    case RunScript:
        if (frame.dataView() && !doc.isCustomForm())
            CScriptDialog::runScript(*frame.dataView(), m_prompter, this);
        break;
    case FindValue:
        if (frame.dataView() && !doc.isCustomForm()) {
            // Stays open beside the window, so that each result can be looked at in turn.
            auto* dialog = new CFindValueDialog(doc, *frame.dataView(), this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->show();
        }
        break;
    case FileClose:
        if (QMdiSubWindow* w = qobject_cast<QMdiSubWindow*>(frame.parentWidget()))
            w->close();
        break;
    case Print:
    case PrintPreview:
        if (CCustomView* form = frame.formView()) {
            if (id == Print)
                form->print();
            else
                form->printPreview();
        } else if (CQuorvel64View* view = frame.dataView()) {
            const int rows = view->layout().rowsPerColumn;
            if (id == Print)
                m_printer->print(doc, rows, this);
            else
                m_printer->preview(doc, rows, this);
        }
        break;
    case ExportTraffic:
        m_displayCommands->exportTraffic(doc);
        break;
    case EditCopy:
    case EditCopyAll:
        if (CQuorvel64View* view = frame.dataView()) {
            const QString text = view->clipboardText(id == EditCopyAll);
            if (!text.isEmpty())
                QGuiApplication::clipboard()->setText(text);
        }
        break;
    case Chart:
        runChart(frame);
        break;
    case TextCapture:
        if (CQuorvel64View* view = frame.dataView())
            m_displayCommands->startCapture(view->cycle());
        break;
    case CaptureOff:
        if (CQuorvel64View* view = frame.dataView())
            CDisplayCommands::stopCapture(view->cycle());
        break;
    default:
        break;
    }
}

void CMainFrame::runConnect()
{
    CConnectDlg dlg;
    m_connections->prepareConnectDialog(dlg);
    CConnectDialog dialog(
        dlg,
        [this](CConnectDlg& model) {
            CProtoDlg proto = m_connections->protocolDialogFor(model);
            CProtoDialog protoDialog(proto, this);
            if (protoDialog.exec() == QDialog::Accepted)
                m_connections->applyProtocolDialog(proto, model);
        },
        this);
    if (dialog.exec() == QDialog::Accepted)
        m_connections->connectWith(dlg);
}

void CMainFrame::runDisconnect()
{
    CDisconnectDlg dlg;
    m_connections->prepareDisconnect(dlg);
    CDisconnectDialog dialog(dlg, this);
    if (dialog.exec() == QDialog::Accepted && dlg.isSelectEnabled()) {
        const QString name = dlg.selectedName();
        m_connections->finishDisconnect(&name);
    } else {
        m_connections->finishDisconnect(nullptr);
    }
}

void CMainFrame::runViewDefinition(CChildFrame& frame)
{
    CArrayDlg dlg;
    dlg.open(frame.document(), m_list);
    CArrayDialog dialog(dlg, this);
    if (dialog.exec() == QDialog::Accepted)
        dlg.apply(frame.document());
}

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
        if (!window->isMaximized())
            window->resize(window->size() - chart->size() + QSize(720, 360));
    }
    m_mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(chart->parentWidget()));
}

void CMainFrame::showAbout()
{
    QDialog box(this);
    box.setWindowTitle(QStringLiteral("Quorvel...MODBUS DATA SCANNER"));
    auto* layout = new QGridLayout(&box);
    layout->setHorizontalSpacing(18);
    auto* icon = new QLabel;
    icon->setPixmap(AppIcon::pixmap(64));
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    // The picture: a 120 x 50 strip of the register table the icon shows.
    auto* picture = new QLabel;
    picture->setPixmap(AppIcon::pixmap(120).copy(0, 0, 120, 50));
    layout->addWidget(picture, 0, 1);
    auto* version = new QLabel(QStringLiteral("Quorvel64 - (Version 6.A00-02)"));
    layout->addWidget(version, 1, 1);
    auto* about = new QLabel(QStringLiteral("A Modbus master for serial lines, modems, modbus/TCP and Telnet "
                                            "serial servers."));
    about->setWordWrap(true);
    layout->addWidget(about, 2, 0, 1, 2);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    layout->addWidget(ok, 3, 0, 1, 2, Qt::AlignRight);
    box.setMinimumWidth(380);
    box.exec();
}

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
            m_host.setNextDocumentKind(CDocumentHost::ScanWindow);
            openDocument(path);
        });
    }
    if (files.isEmpty())
        m_recentMenu->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

QString CMainFrame::statusPaneText(int pane) const
{
    return pane >= 0 && pane < 3 ? m_panes[pane]->text() : QString();
}

void CMainFrame::updateCommandStates()
{
    const QString& caption = m_connections->connectionCaption();
    m_panes[0]->setText(caption.isEmpty() ? QStringLiteral("Quorvel64 - UNCONNECTED")
                                          : QStringLiteral("Quorvel64 - (%1)").arg(caption));
    m_panes[1]->setText(QStringLiteral("Polls: %1").arg(m_host.totalPolls()));
    m_panes[2]->setText(QStringLiteral("Resps: %1").arg(m_host.totalResponses()));

    action(QuickConnect)->setEnabled(m_connections->canQuickConnect());
    action(AutoStartEnable)->setEnabled(!m_config->autoStartEnabled());
    action(AutoStartDisable)->setEnabled(m_config->autoStartEnabled());
    action(SaveConfig)->setEnabled(m_config->canSaveConfig());
    action(Toolbar)->setChecked(!m_mainBar->isHidden());
    action(StatusBar)->setChecked(!statusBar()->isHidden());
    action(DisplayBar)->setChecked(!m_displayBar->isHidden());

    CChildFrame* frame = activeChildFrame();
    const CQuorvel64Doc* doc = frame ? &frame->document() : nullptr;
    const bool scan = doc && !doc->isCustomForm();
    // The title names the active document, as a multiple-document window does.
    const QString title =
        frame ? QStringLiteral("Quorvel64 - %1").arg(frame->windowTitle()) : QStringLiteral("Quorvel64");
    if (windowTitle() != title)
        setWindowTitle(title);
    for (const auto& [id, format] : kFormatOfCommand) {
        action(id)->setEnabled(doc && doc->isFormatEnabled(format));
        action(id)->setChecked(doc && doc->isFormatChecked(format));
    }
    for (int id : {ViewDefinition, FileClose, FileSave, FileSaveAs, ColourBackground, ColourForeground,
                   ColourStatus, Font})
        action(id)->setEnabled(doc != nullptr);
    for (int id : {ForceCoils, PresetRegs, MaskWrite, UserMsg})
        action(id)->setEnabled(scan && frame->writeCommands().canRunCommands());
    action(ShowData)->setEnabled(scan);
    action(ShowTraffic)->setEnabled(scan);
    action(HexAddresses)->setEnabled(scan);
    action(RunScript)->setEnabled(scan);
    action(Chart)->setEnabled(scan && frame->dataView() && !doc->display().showTraffic &&
                              !frame->dataView()->selection().isEmpty());
    action(FindValue)->setEnabled(scan && frame->dataView() &&
                                  !PointType::isBit(doc->definition().functionCode));
    action(ShowData)->setChecked(scan && !doc->display().showTraffic);
    action(ShowTraffic)->setChecked(scan && doc->display().showTraffic);
    action(HexAddresses)->setChecked(scan && doc->display().hexAddresses);

    const bool form = doc && doc->isCustomForm();
    action(Lock)->setEnabled(form && !doc->formLocked());
    action(Unlock)->setEnabled(form && doc->formLocked());
    CCustomView* formView = frame ? frame->formView() : nullptr;
    const bool editing = formView && formView->screen().canEdit();
    action(EditUndo)->setEnabled(editing && formView->screen().canUndo());
    action(EditDelete)->setEnabled(editing && formView->screen().currentIndex() >= 0);
    action(ItemProperties)->setEnabled(editing && formView->screen().currentIndex() >= 0);
    const bool dataView = frame && frame->dataView();
    action(Print)->setEnabled(doc && (form || !doc->display().showTraffic));
    action(PrintPreview)->setEnabled(action(Print)->isEnabled());
    action(ExportTraffic)->setEnabled(doc != nullptr);
    const bool values = scan && dataView && !doc->display().showTraffic && doc->definition().quantity > 0;
    action(EditCopy)->setEnabled(values);
    action(EditCopyAll)->setEnabled(values);
    action(TextCapture)->setEnabled(doc && CDisplayCommands::canStartCapture(*doc, dataView));
    action(TextCapture)->setChecked(doc && doc->capture().on);
    action(CaptureOff)->setEnabled(doc && CDisplayCommands::canStopCapture(*doc, dataView));
}

void CMainFrame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_idleTimer)
        updateCommandStates();
    else
        QMainWindow::timerEvent(event);
}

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
