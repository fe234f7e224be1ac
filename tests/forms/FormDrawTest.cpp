// Form items drawn on a QImage, their hit tests, their write requests and hostile stored values.
#include "items/ItemDraw.h"
#include "items/MMI_Item.h"

#include "forms/ScriptedFormAnswers.h"
#include "items/ItemPaint.h"
#include "items/MMI_BarItem.h"
#include "items/MMI_BmpItem.h"
#include "items/MMI_DialItem.h"
#include "items/MMI_DiscreteItem.h"
#include "items/MMI_EllipseItem.h"
#include "items/MMI_HotTxtItem.h"
#include "items/MMI_RectItem.h"
#include "items/MMI_RegisterBitItem.h"
#include "items/MMI_RegisterItem.h"
#include "items/MMI_TextEnumItem.h"
#include "items/MMI_TrendItem.h"
#include "items/MMI_TxtItem.h"
#include "link/Colour.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Three distinct colours passed through Colour::toQColor, so every pixel the tests read can be
// told apart as canvas, filled part or background.
constexpr quint32 kCanvas = 0xC0C0C0;
constexpr quint32 kFill = 0x00FF00;
constexpr quint32 kBack = 0xFF0000;

// QRect built from two corner points includes both corners, so box(10, 10, 110, 110) is 101 pixels
// wide. The QRect(x, y, w, h) used with count covers exactly w by h pixels.
QRect box(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The item drawn on a grey canvas.
QImage draw(CMMI_Item& item, QSize size = QSize(300, 300))
{
    // The canvas colour is both painted first and passed to the item, so the item draws against
    // the same colour it believes lies beneath it.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Colour::toQColor(kCanvas));
    QPainter painter(&image);
    ItemDrawing::draw(item, painter, kCanvas);
    return image;
}

// An exact colour match with no tolerance, so an antialiased edge pixel never counts as either
// colour.
bool is(const QImage& image, int x, int y, quint32 bgr)
{
    return image.pixelColor(x, y) == Colour::toQColor(bgr);
}

// Walks the area's inclusive top-left to bottom-right, so QRect(10, 10, 100, 100) visits x and y
// from 10 to 109, 10000 pixels in all.
int count(const QImage& image, const QRect& area, quint32 bgr)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += is(image, x, y, bgr) ? 1 : 0;
    return n;
}

// Stands in for a reply: it sets the completion code and copies the words from data[0] on. Words
// past the end of the list keep what they held.
void answer(CModbusMsg& request, std::vector<quint16> words, qint32 code = Completion::Success)
{
    request.completionCode = code;
    for (size_t i = 0; i < words.size(); ++i)
        request.data[i] = words[i];
}

// The 10 to 110 box with limits 0 to 100 makes each unit of the raw value one pixel of fill. The
// text colour is the filled part and the back colour the empty part.
CMMI_BarItem bar(bool vertical, quint16 value)
{
    CMMI_BarItem b;
    b.vertical = vertical ? 1 : 0;
    b.bounds = box(10, 10, 110, 110);
    b.lowLimit = 0.0f;
    b.highLimit = 100.0f;
    b.textColor = kFill;
    b.backColor = kBack;
    answer(b.request, {value});
    return b;
}

TEST(FormDraw, BarFillsToTheValue)
{
    CMMI_BarItem vertical = bar(true, 25);
    QImage image = draw(vertical);
    // Top 10, bottom 110, a quarter full: filled from y = 85 to the bottom, the rest above.
    EXPECT_TRUE(is(image, 50, 84, kBack));
    // The fill reaches y = 109 but not y = 110, which stays canvas: the drawn area stops one pixel
    // short of the box's inclusive bottom.
    EXPECT_TRUE(is(image, 50, 85, kFill));
    EXPECT_TRUE(is(image, 50, 109, kFill));
    EXPECT_TRUE(is(image, 50, 10, kBack));
    EXPECT_TRUE(is(image, 50, 110, kCanvas));
    EXPECT_EQ(vertical.fillEdge(10, 10, 110, 110), 85);
    // A good answer clears needsRedraw, so the bar is not drawn again until it changes.
    EXPECT_EQ(vertical.needsRedraw, 0);

    // A value below lowLimit leaves the whole bar in the back colour, and 500 above highLimit
    // fills it completely: the fill is clamped to the box.
    CMMI_BarItem below = bar(false, 0);
    below.lowLimit = 10.0f;
    image = draw(below);
    EXPECT_EQ(count(image, QRect(10, 10, 100, 100), kBack), 100 * 100);
    CMMI_BarItem above = bar(false, 500);
    image = draw(above);
    EXPECT_EQ(count(image, QRect(10, 10, 100, 100), kFill), 100 * 100);
    // Horizontal bars fill from the left: 50 of 100 gives x = 10 to 59 filled and the back colour
    // from x = 60.
    CMMI_BarItem half = bar(false, 50);
    image = draw(half);
    EXPECT_TRUE(is(image, 59, 50, kFill));
    EXPECT_TRUE(is(image, 60, 50, kBack));
}

// A poll draws the item again on the same screen: the limits beside the bar, outside its box, look as
// they did after the first drawing instead of growing bold at their antialiased edges.
TEST(FormDraw, BarLabelsDrawnAgainStayAsTheyWere)
{
    for (const bool vertical : {true, false}) {
        CMMI_BarItem item = bar(vertical, 25);
        item.showScaling = 1;
        item.borderColor = 0x000000;
        // Both images start from the same grey fill. One gets a single drawing, the other five on
        // one painter, and the pixels must come out identical.
        QImage once(QSize(300, 300), QImage::Format_RGB32);
        once.fill(Colour::toQColor(kCanvas));
        QImage often = once;
        {
            QPainter painter(&once);
            ItemDrawing::draw(item, painter, kCanvas);
        }
        QPainter painter(&often);
        for (int k = 0; k < 5; ++k)
            ItemDrawing::draw(item, painter, kCanvas);
        painter.end();
        EXPECT_EQ(once, often) << (vertical ? "vertical" : "horizontal");
        // The labels are there at all: something darker than the canvas outside the box.
        const QRect outside = vertical ? QRect(111, 0, 189, 300) : QRect(0, 111, 300, 189);
        EXPECT_LT(count(once, outside, kCanvas), outside.width() * outside.height());
    }
}

TEST(FormDraw, BarWithoutAGoodAnswerIsAnOutline)
{
    CMMI_BarItem failed = bar(true, 25);
    failed.request.completionCode = Completion::Timeout;
    QImage image = draw(failed);
    // After a timeout only a black outline is drawn: the box edge at x = 10 is black, and the
    // inside stays canvas.
    EXPECT_TRUE(is(image, 10, 50, 0x000000));
    EXPECT_TRUE(is(image, 50, 100, kCanvas));
    // A failed answer leaves needsRedraw set.
    EXPECT_EQ(failed.needsRedraw, 1);
}

TEST(FormDraw, DialNeedleAngles)
{
    // Each case is a zero angle, a full-scale angle, the turning direction, the raw value and the
    // expected needle angle in degrees.
    struct Case
    {
        float zero;
        float full;
        bool clockwise;
        quint16 value;
        float angle;
    };
    // Clockwise lowers the angle: from 225 to 315 clockwise spans 270 degrees, so 50 of 100 gives
    // 225 − 135 = 90. Going anticlockwise from 300 to 60 reaches 420, reported as 60. The value
    // 150 is clamped to full scale.
    const std::vector<Case> cases = {
        {180, 0, true, 0, 180},  {180, 0, true, 50, 90},    {180, 0, true, 100, 0},
        {180, 0, true, 150, 0},  {225, 315, true, 50, 90},  {45, 315, false, 100, 315},
        {45, 315, false, 0, 45}, {90, 270, false, 50, 180}, {300, 60, false, 100, 60},
    };
    for (const Case& c : cases) {
        CMMI_DialItem dial;
        dial.zeroAngle = c.zero;
        dial.fullScaleAngle = c.full;
        dial.clockwise = c.clockwise ? 1 : 0;
        answer(dial.request, {c.value});
        EXPECT_FLOAT_EQ(dial.needleAngle(), c.angle) << c.zero << " " << c.full << " " << c.value;
    }
}

TEST(FormDraw, DialDrawsItsNeedleOverThePlaceholder)
{
    CMMI_DialItem dial;
    // A 0 to 200 box puts the default pivot at its centre, (100, 100).
    dial.bounds = box(0, 0, 200, 200);
    dial.needleLength = 80;
    dial.needleWidth = 3;
    answer(dial.request, {50}); // half scale: straight up
    EXPECT_EQ(dial.pivot(), QPoint(100, 100));
    // Pi taken as 3.1416 leaves sin(90°) × 80 just below 80.
    EXPECT_EQ(dial.needleTip(), QPoint(100, 21));
    const QImage image = draw(dial);
    EXPECT_TRUE(is(image, 100, 25, dial.needleColor));
    EXPECT_TRUE(is(image, 100, 95, dial.needleColor));
    // (150, 60) is off the vertical needle, so it must not take the needle colour.
    EXPECT_FALSE(is(image, 150, 60, dial.needleColor));
    // No face: an outline with a hatch, the needle on top.
    EXPECT_TRUE(is(image, 0, 150, 0x000000));
    EXPECT_GT(count(image, QRect(120, 120, 60, 60), 0x000000), 100);

    // The dial draws its last words even after a failed poll; the pivot may be set.
    dial.request.completionCode = Completion::Timeout;
    // Moving the pivot to (20, 180) and answering 100, full scale at angle 0, puts the tip 80
    // pixels to the right at (100, 180). The failed completion code does not stop the data being
    // used.
    dial.pivotX = 20;
    dial.pivotY = 180;
    answer(dial.request, {100}, Completion::Timeout);
    EXPECT_EQ(dial.pivot(), QPoint(20, 180));
    EXPECT_EQ(dial.needleTip(), QPoint(100, 180));
}

TEST(FormDraw, TrendKeepsAtMostItsPointsAndDrawsThem)
{
    CMMI_TrendItem trend;
    trend.bounds = box(0, 0, 100, 100);
    trend.maxPoints = 10;
    trend.backColor = kCanvas;
    // Only pens[0] is enabled; pens[1] serves later as proof that a disabled pen takes nothing.
    CMMI_TrendItem::Pen& pen = trend.pens[0];
    pen.enabled = 1;
    pen.request.ownerId = 3;
    pen.request.kind = RequestKind::TrendPoll;
    pen.penColor = kFill;

    CModbusMsg reply = pen.request;
    reply.connectionName = QStringLiteral("another name"); // not compared for pens
    // Twenty-five samples i × 4 into ten slots: the oldest fifteen are dropped, leaving samples 15
    // to 24, that is 60 to 96.
    for (int i = 0; i < 25; ++i) {
        answer(reply, {quint16(i * 4)});
        trend.takeSample(reply);
    }
    ASSERT_EQ(pen.samples.size(), 10);
    EXPECT_EQ(pen.samples.first(), 60.0f); // the oldest kept: sample 15
    EXPECT_EQ(pen.samples.last(), 96.0f);
    // A failed poll samples a gap; a disabled pen and another point take nothing.
    answer(reply, {77}, Completion::Timeout);
    // The failed poll adds a gap and pushes out one more old sample, so the count stays at ten.
    trend.takeSample(reply);
    EXPECT_TRUE(CMMI_TrendItem::isGap(pen.samples.last()));
    CModbusMsg other = reply;
    other.address = 99;
    trend.takeSample(other);
    EXPECT_EQ(pen.samples.size(), 10);
    EXPECT_TRUE(trend.pens[1].samples.isEmpty());

    // Values beyond the chart limits sit on the edges.
    EXPECT_EQ(CMMI_TrendItem::sampleY(150.0f, 0.0f, 100.0f, 10, 110), 10);
    EXPECT_EQ(CMMI_TrendItem::sampleY(-5.0f, 0.0f, 100.0f, 10, 110), 110);
    EXPECT_EQ(CMMI_TrendItem::sampleY(25.0f, 0.0f, 100.0f, 10, 110), 85);

    // Ten samples across 100 pixels: the trace ends at x = 80 (the last sample is a gap).
    const QImage image = draw(trend);
    // The kept values 60 to 96 lie between y = 40 and y = 4, so fill colour in the bottom rows
    // could only come from a line drawn to an unread zero.
    EXPECT_EQ(count(image, QRect(0, 90, 100, 11), kFill), 0) << "no line down to a 0.0 never read";
    EXPECT_EQ(count(image, QRect(85, 0, 15, 100), kFill), 0);
    EXPECT_GT(count(image, QRect(0, 0, 80, 100), kFill), 20);
}

TEST(FormDraw, TrendLeavesAGapForAFailedPoll)
{
    CMMI_TrendItem trend;
    trend.bounds = box(0, 0, 100, 100);
    trend.maxPoints = 10;
    trend.backColor = kCanvas;
    CMMI_TrendItem::Pen& pen = trend.pens[0];
    pen.enabled = 1;
    pen.penColor = kFill;
    // The reply starts as a copy of the pen's own request, so each one is taken as this pen's
    // sample.
    CModbusMsg reply = pen.request;
    // Samples at x = 0, 10, 20, 30, 40 of value 50 (y = 50); the one at x = 20 failed.
    const qint32 codes[] = {Completion::Success, Completion::Success, Completion::Timeout,
                            Completion::Success, Completion::Success};
    for (const qint32 code : codes) {
        answer(reply, {50}, code);
        trend.takeSample(reply);
    }
    const QImage image = draw(trend);
    EXPECT_TRUE(is(image, 5, 50, kFill));
    EXPECT_TRUE(is(image, 35, 50, kFill));
    // QRect(11, 0, 19, 100) covers x = 11 to 29. The segments either side of the gap at x = 20
    // must both be missing.
    EXPECT_EQ(count(image, QRect(11, 0, 19, 100), kFill), 0) << "no line through the failed poll";
    // Every good sample is 50 and lands on y = 50; any fill colour below it would be a line toward
    // a gap read as 0.0.
    EXPECT_EQ(count(image, QRect(0, 51, 100, 49), kFill), 0) << "nothing drawn toward 0.0";
}

TEST(FormDraw, EveryItemPaintsItsWholeBox)
{
    // The form's picture keeps what was drawn before: an item drawn over a box full of its own old
    // drawing (here a stale colour) must leave none of it.
    constexpr quint32 kStale = 0xFF00FF;
    struct Case
    {
        const char* item;
        std::function<std::unique_ptr<CMMI_Item>()> make;
    };
    // These factories return fresh items per case; the lambdas in the case list capture them by
    // reference, and the list lives only inside this test.
    const auto dial = [](quint16 value, qint32 code, bool selected) {
        auto d = std::make_unique<CMMI_DialItem>();
        d->needleLength = 40;
        d->needleWidth = 3;
        answer(d->request, {value}, code);
        d->selected = selected ? 1 : 0;
        return d;
    };
    const auto discrete = [](qint32 code) {
        auto d = std::make_unique<CMMI_DiscreteItem>();
        d->useBitmap = 1;
        d->zeroText = QStringLiteral("/no/zero.bmp");
        d->oneText = QStringLiteral("/no/one.bmp");
        // reloadResources runs with missing bitmap paths, so the discrete item has no pictures to
        // draw.
        ItemDrawing::reloadResources(*d);
        answer(d->request, {1}, code);
        return d;
    };
    const auto barOf = [](qint32 code, bool selected) {
        auto b = std::make_unique<CMMI_BarItem>(bar(true, 40));
        b->request.completionCode = code;
        b->selected = selected ? 1 : 0;
        return b;
    };
    const std::vector<Case> cases = {
        {"dial without a face", [&] { return dial(30, Completion::Success, false); }},
        {"dial after a failed poll", [&] { return dial(30, Completion::Timeout, false); }},
        {"dial selected", [&] { return dial(30, Completion::Success, true); }},
        {"discrete bitmaps missing", [&] { return discrete(Completion::Success); }},
        {"discrete bitmaps after a failed poll", [&] { return discrete(Completion::Timeout); }},
        {"bitmap missing",
         [] {
             auto b = std::make_unique<CMMI_BmpItem>();
             b->path = QStringLiteral("/no/such/picture.bmp");
             ItemDrawing::reloadResources(*b);
             return b;
         }},
        {"bar after a failed poll", [&] { return barOf(Completion::Timeout, false); }},
        {"bar selected", [&] { return barOf(Completion::Success, true); }},
        {"bar", [&] { return barOf(Completion::Success, false); }},
        {"trend selected",
         [] {
             auto t = std::make_unique<CMMI_TrendItem>();
             t->selected = 1;
             return t;
         }},
        {"trend",
         [] {
             auto t = std::make_unique<CMMI_TrendItem>();
             t->backColor = kBack;
             return t;
         }},
        {"register value",
         [] {
             auto r = std::make_unique<CMMI_RegisterItem>();
             answer(r->request, {7});
             return r;
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMMI_Item> item = c.make();
        // Every case is given the same box before drawing, whatever its factory set.
        item->bounds = box(20, 20, 120, 120);
        QImage image(QSize(200, 200), QImage::Format_RGB32);
        image.fill(Colour::toQColor(kCanvas));
        QPainter painter(&image);
        // The stale colour fills exactly the area the item paints, as computed by ItemPaint from
        // its bounds.
        const QRect inside = ItemPaint::area(ItemPaint::box(item->bounds));
        painter.fillRect(inside, Colour::toQColor(kStale));
        ItemDrawing::draw(*item, painter, kCanvas);
        painter.end();
        // The area is computed again after drawing, since drawing can move bounds: a register item
        // fits its box to its text, as RegisterBoxFollowsItsText shows.
        EXPECT_EQ(count(image, ItemPaint::area(ItemPaint::box(item->bounds)), kStale), 0) << c.item;
    }
}

TEST(FormDraw, TrendSamplesOnItsOwnSchedule)
{
    CMMI_TrendItem minutes; // 10 minutes over 100 points: one sample every 6 s
    // Loading the countdown with one full interval makes the first sample due after that interval,
    // not at once.
    minutes.sampleCountdown = minutes.sampleInterval();
    EXPECT_EQ(minutes.sampleInterval(), 6000);
    std::vector<int> due;
    // Each tick takes 1000 ms off 6000: the countdown reaches zero at ticks 6, 12 and 18, and is
    // reloaded each time it fires.
    for (int tick = 1; tick <= 20; ++tick) {
        if (minutes.countDown(1000))
            due.push_back(tick);
    }
    EXPECT_EQ(due, (std::vector<int>{6, 12, 18}));

    CMMI_TrendItem seconds;
    seconds.spanInSeconds = 1;
    seconds.maxPoints = 200; // 50 ms: due at every tick of a slower refresh
    seconds.sampleCountdown = seconds.sampleInterval();
    EXPECT_EQ(seconds.sampleInterval(), 50);
    // With a 50 ms interval every 1000 ms tick reports due once; time beyond one interval does not
    // make it due more than once per call.
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_TRUE(seconds.countDown(1000));

    struct Case
    {
        qint32 span;
        qint32 inSeconds;
        qint32 points;
        qint32 interval;
    };
    // 10 s over 100 points is 100 ms. 7 s over 3 points is 2333 ms, the fraction dropped. Zero
    // points count as one, so 10 s gives 10000 ms.
    for (const Case& c : std::vector<Case>{{10, 1, 100, 100}, {7, 1, 3, 2333}, {10, 1, 0, 10000}}) {
        CMMI_TrendItem t;
        t.timeSpan = c.span;
        t.spanInSeconds = c.inSeconds;
        t.maxPoints = c.points;
        EXPECT_EQ(t.sampleInterval(), c.interval);
    }
}

TEST(FormDraw, ValueTexts)
{
    CMMI_TextEnumItem states;
    states.entries = {{0, QStringLiteral("Off")}, {1, QStringLiteral("On")}};
    answer(states.request, {1});
    EXPECT_EQ(states.shownText(), QStringLiteral("On"));
    answer(states.request, {2});
    // A value with no entry shows "Undefined", and a failed answer shows "?" whatever its data.
    EXPECT_EQ(states.shownText(), QStringLiteral("Undefined"));
    answer(states.request, {1}, Completion::Timeout);
    EXPECT_EQ(states.shownText(), QStringLiteral("?"));
    CMMI_TextEnumItem wide;
    wide.entries = {{-1, QStringLiteral("All ones")}}; // compared as unsigned
    wide.displayFormat = FormFormat::Long;
    // The Long format reads both words as one 32-bit value, 4294967295 here.
    answer(wide.request, {0xFFFF, 0xFFFF});
    EXPECT_EQ(wide.shownText(), QStringLiteral("Undefined")); // -1 as a signed long is not 4294967295

    CMMI_DiscreteItem coil;
    coil.zeroText = QStringLiteral("OFF");
    coil.oneText = QStringLiteral("ON");
    // The value 2 shows the one text: the coil treats any non-zero word as on.
    answer(coil.request, {2});
    EXPECT_EQ(coil.shownText(), QStringLiteral("ON"));
    CMMI_RegisterBitItem bit;
    bit.bitIndex = 3;
    answer(bit.request, {0x0008});
    EXPECT_EQ(bit.CurrentState(), 1);
    // A bit index past the 16-bit word reads as 0 even when every bit is set.
    bit.bitIndex = 16;
    answer(bit.request, {0xFFFF});
    EXPECT_EQ(bit.CurrentState(), 0);

    // A new value item shows "?" until its first good answer.
    CMMI_RegisterItem fresh;
    EXPECT_EQ(fresh.request.completionCode, Completion::Uninitialized);
    EXPECT_EQ(fresh.shownText(), QStringLiteral("?"));
}

TEST(FormDraw, RegisterBoxFollowsItsText)
{
    CMMI_RegisterItem item;
    // The one-pixel box is only a start; drawing resizes it to the text.
    item.bounds = box(20, 30, 21, 31);
    item.transparent = 0;
    item.backColor = kBack;
    item.decimalPlaces = 2;
    // 1234 with two decimal places is shown as 12.34, the string whose measured size the bounds
    // must match.
    answer(item.request, {1234});
    const QImage image = draw(item);
    const QSize size = ItemPaint::textSize(QStringLiteral("12.34"), ItemPaint::stockFont());
    EXPECT_EQ(item.bounds.right(), 20 + size.width());
    EXPECT_EQ(item.bounds.bottom(), 30 + size.height());
    // The opaque text background fills the text's box.
    EXPECT_TRUE(is(image, 21, 31, kBack) || is(image, 21, 31, item.textColor));
    EXPECT_GT(count(image, QRect(20, 30, size.width(), size.height()), 0x000000), 10);
    EXPECT_EQ(item.needsRedraw, 0);
    // Selected items keep drawing, with an outline.
    item.selected = 1;
    draw(item);
    // Drawing while selected leaves needsRedraw set, unlike the unselected drawing above.
    EXPECT_EQ(item.needsRedraw, 1);
}

TEST(FormDraw, HotTextDrawsPressed)
{
    CMMI_HotTxtItem hot;
    hot.text = QStringLiteral("Go");
    hot.bounds = box(10, 10, 110, 50);
    hot.backColor = kBack;
    hot.textColor = kFill;
    hot.borderColor = 0x000000;
    // The two-pixel border makes the corner pixel (10, 10) a border pixel, while (100, 40) lies
    // inside the fill.
    hot.borderWidth = 2;
    QImage image = draw(hot);
    EXPECT_TRUE(is(image, 10, 10, 0x000000)); // border
    EXPECT_TRUE(is(image, 100, 40, kBack));   // fill
    hot.selected = 1;
    image = draw(hot);
    EXPECT_TRUE(is(image, 10, 10, kBack));  // the border takes the back colour
    EXPECT_TRUE(is(image, 100, 40, kFill)); // the colours swap
    EXPECT_EQ(hot.needsRedraw, 1);
    ItemDrawing::fitToContent(hot);
    const QSize text = ItemPaint::textSize(hot.text, ItemPaint::stockFont());
    // fitToContent sets the width to the text plus 4 pixels, measured with the stock font.
    EXPECT_EQ(hot.bounds.right(), 10 + text.width() + 4);
}

TEST(FormDraw, MissingBitmapIsAHatchedOutline)
{
    CMMI_BmpItem bmp;
    bmp.path = QStringLiteral("/no/such/picture.bmp");
    ItemDrawing::reloadResources(bmp);
    EXPECT_FALSE(bmp.bitmap);
    bmp.bounds = box(10, 10, 60, 60);
    const QImage image = draw(bmp);
    // The outline covers both edges of the 10 to 60 box, x = 10 and x = 59. The hatch inside
    // leaves more than 40 black pixels but under half the area.
    EXPECT_TRUE(is(image, 10, 30, 0x000000));
    EXPECT_TRUE(is(image, 59, 30, 0x000000));
    const int black = count(image, QRect(12, 12, 46, 46), 0x000000);
    EXPECT_GT(black, 40);
    EXPECT_LT(black, 46 * 46 / 2);

    // A directory, a device or a pipe is no bitmap.
    for (const char* path : {"/tmp", "/dev/zero"}) {
        bmp.path = QString::fromLatin1(path);
        ItemDrawing::reloadResources(bmp);
        EXPECT_FALSE(bmp.bitmap) << path;
    }

    // A coil shown by bitmaps that are missing: the placeholder too.
    CMMI_DiscreteItem coil;
    coil.useBitmap = 1;
    coil.zeroText = QStringLiteral("/no/zero.bmp");
    coil.oneText = QStringLiteral("/no/one.bmp");
    ItemDrawing::reloadResources(coil);
    coil.bounds = box(10, 10, 60, 60);
    answer(coil.request, {1});
    // A discrete item whose bitmaps failed to load draws the same hatched placeholder.
    EXPECT_GT(count(draw(coil), QRect(12, 12, 46, 46), 0x000000), 40);
}

TEST(FormDraw, BitmapStretchedOverItsBox)
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Colour::toQColor(kFill));
    // The 2 × 2 picture is written under the build directory named by QV_BINARY_DIR, so the item
    // loads a real file.
    const QString path = QStringLiteral(QV_BINARY_DIR "/tests/forms/green.bmp");
    ASSERT_TRUE(picture.save(path, "BMP"));
    CMMI_BmpItem bmp;
    bmp.path = path;
    ItemDrawing::reloadResources(bmp);
    bmp.bounds = box(10, 10, 60, 60);
    // Stretching two pixels over the box must leave no pixel of another colour anywhere in x and y
    // from 10 to 59.
    EXPECT_EQ(count(draw(bmp), QRect(10, 10, 50, 50), kFill), 50 * 50);
}

TEST(FormDraw, ShapesArePickedAtTheirEdges)
{
    CMMI_RectItem rect;
    rect.bounds = box(100, 100, 300, 200);
    // Rectangles are picked only near their edges: with the default line width the band at the
    // left edge runs from x = 97 to 102. A line width of 10 widens it inward to x = 109.
    EXPECT_FALSE(rect.HitTest(QPoint(200, 150)));
    EXPECT_TRUE(rect.HitTest(QPoint(102, 150)));
    EXPECT_FALSE(rect.HitTest(QPoint(103, 150)));
    EXPECT_TRUE(rect.HitTest(QPoint(97, 150)));
    EXPECT_FALSE(rect.HitTest(QPoint(96, 150)));
    rect.lineWidth = 10;
    EXPECT_TRUE(rect.HitTest(QPoint(109, 150)));
    EXPECT_FALSE(rect.HitTest(QPoint(110, 150)));
    // A small rectangle is picked anywhere inside.
    CMMI_EllipseItem small;
    // A 5-pixel box is picked anywhere inside it, not only at the edge.
    small.bounds = box(0, 0, 5, 5);
    EXPECT_TRUE(small.HitTest(QPoint(2, 2)));

    CMMI_BmpItem bmp;
    bmp.bounds = box(0, 0, 100, 100);
    // Bitmaps pick like shapes: near an edge only, x = 0 to 2 at the left. A box no wider than 6
    // is picked at x = 3 as well.
    EXPECT_FALSE(bmp.HitTest(QPoint(50, 50)));
    EXPECT_TRUE(bmp.HitTest(QPoint(2, 50)));
    EXPECT_FALSE(bmp.HitTest(QPoint(3, 50)));
    bmp.bounds = box(0, 0, 6, 100); // not wider than 6
    EXPECT_TRUE(bmp.HitTest(QPoint(3, 50)));

    CMMI_TxtItem text;
    text.bounds = box(0, 0, 10, 10);
    // Text boxes pick their whole inclusive box, up to (10, 10) and no further.
    EXPECT_TRUE(text.HitTest(QPoint(10, 10)));
    EXPECT_FALSE(text.HitTest(QPoint(11, 10)));
}

TEST(FormDraw, ShapesDrawTheirLineAndFill)
{
    CMMI_RectItem rect;
    rect.bounds = box(10, 10, 110, 60);
    rect.transparent = 0;
    rect.fillColor = kFill;
    rect.lineColor = kBack;
    QImage image = draw(rect);
    // x = 10 carries the line colour and the inside the fill colour. Turning on transparent leaves
    // the inside as canvas.
    EXPECT_TRUE(is(image, 10, 30, kBack));
    EXPECT_TRUE(is(image, 50, 30, kFill));
    rect.transparent = 1;
    image = draw(rect);
    EXPECT_TRUE(is(image, 50, 30, kCanvas));

    CMMI_EllipseItem ellipse;
    ellipse.bounds = box(10, 10, 110, 110);
    ellipse.transparent = 0;
    ellipse.fillColor = kFill;
    image = draw(ellipse);
    EXPECT_TRUE(is(image, 60, 60, kFill));
    // (12, 12) is inside the box but outside the curve, so it stays canvas.
    EXPECT_TRUE(is(image, 12, 12, kCanvas)); // outside the ellipse, inside its box
}

TEST(FormDraw, WriteRequestsOfTheValueItems)
{
    ScriptedPrompter scripted;
    // The answer list wraps the prompter: it feeds the values and choices set below and records
    // what was asked, offered and refused.
    ScriptedFormAnswers prompter{scripted};
    CMMI_RegisterItem reg;
    reg.request.slave = 4;
    reg.request.address = 100;
    reg.request.connectionName = QStringLiteral("PLC");
    reg.displayFormat = FormFormat::Scaled4095;
    EXPECT_EQ(reg.CreateWriteRequest(scripted), nullptr); // not write-enabled: nothing asked
    EXPECT_TRUE(prompter.asked.isEmpty());
    reg.writeEnabled = 1;
    // 150 is refused with the range message, then 50 is accepted. In Scaled4095 that is 50% of
    // 4095, 2047.5, stored as 2047.
    prompter.values = {QStringLiteral("150"), QStringLiteral("50")};
    auto write = reg.CreateWriteRequest(scripted);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(prompter.refusals, QStringList{QStringLiteral("Please enter a value between 0.00 and 100.00")});
    EXPECT_EQ(write->slave, 4);
    EXPECT_EQ(write->address, 100);
    EXPECT_EQ(write->connectionName, QStringLiteral("PLC"));
    // Function code 6, write single register, goes to the slave, address and connection of the
    // read request.
    EXPECT_EQ(write->functionCode, 6);
    EXPECT_EQ(write->data[0], 2047);
    // No answers remain, so the prompt counts as cancelled and no request is made.
    EXPECT_EQ(reg.CreateWriteRequest(scripted), nullptr); // cancelled
    // With this display format value, even a valid answer produces no request.
    reg.displayFormat = 13;
    prompter.values = {QStringLiteral("1")};
    EXPECT_EQ(reg.CreateWriteRequest(scripted), nullptr);

    CMMI_RegisterBitItem bit;
    bit.writeEnabled = 1;
    bit.bitIndex = 3;
    answer(bit.request, {0x0008});
    prompter.values = {QStringLiteral("0")};
    // Entering 0 for bit 3 of 0x0008 clears it and writes 0x0000 as a whole register.
    write = bit.CreateWriteRequest(scripted);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->functionCode, 6);
    EXPECT_EQ(write->data[0], 0x0000);
    bit.bitIndex = 15;
    answer(bit.request, {0x0001});
    prompter.values = {QStringLiteral("1")};
    // Setting bit 15 keeps the other bits of the last reading, 0x0001, giving 0x8001.
    write = bit.CreateWriteRequest(scripted);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->data[0], 0x8001);
    EXPECT_EQ(prompter.asked.last(), QStringLiteral("0")); // the current state

    CMMI_DiscreteItem coil;
    coil.writeEnabled = 1;
    coil.request.address = 9;
    prompter.values = {QStringLiteral("2"), QStringLiteral("1")};
    // After the answers 2 and 1, the request is function code 5, write single coil, one coil at
    // address 9 with data 1.
    write = coil.CreateWriteRequest(scripted);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->functionCode, 5);
    EXPECT_EQ(write->quantity, 1);
    EXPECT_EQ(write->address, 9);
    EXPECT_EQ(write->data[0], 1);

    CMMI_TextEnumItem states;
    states.writeEnabled = 1;
    states.entries = {{0, QStringLiteral("Stop")}, {70000, QStringLiteral("Run")}};
    prompter.choices = {1};
    // Choosing index 1 picks the second entry, offered in list order. Its value 70000 is cut to 16
    // bits: 70000 − 65536 = 4464.
    write = states.CreateWriteRequest(scripted);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(prompter.offered, (QStringList{QStringLiteral("Stop"), QStringLiteral("Run")}));
    EXPECT_EQ(write->functionCode, 6);
    EXPECT_EQ(write->data[0], quint16(70000));

    CMMI_HotTxtItem hot;
    hot.request.data[0] = 77;
    // Hot text asks nothing: it sends function code 15 with the data already stored in its own
    // request.
    write = hot.CreateWriteRequest(scripted);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->functionCode, 15);
    EXPECT_EQ(write->data[0], 77);

    CMMI_TxtItem text;
    // Plain text and trends have nothing to write and return no request.
    EXPECT_EQ(text.CreateWriteRequest(scripted), nullptr);
    CMMI_TrendItem trend;
    EXPECT_EQ(trend.CreateWriteRequest(scripted), nullptr);
}

// Stored values a form file may hold: every item draws, prints, fits and hit-tests without harm.
TEST(FormDraw, HostileStoredValues)
{
    constexpr qint32 big = std::numeric_limits<qint32>::max();
    constexpr qint32 small = std::numeric_limits<qint32>::min();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The boxes cover an inverted box, the full int range, a point at the maximum, negative
    // corners and a zero-size box.
    const std::vector<QRect> boxes = {box(50, 50, 10, 10), box(small, small, big, big),
                                      box(big, big, big, big), box(-5, -5, 0, 0), box(0, 0, 0, 0)};
    // The first edit leaves each item as created; the second sets each kind's extreme values.
    std::vector<std::function<void(CMMI_Item&)>> edits = {
        [](CMMI_Item&) {},
        [&](CMMI_Item& item) {
            if (auto* bar = dynamic_cast<CMMI_BarItem*>(&item)) {
                bar->lowLimit = bar->highLimit = 5.0f;
                bar->lineWidth = big;
                bar->showBorder = bar->showScaling = 1;
                bar->displayFormat = FormFormat::Float;
                // The Float format reads these two words as a NaN.
                answer(bar->request, {0x0000, 0x7FC0}); // not a number
            }
            if (auto* dial = dynamic_cast<CMMI_DialItem*>(&item)) {
                dial->zeroAngle = -720.0f;
                dial->fullScaleAngle = 9000.0f;
                dial->zeroValue = dial->fullScaleValue = 0.0f;
                dial->needleLength = big;
                dial->needleWidth = big;
                dial->pivotX = big;
                dial->pivotY = small;
            }
            if (auto* reg = dynamic_cast<CMMI_RegisterItem*>(&item)) {
                reg->decimalPlaces = big;
                reg->rawLow = small;
                reg->rawHigh = small;
                reg->lowRange = nan;
                reg->highRange = inf;
            }
            if (auto* trend = dynamic_cast<CMMI_TrendItem*>(&item)) {
                trend->maxPoints = big;
                trend->timeSpan = small;
                trend->lineWidth = big;
                trend->showGrid = trend->showScaling = trend->showBorder = 1;
                for (auto& pen : trend->pens) {
                    pen.enabled = 1;
                    pen.chartLow = pen.chartHigh = 0.0f;
                    pen.lineWidth = small;
                    pen.displayFormat = big;
                    pen.samples = {0.0f, nan, inf, -inf, 1e30f};
                }
            }
            if (auto* rect = dynamic_cast<CMMI_RectItem*>(&item))
                rect->lineWidth = big;
            if (auto* hot = dynamic_cast<CMMI_HotTxtItem*>(&item))
                hot->borderWidth = small;
            if (auto* bit = dynamic_cast<CMMI_RegisterBitItem*>(&item))
                bit->bitIndex = 65535;
        },
    };
    // Every item kind, box, edit and selection state is drawn, printed, fitted and hit-tested.
    // Only the trend checks give expectations; the rest passes if the calls return.
    for (int kind = CMMI_Item::FirstKind; kind <= CMMI_Item::LastKind; ++kind) {
        for (const QRect& bounds : boxes) {
            for (const auto& edit : edits) {
                auto item = CMMI_Item::create(kind);
                item->bounds = bounds;
                edit(*item);
                for (int selected : {0, 1}) {
                    item->selected = selected;
                    draw(*item, QSize(64, 64));
                    QImage page(64, 64, QImage::Format_RGB32);
                    QPainter painter(&page);
                    ItemDrawing::print(*item, painter, 100);
                }
                ItemDrawing::fitToContent(*item);
                item->HitTest(QPoint(0, 0));
                // The point (int max, int min) tests hit testing with huge coordinates.
                item->HitTest(QPoint(big, small));
                if (auto* trend = dynamic_cast<CMMI_TrendItem*>(item.get())) {
                    if (trend->maxPoints == big) {
                        // points() caps a huge maxPoints at MostPoints, and a negative count
                        // yields 1, as shown at the end.
                        EXPECT_EQ(trend->points(), CMMI_TrendItem::MostPoints);
                    }
                    // countDown is given the largest elapsed time three times in a row.
                    for (int i = 0; i < 3; ++i)
                        trend->countDown(big);
                }
            }
        }
    }
    CMMI_TrendItem none;
    none.maxPoints = -3;
    EXPECT_EQ(none.points(), 1);
}

} // namespace
