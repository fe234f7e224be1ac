// A scan window's files: the printed page, text capture with its frequency dialog, the traffic export,
// and the window's place kept in the document file.
#include "app/MainFrame.h"

#include "app/ChildFrame.h"
#include "display/DataView.h"
#include "display/DisplayCommands.h"
#include "display/PrintDlg.h"
#include "display/SaveFreqDialog.h"
#include "display/ScanPrinter.h"
#include "link/Clock.h"
#include "link/ConnectionList.h"
#include "scan/DocumentFile.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"

#include "link/Archive.h"
#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>

namespace {

// Monday 2024-05-06 07:08:09, local time taken as UTC.
class FixedClock : public CClock
{
public:
    // Returns one fixed second count, so every time read from the clock is the same in every run;
    // nothing here ever advances it.
    qint64 now() const override { return 1714979289; }
    // Derived from now(), so the millisecond and second readings always describe the same instant:
    // the second count times 1000.
    qint64 nowMs() const override { return now() * 1000; }
    // Formats times as UTC, so the page's date line and the capture lines do not shift with the
    // zone of the machine running the tests.
    QDateTime localTime(qint64 s) const override { return QDateTime::fromSecsSinceEpoch(s, Qt::UTC); }
};

// Gives back a marker text, not an empty array, when the file cannot be opened, so a missing file
// can never pass a check that expects empty content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
}

class ScanWindowFiles : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the list, host and prompter the frame receives
    // exist before it; on destruction the frame goes first and the temporary directory last.
    ScanWindowFiles() : list(lib), host(&list), frame(list, host, prompter)
    {
        // Points user-scope native settings at the temporary directory, so whatever the frame
        // reads or writes through QSettings stays inside this test's folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        // The clock must be installed before the frame or any window reads the time; the
        // destructor passes null back so the fixture's clock is no longer installed once it is
        // destroyed.
        CClock::install(&clock);
        // The frame is shown so that its child windows get real on-screen geometry, which the row
        // sizing and placement checks read back.
        frame.show();
    }
    ~ScanWindowFiles() override { CClock::install(nullptr); }

    // Opens a scan window through the New command, as a user would, and returns the child frame
    // that becomes active.
    CChildFrame* newScanWindow()
    {
        frame.execute(CMainFrame::New);
        CChildFrame* child = frame.activeChildFrame();
        // Polls are made by hand here; the scan timer stays out of the way.
        child->dataView()->cycle().stop();
        return child;
    }
    // A child frame's parent widget is the MDI sub-window holding it; resizing, minimising and
    // deleting a window go through that sub-window. qobject_cast yields null if the parent is of
    // another type.
    static QMdiSubWindow* windowOf(CChildFrame* child)
    {
        return qobject_cast<QMdiSubWindow*>(child->parentWidget());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Action states are refreshed by updateCommandStates; the comma operator runs that refresh
    // first and then yields the flag, so a check never reads a state left over from an earlier
    // command.
    bool enabled(int id) { return frame.updateCommandStates(), frame.action(id)->isEnabled(); }
    bool checked(int id) { return frame.updateCommandStates(), frame.action(id)->isChecked(); }

    // Sizes the data view so that its columns hold `rows` points.
    static void showRows(CChildFrame* child, int rows)
    {
        // Each call starts from the same window size, so the loop below begins from a known
        // layout.
        windowOf(child)->resize(700, 640);
        QApplication::processEvents();
        CQuorvel64View* view = child->dataView();
        auto* splitter = child->findChild<QSplitter*>();
        // At most six rounds, ending early once the view reports the wanted row count; each round
        // moves the splitter by the gap between the viewport's height and rows plus one and a half
        // lines. Example: line height 16 and rows 9 aim at 16*10+8 = 168; a 200-pixel viewport
        // gives delta -32, so the first pane grows by 32 and the second shrinks by 32.
        for (int i = 0; i < 6 && view->layout().rowsPerColumn != rows; ++i) {
            const int line = view->layout().lineHeight;
            const int delta = line * (rows + 1) + line / 2 - view->viewport()->height();
            QList<int> sizes = splitter->sizes();
            sizes[0] -= delta;
            sizes[1] += delta;
            splitter->setSizes(sizes);
            // The layout only recomputes rowsPerColumn after events are processed, so the next
            // round reads the new value.
            QApplication::processEvents();
        }
    }

    // The temporary directory outlives every other member, since members are destroyed in reverse
    // order.
    QTemporaryDir dir;
    FixedClock clock;
    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    ScriptedPrompter prompter;
    CMainFrame frame;
};

// --- printing

QString pdfText(const QString& pdf)
{
    // The -layout option keeps each text's horizontal place, so columns can be measured in
    // characters; "-" sends the text to standard output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A failed start, a non-zero exit or no finish within 30 s gives a marker text that the
    // assertions then print, not an empty page.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(p.errorString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(ScanWindowFiles, PrintsTwentyRegistersAfterATimeOutOnOnePage)
{
    CChildFrame* child = newScanWindow();
    CQuorvel64Doc& doc = child->document();
    CConnectionSettings s;
    s.name = QStringLiteral("PLC");
    list.add(s, 3);
    doc.setConnectionName(QStringLiteral("PLC"));
    doc.setPointType(PointType::HoldingRegister);
    doc.setStartAddress(100);
    doc.setLength(20);
    // Three polls are submitted and answered in order: a success that fills registers with 1000+i,
    // a second success, then a time-out; the page should then report 3 polls, 2 valid responses
    // and the time-out as its status.
    ASSERT_TRUE(DocumentSetup::submitPolls(doc, 3));
    DocumentSetup::answer(doc, Completion::Success, [](CModbusMsg& r) {
        for (int i = 0; i < 20; ++i)
            r.data[i] = quint16(1000 + i);
    });
    DocumentSetup::answer(doc, Completion::Success);
    DocumentSetup::answer(doc, Completion::Timeout);
    // Nine rows per column put the twenty registers into columns of 9, 9 and 2; the assertion
    // stops the test if the splitter loop could not reach that.
    showRows(child, 9);
    ASSERT_EQ(child->dataView()->layout().rowsPerColumn, 9);

    // The page in a fixed-pitch font of a package that scripts/install-deps.sh installs: the columns that
    // pdftotext reads back depend on the font's measures, which differ from one monospace font to the
    // next (Nimbus Mono puts the second column one character further than DejaVu Sans Mono).
    const int pinned = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
    ASSERT_GE(pinned, 0) << "fonts-dejavu-core is missing: run scripts/install-deps.sh";
    QFont pageFont(QFontDatabase::applicationFontFamilies(pinned).value(0), 10);
    // Checking the resolved family confirms the added font is the one in use and not a fallback,
    // since the measured columns depend on it.
    ASSERT_EQ(QFontInfo(pageFont).family(), QStringLiteral("DejaVu Sans Mono"));
    frame.scanPrinter().setPageFont(pageFont);

    const QString pdf = path("page.pdf");
    // Answers the print dialog as OK after pointing its printer at a PDF file, so the page is
    // written to disk.
    prompter.on<CPrintDlg>([&pdf](CPrintDlg& dialog) {
        QPrinter& printer = dialog.printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    ASSERT_TRUE(enabled(CMainFrame::Print));
    frame.execute(CMainFrame::Print);
    ASSERT_TRUE(QFile::exists(pdf));

    const QString text = pdfText(pdf);
    QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_TRUE(text.contains(QStringLiteral("Device Id: 1"))) << text.toStdString();
    // Index of the first line containing the needle, or -1.
    const auto lineOf = [&lines](const QString& needle) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(needle))
                return i;
        }
        return -1;
    };
    // Texts that share a line stand left to right as on the page.
    const auto inOrder = [&lines, &lineOf](const QStringList& texts) {
        const int line = lineOf(texts.first());
        if (line < 0)
            return -1;
        qsizetype at = -1;
        for (const QString& t : texts) {
            const qsizetype next = lines[line].indexOf(t, at + 1);
            if (next <= at)
                return -1;
            at = next;
        }
        return line;
    };
    const int device = inOrder({QStringLiteral("Device Id: 1"), QStringLiteral("Number of Polls: 3")});
    const int responses = lineOf(QStringLiteral("Valid Slave Responses: 2"));
    const int address = inOrder({QStringLiteral("Address: 0100"), QStringLiteral("MODBUS Point Type")});
    const int length = inOrder({QStringLiteral("Length: 20"), QStringLiteral("03: HOLDING REGISTER")});
    const int status = lineOf(QStringLiteral("** MODBUS Message TIME-OUT **"));
    // QStringList::indexOf with a regular expression needs the whole line to match, so the leading
    // ".*" absorbs the indentation and nothing may follow the year.
    const int date =
        static_cast<int>(lines.indexOf(QRegularExpression(QStringLiteral(".*Monday +06'th May +2024"))));
    EXPECT_GE(device, 0) << text.toStdString();
    // The header checks only order lines against each other (responses right under the device
    // line, length right under the address line), so extra lines elsewhere do not break them.
    EXPECT_EQ(responses, device + 1);
    EXPECT_GT(address, responses);
    EXPECT_EQ(length, address + 1);
    EXPECT_GT(status, length);
    EXPECT_GT(date, status);

    // Three columns of 9, 9 and 2 registers with the last data received, 18 characters apart.
    const auto label = [](int i) {
        return QStringLiteral("40%1: <%2>").arg(100 + i).arg(1000 + i, 5, 10, QLatin1Char('0'));
    };
    int previous = status;
    // Row r holds registers r and 9+r, plus 18+r only for rows 0 and 1; each row must sit below
    // the last, its second column exactly 18 characters after its first, with three or two values
    // on it.
    for (int row = 0; row < 9; ++row) {
        QStringList texts = {label(row), label(9 + row)};
        if (row < 2)
            texts << label(18 + row);
        const int line = inOrder(texts);
        ASSERT_GT(line, previous) << "row " << row << "\n" << text.toStdString();
        previous = line;
        const qsizetype first = lines[line].indexOf(label(row));
        EXPECT_EQ(lines[line].indexOf(label(9 + row)) - first, 18) << lines[line].toStdString();
        EXPECT_EQ(lines[line].count(QStringLiteral(": <")), row < 2 ? 3 : 2) << lines[line].toStdString();
    }
    EXPECT_LT(previous, date);
    // pdftotext ends each page with a form feed, so a count of one means one page.
    EXPECT_EQ(text.count(QLatin1Char('\f')), 1) << "one page";
}

TEST_F(ScanWindowFiles, PrintIsGreyedWhileTrafficIsShownAndACancelledDialogPrintsNothing)
{
    // With no window open, Print and Print Preview are greyed while Print Setup stays on.
    EXPECT_FALSE(enabled(CMainFrame::Print));
    EXPECT_FALSE(enabled(CMainFrame::PrintPreview));
    EXPECT_TRUE(enabled(CMainFrame::PrintSetup)) << "the printer is chosen without a window too";
    newScanWindow();
    EXPECT_TRUE(enabled(CMainFrame::Print));
    frame.execute(CMainFrame::ShowTraffic);
    EXPECT_FALSE(enabled(CMainFrame::Print));
    EXPECT_FALSE(enabled(CMainFrame::PrintPreview));
    frame.execute(CMainFrame::ShowData);
    EXPECT_TRUE(enabled(CMainFrame::PrintPreview));

    // The handler counts each showing of the print dialog and cancels it; Print and Print Setup
    // both show it, so the count reaches 2 while no file appears and no message is shown.
    int asked = 0;
    prompter.on<CPrintDlg>([&](CPrintDlg& dialog) {
        QPrinter& printer = dialog.printer();
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path("never.pdf"));
        return false;
    });
    frame.execute(CMainFrame::Print);
    frame.execute(CMainFrame::PrintSetup);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(QFile::exists(path("never.pdf")));
    EXPECT_TRUE(prompter.messages.isEmpty()) << "a cancelled job is no failure";

    // A job that cannot be written says so.
    const QString unwritable = path("no such folder/page.pdf");
    prompter.on<CPrintDlg>([&](CPrintDlg& dialog) {
        QPrinter& printer = dialog.printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(unwritable);
        return true;
    });
    frame.execute(CMainFrame::Print);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0],
              QStringLiteral("The page was not printed: %1 cannot be written.").arg(unwritable));
}

// --- text capture

TEST(SaveFreqDialog, RadiosAndTheFrequencyFollowTheModel)
{
    // For each mode, entry 3 of the list must read "30 Minutes"; the list and its label are
    // enabled only for the two periodic modes. Reject must leave the model as it was, and accept
    // then copies the dialog's current choice (Running Average, entry 4) back into it.
    for (const qint32 mode :
         {CCaptureSettings::EachScan, CCaptureSettings::SelectedScans, CCaptureSettings::RunningAverage}) {
        CSaveFreqDlg model;
        model.mode = mode;
        model.frequencyIndex = 3;
        CSaveFreqDialog dialog(model);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quorvel Data Capture Frequency"));
        EXPECT_TRUE(dialog.modeButton(mode)->isChecked()) << mode;
        EXPECT_EQ(dialog.frequencyList()->currentText(), QStringLiteral("30 Minutes"));
        const bool periodic = mode != CCaptureSettings::EachScan;
        EXPECT_EQ(dialog.frequencyList()->isEnabled(), periodic) << mode;
        EXPECT_EQ(dialog.frequencyLabel()->isEnabled(), periodic) << mode;

        dialog.modeButton(CCaptureSettings::EachScan)->click();
        EXPECT_FALSE(dialog.frequencyList()->isEnabled());
        dialog.modeButton(CCaptureSettings::RunningAverage)->click();
        EXPECT_TRUE(dialog.frequencyList()->isEnabled());
        EXPECT_TRUE(dialog.frequencyLabel()->isEnabled());
        dialog.frequencyList()->setCurrentIndex(4);
        dialog.reject();
        EXPECT_EQ(model.mode, mode) << "Cancel keeps the model";
        EXPECT_EQ(model.frequencyIndex, 3);
        dialog.accept();
        EXPECT_EQ(model.mode, CCaptureSettings::RunningAverage);
        EXPECT_EQ(model.frequencyIndex, 4);
    }
}

TEST_F(ScanWindowFiles, TextCaptureStartsWhatOkChoseAndCaptureOffEndsIt)
{
    struct Case
    {
        qint32 mode;
        int entry;
        qint64 interval;
        int linesAfterTwoScans;
    };
    // The periodic modes write their first line once a period has passed since the window was made.
    const Case cases[] = {
        {CCaptureSettings::EachScan, 0, 300, 2},
        {CCaptureSettings::SelectedScans, 2, 900, 0},
        {CCaptureSettings::RunningAverage, 4, 3600, 0},
    };
    for (const Case& c : cases) {
        CChildFrame* child = newScanWindow();
        CQuorvel64Doc& doc = child->document();
        // Cleared first, so the later check shows that starting and ending capture do not mark the
        // document as changed.
        doc.setModified(false);
        const QString file = path("capture.txt");
        // The file is filled beforehand, so finding it empty after the start proves the start
        // truncates rather than appends.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("an earlier capture\r\n");
        old.close();

        EXPECT_TRUE(enabled(CMainFrame::TextCapture));
        EXPECT_FALSE(checked(CMainFrame::TextCapture));
        EXPECT_FALSE(enabled(CMainFrame::CaptureOff));
        prompter.files = {file};
        // A real dialog is built over the model and driven by clicks, so the mapping from list
        // entry to interval is exercised, not set by hand.
        prompter.on<CSaveFreqDlg>([&c](CSaveFreqDlg& dlg) {
            CSaveFreqDialog dialog(dlg);
            dialog.modeButton(c.mode)->click();
            dialog.frequencyList()->setCurrentIndex(c.entry);
            dialog.accept();
            return true;
        });
        frame.execute(CMainFrame::TextCapture);
        EXPECT_EQ(doc.capture().on, 1);
        EXPECT_EQ(doc.capture().path, file);
        EXPECT_EQ(doc.capture().mode, c.mode);
        EXPECT_EQ(doc.capture().intervalSeconds, c.interval);
        EXPECT_EQ(readAll(file), QByteArray()) << "an existing file is replaced";
        EXPECT_FALSE(enabled(CMainFrame::TextCapture));
        EXPECT_TRUE(checked(CMainFrame::TextCapture));
        EXPECT_TRUE(enabled(CMainFrame::CaptureOff));
        EXPECT_FALSE(doc.isModified()) << "capture commands leave the document as it was";

        DocumentSetup::answer(doc, Completion::Success);
        DocumentSetup::answer(doc, Completion::Timeout);
        const QByteArray lines = readAll(file);
        EXPECT_EQ(lines.count("\r\n"), c.linesAfterTwoScans) << lines.constData();
        if (c.linesAfterTwoScans == 2) {
            EXPECT_TRUE(lines.endsWith("00001: ** MODBUS Message TIME-OUT **\r\n")) << lines.constData();
        }

        frame.execute(CMainFrame::CaptureOff);
        EXPECT_EQ(doc.capture().on, 0);
        EXPECT_TRUE(enabled(CMainFrame::TextCapture));
        EXPECT_FALSE(enabled(CMainFrame::CaptureOff));
        DocumentSetup::answer(doc, Completion::Success);
        // An answer after Capture Off must leave the file byte for byte as it was.
        EXPECT_EQ(readAll(file), lines) << "nothing is written after Capture Off";
        EXPECT_EQ(doc.capture().mode, c.mode) << "the settings stay for the next start";
        // Deleting the sub-window closes the scan window, so the next case starts with a new one
        // on the same capture file.
        delete windowOf(child);
    }
}

TEST_F(ScanWindowFiles, CancellingTheFrequencyDialogKeepsModeAndPeriodAndStillStarts)
{
    CChildFrame* child = newScanWindow();
    CQuorvel64Doc& doc = child->document();
    DocumentSetup::capture(doc, [](CCaptureSettings& c) {
        c.mode = CCaptureSettings::RunningAverage;
        c.intervalSeconds = 1800;
    });
    CSaveFreqDlg shown;
    // Copies what the dialog was shown, then changes it and cancels: capture still starts, with
    // the stored mode and 1800 seconds, and 1800 seconds shows as entry 3.
    prompter.on<CSaveFreqDlg>([&shown](CSaveFreqDlg& dlg) {
        shown = dlg;
        dlg.mode = CCaptureSettings::EachScan; // changed in the dialog, then cancelled
        return false;
    });
    prompter.files = {path("avg.txt")};
    frame.execute(CMainFrame::TextCapture);
    EXPECT_EQ(shown.mode, CCaptureSettings::RunningAverage);
    EXPECT_EQ(shown.frequencyIndex, 3);
    EXPECT_EQ(doc.capture().on, 1);
    EXPECT_EQ(doc.capture().mode, CCaptureSettings::RunningAverage);
    EXPECT_EQ(doc.capture().intervalSeconds, 1800);
    EXPECT_TRUE(QFile::exists(path("avg.txt")));
}

TEST_F(ScanWindowFiles, TextCaptureCancelledOrRefusedLeavesCaptureOff)
{
    CChildFrame* child = newScanWindow();
    CQuorvel64Doc& doc = child->document();
    int dialogs = 0;
    // Counts frequency dialogs; a cancelled file chooser must end the command before any is shown.
    prompter.on<CSaveFreqDlg>([&dialogs](CSaveFreqDlg&) { return ++dialogs, true; });

    prompter.files = {}; // the file chooser is cancelled
    frame.execute(CMainFrame::TextCapture);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(doc.capture(), CCaptureSettings{});

    // The message is the unwritable path itself, under the caption FILE OPEN ERROR, and capture
    // stays off.
    const QString unwritable = path("no/such/folder/capture.txt");
    prompter.files = {unwritable};
    frame.execute(CMainFrame::TextCapture);
    EXPECT_EQ(doc.capture().on, 0);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.last(), unwritable);
    EXPECT_EQ(prompter.captions.last(), QStringLiteral("FILE OPEN ERROR"));
    EXPECT_TRUE(enabled(CMainFrame::TextCapture));
    EXPECT_FALSE(enabled(CMainFrame::CaptureOff));
}

// --- traffic export

TEST_F(ScanWindowFiles, ExportWritesTheRingAsTheCoreWritesIt)
{
    EXPECT_FALSE(enabled(CMainFrame::ExportTraffic));
    CChildFrame* child = newScanWindow();
    CQuorvel64Doc& doc = child->document();
    // Plain entries are bytes sent and entries with 0x100 set are bytes received; the export shows
    // them as XMT and RCV lines. The second call feeds only the first 8 entries, the sent bytes,
    // again.
    std::vector<quint16> entries;
    for (const char b : QByteArray::fromHex("010300000001840a"))
        entries.push_back(quint8(b));
    for (const char b : QByteArray::fromHex("01030200837811"))
        entries.push_back(quint16(0x100 | quint8(b)));
    doc.trafficReceived(entries.data(), int(entries.size()));
    doc.trafficReceived(entries.data(), 8);
    frame.execute(CMainFrame::ShowTraffic);
    EXPECT_TRUE(enabled(CMainFrame::ExportTraffic)) << "also while traffic is shown";

    // The same byte appears as [84] in hex and [132] in unsigned decimal, each in brackets, three
    // digits wide in decimal.
    const std::pair<int, QByteArray> cases[] = {
        // Every byte as the screen shows it: the CRC's 0x84 is not cut to 7 bits.
        {DisplayFormat::Hex,
         "XMT: [01][03][00][00][00][01][84][0a]\r\nRCV: [01][03][02][00][83][78][11]\r\n"},
        {DisplayFormat::UnsignedDecimal, "XMT: [001][003][000][000][000][001][132][010]\r\n"
                                         "RCV: [001][003][002][000][131][120][017]\r\n"},
    };
    for (const auto& [format, firstExchange] : cases) {
        frame.execute(format == DisplayFormat::Hex ? CMainFrame::FormatHex : CMainFrame::FormatUnsigned);
        const QString file = path(format == DisplayFormat::Hex ? "hex.txt" : "dec.txt");
        prompter.files = {file};
        frame.execute(CMainFrame::ExportTraffic);
        const QByteArray written = readAll(file);
        // The written file must equal what the document's traffic ring produces for that format
        // and the connection's protocol, so the command adds nothing of its own.
        EXPECT_EQ(written, doc.traffic().exportText(format, doc.connectionProtocol()));
        EXPECT_TRUE(written.contains(firstExchange)) << written.constData();
    }

    prompter.files = {};
    frame.execute(CMainFrame::ExportTraffic);
    EXPECT_TRUE(prompter.messages.isEmpty()) << "a cancelled chooser writes and shows nothing";

    // A folder that does not exist makes the open fail; the message begins with the path and
    // carries the FILE OPEN ERROR caption.
    prompter.files = {path("missing/traffic.txt")};
    frame.execute(CMainFrame::ExportTraffic);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.last().startsWith(path("missing/traffic.txt")));
    EXPECT_EQ(prompter.captions.last(), QStringLiteral("FILE OPEN ERROR"));
}

// --- placement and capture in the document file

TEST_F(ScanWindowFiles, PlacementSurvivesSaveAndReopen)
{
    enum State
    {
        Normal,
        Minimised,
        Maximised
    };
    for (const State state : {Normal, Minimised, Maximised}) {
        CChildFrame* child = newScanWindow();
        QMdiSubWindow* window = windowOf(child);
        // The geometry is set before minimising or maximising, so the stored rectangle is the
        // normal one.
        window->setGeometry(30, 40, 520, 360);
        if (state == Minimised)
            window->showMinimized();
        if (state == Maximised)
            window->showMaximized();
        QApplication::processEvents();
        const QString file = path("placed.qv");
        prompter.files = {file};
        frame.execute(CMainFrame::FileSave);

        CDocumentFile record;
        ASSERT_EQ(CDocumentFile::readFile(file, record), CDocumentFile::Outcome::Loaded);
        ASSERT_TRUE(record.placement);
        EXPECT_EQ(record.placement->minimised, state == Minimised ? 1 : 0);
        EXPECT_EQ(record.placement->maximised, state == Maximised ? 1 : 0);
        // Left, top, right, bottom of the normal window, right and bottom just outside it.
        int l = 0, t = 0, r = 0, b = 0;
        // For the window at 30, 40 of 520 by 360 the stored coordinates are 30, 40, 550, 400;
        // subtracting gives the width and height back.
        record.placement->rect.getCoords(&l, &t, &r, &b);
        EXPECT_EQ(QRect(l, t, r - l, b - t), QRect(30, 40, 520, 360)) << state;
        // The saved window is deleted before reopening, so the reopened window is the only one.
        delete window;

        CChildFrame* opened = frame.openDocument(file);
        ASSERT_NE(opened, nullptr);
        QApplication::processEvents();
        QMdiSubWindow* reopened = windowOf(opened);
        EXPECT_EQ(reopened->isMinimized(), state == Minimised);
        EXPECT_EQ(reopened->isMaximized(), state == Maximised);
        EXPECT_FALSE(opened->document().isModified()) << "taking the stored place is not a change";
        // Restoring must bring back the stored normal rectangle even when the window reopened
        // minimised or maximised.
        reopened->showNormal();
        QApplication::processEvents();
        EXPECT_EQ(reopened->geometry(), QRect(30, 40, 520, 360)) << state;
        delete reopened;
    }
}

TEST_F(ScanWindowFiles, ANewWindowSavesItsRealPlaceAndAnEmptyStoredOneIsIgnored)
{
    CChildFrame* child = newScanWindow();
    const QRect created = windowOf(child)->geometry();
    ASSERT_GT(created.width(), 100);
    const QString file = path("new.qv");
    prompter.files = {file};
    frame.execute(CMainFrame::FileSave);
    CDocumentFile record;
    ASSERT_EQ(CDocumentFile::readFile(file, record), CDocumentFile::Outcome::Loaded);
    int l = 0, t = 0, r = 0, b = 0;
    record.placement->rect.getCoords(&l, &t, &r, &b);
    EXPECT_EQ(QRect(l, t, r - l, b - t), created);

    // Files with nothing in the rectangle (and with nonsense in it) open at the size a window is made with.
    for (const QRect& stored : {QRect(QPoint(0, 0), QPoint(0, 0)), QRect(QPoint(50, 50), QPoint(10, 10)),
                                QRect(QPoint(-2147483647 - 1, 0), QPoint(2147483647, 10))}) {
        record.placement->rect = stored;
        CArchive ar;
        // The record is stored again with only its rectangle changed and written over the file, so
        // the opened document differs from a saved one in that alone.
        record.store(ar);
        QFile f(path("empty.qv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ar.data());
        f.close();
        CChildFrame* opened = frame.openDocument(f.fileName());
        ASSERT_NE(opened, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(windowOf(opened)->size(), created.size());
        delete windowOf(opened);
    }
}

TEST_F(ScanWindowFiles, CaptureReopensWithTheDocumentAndAppends)
{
    CChildFrame* child = newScanWindow();
    CQuorvel64Doc& doc = child->document();
    const QString capture = path("log.txt");
    prompter.files = {capture};
    // Cancelling the frequency dialog still starts capture, so one success writes one line before
    // the document is saved with capture on.
    prompter.on<CSaveFreqDlg>([](CSaveFreqDlg&) { return false; });
    frame.execute(CMainFrame::TextCapture);
    DocumentSetup::answer(doc, Completion::Success);
    const QString file = path("capturing.qv");
    prompter.files = {file};
    frame.execute(CMainFrame::FileSave);
    // Capture is turned off after saving, so the file on disk still records it as on and reopening
    // must start it again.
    frame.execute(CMainFrame::CaptureOff);
    delete windowOf(child);
    const QByteArray first = readAll(capture);
    ASSERT_EQ(first.count("\r\n"), 1);

    CChildFrame* opened = frame.openDocument(file);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->document().capture().on, 1);
    EXPECT_EQ(opened->document().capture().path, capture);
    EXPECT_TRUE(enabled(CMainFrame::CaptureOff));
    DocumentSetup::answer(opened->document(), Completion::Success);
    const QByteArray both = readAll(capture);
    // The second line must follow the first in the same file; reopening appends, unlike the
    // explicit start, which truncates.
    EXPECT_TRUE(both.startsWith(first)) << "reopening goes on at the end of the file";
    EXPECT_EQ(both.count("\r\n"), 2);
    delete windowOf(opened);

    // A capture file that cannot be opened any more leaves capture off, without a word.
    CDocumentFile record;
    ASSERT_EQ(CDocumentFile::readFile(file, record), CDocumentFile::Outcome::Loaded);
    // The record is rewritten with a capture path in a folder that does not exist; opening it must
    // leave capture off and show no message.
    record.capturePath = path("gone/log.txt");
    CArchive ar;
    record.store(ar);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ar.data());
    f.close();
    CChildFrame* silent = frame.openDocument(file);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->document().capture().on, 0);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(QLatin1Char('|')).toStdString();
}

} // namespace
