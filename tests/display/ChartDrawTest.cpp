// The chart drawn on images, its exports, and the chart window of a scan window.
#include "display/ChartPaint.h"

#include "app/ChildFrame.h"
#include "app/MainFrame.h"
#include "display/ChartCommands.h"
#include "display/ChartModel.h"
#include "display/ChartWindow.h"
#include "display/DataView.h"
#include "link/Colour.h"
#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// A fixed start time in milliseconds; only offsets from it matter below.
const qint64 T0 = 1'800'000'000'000;
const QSize kSize(800, 400);

// Two pens over five polls a second apart, shown from the first poll to the last: pen 0 rises by
// 10 from 10, pen 1 stays at 80; the third poll failed.
CChartModel twoPens()
{
    CChartModel model;
    CModbusMsg r;
    r.functionCode = PointType::HoldingRegister;
    r.quantity = 2;
    r.completionCode = Completion::Success;
    model.addPoints(r, {0, 1}, DisplayFormat::UnsignedDecimal, 1, false);
    // Pen 0 takes 10, 20, 30, 40, 50 at T0 to T0 + 4000; pen 1 stays 80; the poll at k = 2 is a
    // Timeout.
    for (int k = 0; k < 5; ++k) {
        r.completionCode = k == 2 ? Completion::Timeout : Completion::Success;
        r.data[0] = quint16(10 + 10 * k);
        r.data[1] = 80;
        model.takeSample(T0 + k * 1000, r, DisplayFormat::UnsignedDecimal, 1);
    }
    // Fixed 0..100 ranges make each pen's pixel row computable here without depending on the
    // automatic range.
    model.setFixedRange(0, 0, 100);
    model.setFixedRange(1, 0, 100);
    // Zooming to the first and last poll puts T0 at the plot's left edge and T0 + 4000 at its
    // right.
    model.zoomTo(T0, T0 + 4000);
    return model;
}

// Exact pixel match after converting the BGR value through Colour::toQColor.
bool isColour(const QImage& image, const QPoint& p, quint32 bgr)
{
    return image.pixelColor(p) == Colour::toQColor(bgr);
}

// Near: the trace is two pixels wide.
bool nearColour(const QImage& image, const QPoint& p, quint32 bgr)
{
    // Checks the 3 x 3 neighbourhood of p, so a two-pixel trace is found whichever side of p it
    // falls on.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (isColour(image, p + QPoint(dx, dy), bgr))
                return true;
    return false;
}

} // namespace

TEST(ChartDraw, PenPointsAtTheirPixelsForAFixedRange)
{
    const CChartModel model = twoPens();
    const QFont font = QApplication::font();
    const QImage image = ChartPaint::image(model, kSize, font, 0);
    const QRect plot = ChartPaint::layout(model, kSize, font).plot;
    ASSERT_GT(plot.width(), 300);
    ASSERT_GT(plot.height(), 200);
    const auto range = model.visibleRange();
    const quint32 colour = model.pen(0).colour;
    for (int k = 0; k < 5; ++k) {
        if (k == 2)
            continue; // the failed poll of the record is a gap for every pen
        const int x = ChartPaint::timeX(T0 + k * 1000, range, plot);
        const int y = ChartPaint::valueY(10.0 + 10 * k, {0.0, 100.0}, plot);
        // Polls fall on quarter steps of width - 1: with a 501-pixel plot, k = 1 gives left +
        // int(500 / 4.0) = left + 125.
        EXPECT_EQ(x, plot.left() + int(k * (plot.width() - 1) / 4.0)) << k;
        // Value over range times plot height, measured up from the bottom: 20 over a 300-pixel
        // height gives bottom - int(0.2 * 300) = bottom - 60.
        EXPECT_EQ(y, plot.bottom() - int((10.0 + 10 * k) / 100.0 * (plot.bottom() - plot.top()))) << k;
        EXPECT_TRUE(isColour(image, {x, y}, colour)) << "sample " << k << " at " << x << "," << y;
    }
    // Between two samples the line runs straight from one to the other.
    const int x = ChartPaint::timeX(T0 + 3500, range, plot);
    EXPECT_TRUE(nearColour(image, {x, ChartPaint::valueY(45.0, {0.0, 100.0}, plot)}, colour));
    // The time axis and the legend are drawn beside the plot, the plot's inside is background.
    EXPECT_TRUE(isColour(image, {plot.left() + 3, plot.top() + 3}, ChartPaint::Background));
}

TEST(ChartDraw, AFailedPollLeavesAGap)
{
    const CChartModel model = twoPens();
    const QFont font = QApplication::font();
    const QImage image = ChartPaint::image(model, kSize, font, 1);
    const QRect plot = ChartPaint::layout(model, kSize, font).plot;
    const auto range = model.visibleRange();
    const quint32 colour = model.pen(1).colour;
    // Pen 1 is a constant 80, so every drawn part of it lies on this one row.
    const int y = ChartPaint::valueY(80.0, {0.0, 100.0}, plot);
    const auto at = [&](qint64 t) { return QPoint(ChartPaint::timeX(t, range, plot), y); };
    // T0 + 500 and T0 + 3500 sit between two successful polls, so the line is drawn there.
    EXPECT_TRUE(isColour(image, at(T0 + 500), colour));
    EXPECT_TRUE(isColour(image, at(T0 + 3500), colour));
    // These times lie between the successful polls at T0 + 1000 and T0 + 3000, around the failed
    // one at T0 + 2000.
    for (const qint64 t : {T0 + 1300, T0 + 2000, T0 + 2700})
        EXPECT_FALSE(nearColour(image, at(t), colour)) << "no line across the failed poll at " << t - T0;
    // A gap also drops no zero: nothing of the pen at the bottom edge.
    EXPECT_FALSE(nearColour(image, {at(T0 + 2000).x(), plot.bottom() - 1}, colour));
}

TEST(ChartDraw, LiveChartEndsAtTheNewestPoll)
{
    CChartModel model = twoPens();
    // zoomBack drops the zoom set by twoPens, so the chart follows the newest poll again.
    model.zoomBack();
    // A 10 s span ending at the newest poll, T0 + 4000, shows T0 - 6000 to T0 + 4000.
    model.setSpanMs(10000);
    const QFont font = QApplication::font();
    const QImage image = ChartPaint::image(model, kSize, font, 0);
    const QRect plot = ChartPaint::layout(model, kSize, font).plot;
    EXPECT_TRUE(nearColour(image, {plot.right() - 1, ChartPaint::valueY(50.0, {0.0, 100.0}, plot)},
                           model.pen(0).colour));
    // Half the span lies before the first poll: empty.
    EXPECT_FALSE(nearColour(image,
                            {plot.left() + plot.width() / 4, ChartPaint::valueY(10.0, {0.0, 100.0}, plot)},
                            model.pen(0).colour));
}

TEST(ChartDraw, LegendReadsAtTheCursorWhileItIsInView)
{
    CChartModel model = twoPens();
    // With no cursor set, the reading is pen 0's newest value, 50 at T0 + 4000.
    EXPECT_EQ(ChartPaint::reading(model, 0), QStringLiteral("50")) << "the right edge";
    model.setCursor(T0 + 1500);
    // At T0 + 1500 the reading is the poll at T0 + 1000, where pen 0 is 20.
    EXPECT_EQ(ChartPaint::reading(model, 0), QStringLiteral("20"));
    EXPECT_EQ(ChartPaint::reading(model, 1), QStringLiteral("80"));
    model.setCursor(T0 + 2000);
    EXPECT_EQ(ChartPaint::reading(model, 1), QStringLiteral("-")) << "the failed poll";
    model.zoomTo(T0, T0 + 1000);
    // Zoomed to T0..T0 + 1000, the cursor at T0 + 2000 is out of view and the reading falls back
    // to the right edge, 20 at T0 + 1000.
    EXPECT_EQ(ChartPaint::reading(model, 0), QStringLiteral("20")) << "the cursor is out of view";
    model.setCursor(T0 - 1);
    EXPECT_EQ(ChartPaint::reading(model, 0), QStringLiteral("20"));
}

TEST(ChartExport, CsvAndPngThroughThePrompter)
{
    QTemporaryDir dir;
    const CChartModel model = twoPens();
    ScriptedPrompter prompter;

    // No file is queued in prompter.files, so the file choice is cancelled and the export gives no
    // message.
    EXPECT_FALSE(ChartCommands::exportCsv(model, prompter)) << "cancelled";
    EXPECT_TRUE(prompter.messages.isEmpty());

    const QString csv = dir.filePath(QStringLiteral("chart.csv"));
    // Queued as the answer to the next file choice.
    prompter.files.push_back(csv);
    ASSERT_TRUE(ChartCommands::exportCsv(model, prompter));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model.csv());

    const QImage picture = ChartPaint::image(model, kSize, QApplication::font(), 0);
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    prompter.files.push_back(png);
    ASSERT_TRUE(ChartCommands::exportPng(picture, prompter));
    const QImage back(png);
    EXPECT_EQ(back.size(), kSize);
    // PNG is lossless, so a pixel reads back unchanged.
    EXPECT_EQ(back.pixel(100, 100), picture.pixel(100, 100));

    // A file that cannot be made is named with the reason; nothing is left behind.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/chart.csv"));
    prompter.files.push_back(missing);
    EXPECT_FALSE(ChartCommands::exportCsv(model, prompter));
    // Exactly one caption: the two earlier exports added none.
    ASSERT_EQ(prompter.captions.size(), 1);
    EXPECT_EQ(prompter.captions.first(), QStringLiteral("FILE OPEN ERROR"));
    EXPECT_TRUE(prompter.messages.first().startsWith(missing));
    EXPECT_FALSE(QFile::exists(missing));
}

namespace {

// Points native-format user-scope QSettings at a temporary folder, so the frame's stored settings
// stay out of the real profile.
struct ProfileInTemp
{
    // dir is constructed before the constructor body runs, so its path is ready here.
    ProfileInTemp() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path()); }
    QTemporaryDir dir;
};

class ChartWindow : public ::testing::Test
{
protected:
    // Opens a new scan window of ten holding registers and answers one poll with success, so the
    // data view has lines to click.
    ChartWindow() : list(lib), host(&list), frame(list, host, prompter)
    {
        frame.show();
        frame.execute(CMainFrame::New);
        child = frame.activeChildFrame();
        doc = &child->document();
        view = child->dataView();
        doc->setPointType(PointType::HoldingRegister);
        doc->setLength(10);
        DocumentSetup::answer(*doc, Completion::Success);
        child->parentWidget()->resize(700, 500);
        // Lets the show and resize take effect before click reads the view's layout.
        QApplication::processEvents();
    }

    // A click on the line of point i (the first column).
    void click(int i, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        const CDataLayout& l = view->layout();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, keys,
                          QPoint(5, l.topOffset + i * l.lineHeight + l.lineHeight / 2));
    }

    // Declared first, so it is built before the frame and destroyed after it.
    ProfileInTemp profile;
    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    ScriptedPrompter prompter;
    CMainFrame frame;
    CChildFrame* child = nullptr;
    CQuorvel64Doc* doc = nullptr;
    CQuorvel64View* view = nullptr;
};

QStringList labels(const CChartModel& model)
{
    QStringList l;
    for (int i = 0; i < model.penCount(); ++i)
        l << model.pen(i).label;
    return l;
}

} // namespace

TEST_F(ChartWindow, SelectedPointsOpenOneChartPerScanWindow)
{
    frame.updateCommandStates();
    // The Chart command stays disabled with no selection.
    EXPECT_FALSE(frame.action(CMainFrame::Chart)->isEnabled()) << "nothing selected";
    click(0);
    // Control adds point 2 to point 0 rather than replacing it.
    click(2, Qt::ControlModifier);
    EXPECT_EQ(view->selection().points(), std::vector<int>({0, 2}));
    frame.updateCommandStates();
    ASSERT_TRUE(frame.action(CMainFrame::Chart)->isEnabled());
    frame.execute(CMainFrame::Chart);
    QPointer<CChartWindow> chart = child->chartWindow();
    ASSERT_NE(chart, nullptr);
    // The pens are labelled by register address, 40001 and 40003 for points 0 and 2.
    EXPECT_EQ(labels(chart->model()), QStringList({"40001", "40003"}));

    // Again from the data view's menu, with a run of points: the same chart takes them.
    QApplication::setActiveWindow(&frame);
    click(3);
    // Shift selects the run 3 to 5; the open chart keeps its two pens and takes three more.
    click(5, Qt::ShiftModifier);
    Q_EMIT view->chartRequested();
    EXPECT_EQ(child->chartWindow(), chart.data());
    EXPECT_EQ(labels(chart->model()), QStringList({"40001", "40003", "40004", "40005", "40006"}));
    EXPECT_TRUE(prompter.messages.isEmpty());

    // Every completed poll is a sample; a failed one a gap.
    DocumentSetup::answer(*doc, Completion::Success, [](CModbusMsg& r) { r.data[2] = 321; });
    DocumentSetup::answer(*doc, Completion::Timeout);
    const CSampleRing& samples = chart->model().pen(1).samples;
    // Only two samples: the poll answered before the chart opened is not in it.
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples.at(0).value, 321.0);
    EXPECT_TRUE(std::isnan(samples.at(1).value));

    // Closing the scan window closes its chart.
    prompter.answers.push_back(CPrompter::AnswerNo); // not saved
    ASSERT_TRUE(frame.closeChildFrame(*child));
    // The QPointer turns null once the chart window is deleted.
    EXPECT_TRUE(chart.isNull());
}

TEST_F(ChartWindow, LinesWithoutAValueAreNotCharted)
{
    doc->setDisplayFormat(DisplayFormat::FloatMsrf);
    click(1);
    frame.updateCommandStates();
    frame.execute(CMainFrame::Chart);
    EXPECT_EQ(child->chartWindow(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages.first(), QStringLiteral("The selected lines show no value to chart."));
    // A click beside every line clears the selection.
    click(0);
    EXPECT_FALSE(view->selection().isEmpty());
    // y = 2 lies above the first line.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 2));
    EXPECT_TRUE(view->selection().isEmpty());
}
