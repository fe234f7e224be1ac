/*
 * Checks the binary records of the twelve form item kinds and of the list that holds them. For
 * each kind, a sample item with every stored field moved off its default is stored and compared,
 * for each of eight file versions, with bytes built by GoldenBytes from the layouts. The same
 * bytes are then loaded through Archive(), stored back unchanged, and cut short at every length to
 * show that loading fails. Further tests cover defaults after construction, fields that older
 * versions lack, the list's count-and-kind framing, deep copies, order operations, bad lists
 * rejected with a reason, hit testing and bitmaps that are not found.
 */
#include "items/FormItemList.h"

#include "forms/GoldenBytes.h"
#include "items/ItemDraw.h"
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
#include "link/Archive.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// ---------------------------------------------------------------------------------------------------
// A sample item of every kind with every stored field away from its default, and the bytes its record
// must have for a file version, written from the documented layouts.

CFontRecord sampleFont()
{
    // Every stored font field differs from a plain font, so a misplaced font byte shows; the
    // golden side writes it as font(-20, 700, 1, "Arial").
    CFontRecord f;
    f.height = -20;
    f.weight = 700;
    f.italic = 1;
    f.setFaceName(QStringLiteral("Arial"));
    return f;
}

// Two data words and a quantity of 2 match the two words that sampleRequestBytes gives to
// request().
void sampleRequest(CModbusMsg& m)
{
    m.slave = 7;
    m.functionCode = 3;
    m.address = 40;
    m.quantity = 2;
    m.data[0] = 0x1234;
    m.data[1] = 0xBEEF;
    m.connectionName = QStringLiteral("PLC");
}

// request() takes the version because the stored request differs between versions; the old-version
// tests show that data words and the connection name are absent before version 8.
GoldenBytes& sampleRequestBytes(GoldenBytes& b, int v)
{
    return b.request(v, 7, 3, 40, {0x1234, 0xBEEF}, "PLC");
}

// Every record starts with the bounds (10, 20, 110, 70), the selected flag 1 and the kind code;
// setCommon sets the same values on the item.
GoldenBytes common(qint32 code)
{
    GoldenBytes b;
    b.rect(10, 20, 110, 70).i32(1).i32(code);
    return b;
}

void setCommon(CMMI_Item& item)
{
    item.bounds.setCoords(10, 20, 110, 70);
    item.selected = 1;
}

// Used for register, bar, dial and text enumeration samples, since those classes are register
// items.
void setRegisterFields(CMMI_RegisterItem& r)
{
    r.useDefaultFont = 0;
    r.transparent = 0;
    r.displayFormat = 3;
    r.lowRange = -5.5f;
    r.highRange = 250.25f;
    r.textColor = 0x010203;
    r.backColor = 0x040506;
    r.logFont = sampleFont();
    r.writeEnabled = 1;
    r.decimalPlaces = 3;
    r.rawLow = -100;
    r.rawHigh = 4000;
    sampleRequest(r.request);
}

// useDefaultFont .. decimalPlaces of the register layout.
GoldenBytes& registerHead(GoldenBytes& b)
{
    // rawLow and rawHigh are left out because where they sit depends on kind and version: for
    // registers and text enumerations right after this head from version 4, for bars and dials
    // after their own fields from version 9.
    return b.i32(0)
        .i32(0)
        .i32(3)
        .f32(-5.5f)
        .f32(250.25f)
        .u32(0x010203)
        .u32(0x040506)
        .font(-20, 700, 1, "Arial")
        .i32(1)
        .i32(3);
}

void setDiscreteFields(CMMI_DiscreteItem& d)
{
    d.useDefaultFont = 0;
    d.transparent = 0;
    d.textColor = 0x010203;
    d.backColor = 0x040506;
    d.logFont = sampleFont();
    d.writeEnabled = 1;
    d.zeroText = QStringLiteral("OFF");
    d.oneText = QStringLiteral("ON");
    d.useBitmap = 1;
    sampleRequest(d.request);
}

// Stops before the state texts, because a discrete item writes them only from version 5, while a
// register bit item always writes them.
GoldenBytes& discreteHead(GoldenBytes& b)
{
    return b.i32(0).i32(0).u32(0x010203).u32(0x040506).font(-20, 700, 1, "Arial").i32(1);
}

// One entry per kind: `fill` sets the kind's own fields after setCommon, and `golden` builds the
// record that is expected for a given version.
struct KindCase
{
    qint32 code;
    const char* name;
    std::function<void(CMMI_Item&)> fill;
    std::function<QByteArray(int version)> golden;
};

// Built once; index i holds kind code i + 1, which the parameter range and the old-version tests,
// such as kindCases()[1] for Discrete, depend on.
const std::vector<KindCase>& kindCases()
{
    static const std::vector<KindCase> cases = {
        {1, "Text",
         [](CMMI_Item& i) {
             auto& t = static_cast<CMMI_TxtItem&>(i);
             t.text = QStringLiteral("Hello");
             t.useDefaultFont = 0;
             t.transparent = 0;
             t.textColor = 0x0000FF;
             t.backColor = 0x00FF00;
             t.logFont = sampleFont();
         },
         [](int) {
             GoldenBytes b = common(1);
             b.str("Hello").i32(0).i32(0).u32(0x0000FF).u32(0x00FF00).font(-20, 700, 1, "Arial");
             return b.bytes();
         }},
        {2, "Discrete", [](CMMI_Item& i) { setDiscreteFields(static_cast<CMMI_DiscreteItem&>(i)); },
         [](int v) {
             GoldenBytes b = common(2);
             discreteHead(b);
             // Before version 5 the record has no state texts or bitmap flag, and loading keeps
             // their defaults.
             if (v >= 5)
                 b.str("OFF").str("ON").i32(1);
             return sampleRequestBytes(b, v).bytes();
         }},
        {3, "Register", [](CMMI_Item& i) { setRegisterFields(static_cast<CMMI_RegisterItem&>(i)); },
         [](int v) {
             GoldenBytes b = common(3);
             registerHead(b);
             if (v >= 4)
                 b.i32(-100).i32(4000);
             return sampleRequestBytes(b, v).bytes();
         }},
        {4, "Rectangle",
         [](CMMI_Item& i) {
             auto& r = static_cast<CMMI_RectItem&>(i);
             r.transparent = 0;
             r.lineColor = 0x123456;
             r.fillColor = 0x654321;
             r.lineWidth = 5;
         },
         [](int) { return common(4).i32(0).u32(0x123456).u32(0x654321).i32(5).bytes(); }},
        {5, "Bitmap", [](CMMI_Item& i) { static_cast<CMMI_BmpItem&>(i).path = QStringLiteral("pic.bmp"); },
         [](int) { return common(5).str("pic.bmp").bytes(); }},
        {6, "Bar",
         [](CMMI_Item& i) {
             auto& r = static_cast<CMMI_BarItem&>(i);
             setRegisterFields(r);
             r.vertical = 0;
             r.lowLimit = 10.5f;
             r.highLimit = 90.5f;
             r.lineWidth = 2;
             r.showScaling = 1;
             r.showBorder = 1;
             r.borderColor = 0x112233;
         },
         [](int v) {
             GoldenBytes b = common(6);
             // A bar writes the register head, then its own fields, and only from version 9 the
             // raw range after them.
             registerHead(b).i32(0).f32(10.5f).f32(90.5f).i32(2).i32(1).i32(1).u32(0x112233);
             if (v >= 9)
                 b.i32(-100).i32(4000);
             return sampleRequestBytes(b, v).bytes();
         }},
        {7, "Trend",
         [](CMMI_Item& i) {
             auto& t = static_cast<CMMI_TrendItem&>(i);
             t.showBorder = 1;
             t.lineWidth = 3;
             t.showGrid = 1;
             t.showScaling = 1;
             t.backColor = 0x0A0B0C;
             t.borderColor = 0x0D0E0F;
             // A span of 30 over 60 points gives the sample countdowns the old-version and
             // countdown tests expect: 500 at version 10 and 30000 at version 3.
             t.timeSpan = 30;
             t.maxPoints = 60;
             t.spanInSeconds = 1;
             // Each pen gets values that depend on its index, so a pen stored in the wrong slot or
             // order shows in the bytes.
             for (int p = 0; p < CMMI_TrendItem::PenCount; ++p) {
                 auto& pen = t.pens[p];
                 pen.enabled = p % 2;
                 pen.request.slave = quint8(p + 1);
                 pen.request.functionCode = 4;
                 pen.request.address = quint16(100 + p);
                 pen.request.quantity = 1;
                 pen.request.data[0] = quint16(p);
                 pen.request.connectionName = QStringLiteral("P%1").arg(p);
                 pen.displayFormat = p;
                 pen.lowRange = float(p);
                 pen.highRange = float(100 + p);
                 pen.penColor = quint32(0x100 + p);
                 pen.lineWidth = p + 1;
                 pen.chartLow = float(-p);
                 pen.chartHigh = float(200 + p);
                 pen.rawLow = p;
                 pen.rawHigh = 1000 + p;
             }
         },
         [](int v) {
             GoldenBytes b = common(7);
             b.i32(1).i32(3).i32(1).i32(1).u32(0x0A0B0C).u32(0x0D0E0F).i32(30).i32(60);
             // spanInSeconds, and each pen's raw range, are present only from version 4.
             if (v >= 4)
                 b.i32(1);
             // The golden record writes five pen records, each with its own request laid out for
             // the version.
             for (int p = 0; p < 5; ++p) {
                 const QByteArray name = QStringLiteral("P%1").arg(p).toLatin1();
                 b.i32(p % 2).request(v, quint8(p + 1), 4, quint16(100 + p), {quint16(p)}, name.constData());
                 b.i32(p).f32(float(p)).f32(float(100 + p)).u32(quint32(0x100 + p)).i32(p + 1);
                 b.f32(float(-p)).f32(float(200 + p));
                 if (v >= 4)
                     b.i32(p).i32(1000 + p);
             }
             return b.bytes();
         }},
        {8, "Dial",
         [](CMMI_Item& i) {
             auto& d = static_cast<CMMI_DialItem&>(i);
             setRegisterFields(d);
             d.zeroAngle = 225.0f;
             d.fullScaleAngle = -45.0f;
             d.needleWidth = 6;
             d.needleLength = 40;
             d.pivotX = 5;
             d.pivotY = 7;
             d.zeroValue = 1.5f;
             d.fullScaleValue = 99.5f;
             d.clockwise = 0;
             d.needleColor = 0x445566;
             d.facePath = QStringLiteral("face.bmp");
         },
         [](int v) {
             GoldenBytes b = common(8);
             // A dial cannot reuse registerHead: its two angles sit between displayFormat and
             // lowRange, and its needle, pivot, value, direction, colour and face path follow
             // decimalPlaces.
             b.i32(0).i32(0).i32(3).f32(225.0f).f32(-45.0f).f32(-5.5f).f32(250.25f).u32(0x010203).u32(
                 0x040506);
             b.font(-20, 700, 1, "Arial").i32(1).i32(3).i32(6).i32(40).i32(5).i32(7).f32(1.5f).f32(99.5f);
             b.i32(0).u32(0x445566).str("face.bmp");
             if (v >= 9)
                 b.i32(-100).i32(4000);
             return sampleRequestBytes(b, v).bytes();
         }},
        {9, "Ellipse",
         [](CMMI_Item& i) {
             // Filled as a rectangle item, because code 9 gives a rectangle item with isEllipse
             // set; the record matches the rectangle's apart from its kind code.
             auto& r = static_cast<CMMI_RectItem&>(i);
             r.transparent = 0;
             r.lineColor = 0x123456;
             r.fillColor = 0x654321;
             r.lineWidth = 5;
         },
         [](int) { return common(9).i32(0).u32(0x123456).u32(0x654321).i32(5).bytes(); }},
        {10, "TextEnum",
         [](CMMI_Item& i) {
             auto& t = static_cast<CMMI_TextEnumItem&>(i);
             setRegisterFields(t);
             t.entries = {{1, QStringLiteral("One")}, {-2, QStringLiteral("Two")}};
         },
         [](int v) {
             GoldenBytes b = common(10);
             registerHead(b);
             if (v >= 4)
                 b.i32(-100).i32(4000);
             // An entry count of 2 and then value and text pairs; from version 4 the raw range
             // comes before them.
             b.i32(2).i32(1).str("One").i32(-2).str("Two");
             return sampleRequestBytes(b, v).bytes();
         }},
        {11, "RegisterBit",
         [](CMMI_Item& i) {
             auto& r = static_cast<CMMI_RegisterBitItem&>(i);
             setDiscreteFields(r);
             r.bitIndex = 13;
         },
         [](int v) {
             GoldenBytes b = common(11);
             // A register bit item writes the state texts and the bitmap flag whatever the
             // version, then its bit index as 16 bits.
             discreteHead(b).str("OFF").str("ON").i32(1).u16(13);
             return sampleRequestBytes(b, v).bytes();
         }},
        {12, "HotText",
         [](CMMI_Item& i) {
             auto& h = static_cast<CMMI_HotTxtItem&>(i);
             h.text = QStringLiteral("Go");
             h.useDefaultFont = 0;
             h.borderWidth = 2;
             h.textColor = 0x010203;
             h.backColor = 0x040506;
             h.borderColor = 0x778899;
             h.logFont = sampleFont();
             sampleRequest(h.request);
         },
         [](int v) {
             GoldenBytes b = common(12);
             b.str("Go").i32(0).i32(2).u32(0x010203).u32(0x040506).u32(0x778899).font(-20, 700, 1, "Arial");
             return sampleRequestBytes(b, v).bytes();
         }},
    };
    return cases;
}

// Goes through the factory, so that the class matches the kind code, then sets the common fields
// and the kind's own.
std::unique_ptr<CMMI_Item> sampleItem(const KindCase& c)
{
    auto item = CMMI_Item::create(c.code);
    setCommon(*item);
    c.fill(*item);
    return item;
}

QByteArray storeItem(const CMMI_Item& item, int version)
{
    CArchive ar;
    item.store(ar, version);
    return ar.data();
}

// ---------------------------------------------------------------------------------------------------

class ItemRecord : public ::testing::TestWithParam<std::tuple<int, int>>
{
protected:
    // The parameter pairs a kind index 0 to 11 with a file version.
    const KindCase& kindCase() const { return kindCases()[size_t(std::get<0>(GetParam()))]; }
    int version() const { return std::get<1>(GetParam()); }
};

TEST_P(ItemRecord, StoresTheDocumentedLayout)
{
    const auto item = sampleItem(kindCase());
    // Comparing hex with spaces shows the byte where a record first differs.
    EXPECT_EQ(storeItem(*item, version()).toHex(' '), kindCase().golden(version()).toHex(' '));
}

TEST_P(ItemRecord, LoadsTheDocumentedLayoutAndStoresItBackUnchanged)
{
    const QByteArray golden = kindCase().golden(version());
    auto item = CMMI_Item::create(kindCase().code);
    // Cleared first, so that the check below shows that loading sets it back to 1.
    item->needsRedraw = 0;
    CArchive ar(golden);
    item->Archive(ar, version());
    ASSERT_TRUE(ar.ok()) << ar.error().toStdString();
    // Loading must use up the whole record, no more and no less.
    EXPECT_TRUE(ar.atEnd());
    EXPECT_EQ(item->needsRedraw, 1);
    EXPECT_EQ(item->itemType, kindCase().code);
    EXPECT_EQ(storeItem(*item, version()).toHex(' '), golden.toHex(' '));
}

TEST_P(ItemRecord, EveryShortenedRecordFailsToLoad)
{
    const QByteArray golden = kindCase().golden(version());
    // Every prefix from 0 to size - 1 bytes must fail; only the full record loads.
    for (qsizetype n = 0; n < golden.size(); ++n) {
        auto item = CMMI_Item::create(kindCase().code);
        CArchive ar(golden.left(n));
        item->Archive(ar, version());
        ASSERT_FALSE(ar.ok()) << "record cut to " << n << " of " << golden.size() << " bytes loaded";
    }
}

std::string itemRecordName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    return std::string(kindCases()[size_t(std::get<0>(info.param))].name) + "_v" +
           std::to_string(std::get<1>(info.param));
}

// Twelve kinds times eight versions gives 96 cases; the versions sit on both sides of the points
// where layouts change: 4, 5, 8 and 9.
INSTANTIATE_TEST_SUITE_P(AllKindsAndVersions, ItemRecord,
                         ::testing::Combine(::testing::Range(0, 12),
                                            ::testing::Values(1, 3, 4, 5, 7, 8, 9, 10)),
                         itemRecordName);

TEST(FormItem, LoadedSampleOfEveryKindEqualsTheOriginalFieldByField)
{
    for (const KindCase& c : kindCases()) {
        const auto original = sampleItem(c);
        auto loaded = CMMI_Item::create(c.code);
        // Compared through toJson at version 10, so every field is checked by value and not just
        // by its bytes.
        CArchive ar(storeItem(*original, 10));
        loaded->Archive(ar, 10);
        ASSERT_TRUE(ar.ok()) << c.name;
        EXPECT_EQ(loaded->toJson(10), original->toJson(10)) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------------
// Defaults after construction.

TEST(FormItem, CreateMakesTheClassOfEachKindWithItsCode)
{
    for (qint32 code = 1; code <= 12; ++code) {
        const auto item = CMMI_Item::create(code);
        ASSERT_TRUE(item) << code;
        EXPECT_EQ(item->itemType, code);
        // Drawing picks the item's class by kind(): a class whose kind() is not its own code draws as
        // another kind. The stored itemType field does not change it.
        EXPECT_EQ(item->kind(), code);
        EXPECT_EQ(item->clone()->kind(), code);
        // The stored code is overwritten to show that kind() comes from the class and not from
        // this field.
        item->itemType = 99;
        EXPECT_EQ(item->kind(), code);
        EXPECT_EQ(item->needsRedraw, 1);
        EXPECT_EQ(item->selected, 0);
        EXPECT_EQ(item->bounds, QRect(QPoint(0, 0), QPoint(0, 0)));
    }
    // Code 11 makes a register bit item and 6 a bar item; codes 4 and 9 both make rectangle items,
    // told apart by isEllipse, with 9 being an ellipse item.
    EXPECT_TRUE(dynamic_cast<CMMI_RegisterBitItem*>(CMMI_Item::create(11).get()));
    EXPECT_TRUE(dynamic_cast<CMMI_BarItem*>(CMMI_Item::create(6).get()));
    EXPECT_EQ(static_cast<CMMI_RectItem*>(CMMI_Item::create(4).get())->isEllipse, 0);
    EXPECT_EQ(static_cast<CMMI_RectItem*>(CMMI_Item::create(9).get())->isEllipse, 1);
    EXPECT_TRUE(dynamic_cast<CMMI_EllipseItem*>(CMMI_Item::create(9).get()));
    // Codes outside 1 to 12 make no item.
    for (qint32 code : {0, 13, -1, 1000})
        EXPECT_FALSE(CMMI_Item::create(code)) << code;
}

TEST(FormItem, TextBearingItemsCopyTheDisplayFont)
{
    const CFontRecord font = sampleFont();
    // The codes of the kinds that show text; create(code, font) copies the font into each of them.
    for (qint32 code : {1, 2, 3, 6, 8, 10, 11, 12}) {
        const auto item = CMMI_Item::create(code, font);
        const QJsonObject json = item->toJson(10);
        EXPECT_EQ(
            json.value(QStringLiteral("logFont")).toObject().value(QStringLiteral("faceName")).toString(),
            QStringLiteral("Arial"))
            << code;
    }
}

TEST(FormItem, ValueItemsStartWithAnUnsetPoint)
{
    // Codes 2 and 11 hold a discrete request and the others a register request; all start with
    // completion code 270, and only the text enumeration (10) starts with a quantity of 1.
    for (qint32 code : {2, 3, 6, 8, 10, 11}) {
        const auto item = CMMI_Item::create(code);
        const CModbusMsg& r = code == 2 || code == 11 ? static_cast<CMMI_DiscreteItem&>(*item).request
                                                      : static_cast<CMMI_RegisterItem&>(*item).request;
        EXPECT_EQ(r.slave, 0) << code;
        EXPECT_EQ(r.functionCode, 0) << code;
        EXPECT_EQ(r.address, 0) << code;
        EXPECT_EQ(r.quantity, code == 10 ? 1 : 0) << code;
        EXPECT_EQ(r.completionCode, 270) << code;
    }
}

TEST(FormItem, ClassDefaults)
{
    const CMMI_TxtItem text;
    EXPECT_EQ(text.useDefaultFont, 1);
    EXPECT_EQ(text.transparent, 1);
    EXPECT_EQ(text.textColor, 0x000000u);
    EXPECT_EQ(text.backColor, 0xFFFFFFu);

    const CMMI_DiscreteItem discrete;
    EXPECT_EQ(discrete.zeroText, QStringLiteral("0"));
    EXPECT_EQ(discrete.oneText, QStringLiteral("1"));
    EXPECT_EQ(discrete.useBitmap, 0);
    EXPECT_EQ(discrete.writeEnabled, 0);
    EXPECT_EQ(CMMI_RegisterBitItem().bitIndex, 0);

    const CMMI_RegisterItem reg;
    EXPECT_EQ(reg.displayFormat, 0);
    EXPECT_EQ(reg.decimalPlaces, 0);
    EXPECT_EQ(reg.lowRange, 0.0f);
    EXPECT_EQ(reg.highRange, 100.0f);
    EXPECT_EQ(reg.rawLow, 0);
    EXPECT_EQ(reg.rawHigh, 65535);

    const CMMI_BarItem bar;
    EXPECT_EQ(bar.decimalPlaces, 2);
    EXPECT_EQ(bar.vertical, 1);
    EXPECT_EQ(bar.showBorder, 0);
    EXPECT_EQ(bar.lineWidth, 0);
    EXPECT_EQ(bar.borderColor, 0xFFFFFFu);

    const CMMI_DialItem dial;
    EXPECT_EQ(dial.decimalPlaces, 2);
    EXPECT_EQ(dial.zeroAngle, 180.0f);
    EXPECT_EQ(dial.fullScaleAngle, 0.0f);
    EXPECT_EQ(dial.fullScaleValue, 100.0f);
    EXPECT_EQ(dial.clockwise, 1);
    EXPECT_EQ(dial.needleWidth, 4);
    EXPECT_EQ(dial.needleColor, 0x0000FFu);

    const CMMI_RectItem rect;
    EXPECT_EQ(rect.lineWidth, 1);
    EXPECT_EQ(rect.transparent, 1);
    EXPECT_EQ(rect.fillColor, 0xFFFFFFu);

    const CMMI_TrendItem trend;
    EXPECT_EQ(trend.lineWidth, 1);
    EXPECT_EQ(trend.timeSpan, 10);
    EXPECT_EQ(trend.maxPoints, 100);
    EXPECT_EQ(trend.backColor, 0x000000u);
    for (const auto& pen : trend.pens) {
        EXPECT_EQ(pen.enabled, 0);
        EXPECT_EQ(pen.request.slave, 1);
        EXPECT_EQ(pen.request.functionCode, 3);
        EXPECT_EQ(pen.request.address, 1);
        EXPECT_EQ(pen.request.quantity, 1);
        EXPECT_EQ(pen.penColor, 0x0000FFu);
        EXPECT_EQ(pen.chartHigh, 100.0f);
        EXPECT_EQ(pen.rawHigh, 65535);
    }

    const CMMI_HotTxtItem hot;
    EXPECT_EQ(hot.borderWidth, 1);
    EXPECT_EQ(hot.borderColor, 0x000000u);
    EXPECT_EQ(hot.request.slave, 1);
    EXPECT_EQ(hot.request.functionCode, 15);
    EXPECT_EQ(hot.request.address, 1);
    EXPECT_EQ(hot.request.quantity, 1);
    EXPECT_EQ(hot.request.data[0], 0);
}

// ---------------------------------------------------------------------------------------------------
// Older versions: absent fields keep their defaults.

template <typename Item> std::unique_ptr<Item> loadRecord(qint32 code, const QByteArray& bytes, int version)
{
    auto item = CMMI_Item::create(code);
    CArchive ar(bytes);
    item->Archive(ar, version);
    EXPECT_TRUE(ar.ok()) << ar.error().toStdString();
    EXPECT_TRUE(ar.atEnd());
    return std::unique_ptr<Item>(static_cast<Item*>(item.release()));
}

TEST(FormItemOldVersions, DiscreteItemBeforeVersion5HasTheDefaultStateTextsAndNoBitmaps)
{
    // The version 4 record lacks the state texts, so they keep their defaults, while writeEnabled
    // from the head still loads as 1 and the quantity as 2.
    const auto d = loadRecord<CMMI_DiscreteItem>(2, kindCases()[1].golden(4), 4);
    EXPECT_EQ(d->zeroText, QStringLiteral("0"));
    EXPECT_EQ(d->oneText, QStringLiteral("1"));
    EXPECT_EQ(d->useBitmap, 0);
    EXPECT_EQ(d->writeEnabled, 1);
    EXPECT_EQ(d->request.quantity, 2);
    EXPECT_EQ(d->request.data[0], 0); // no data words before version 8
}

TEST(FormItemOldVersions, RegisterItemBeforeVersion4DropsDecimalsOfBinaryAndLongFormats)
{
    struct Case
    {
        qint32 format;
        qint32 decimals;
    };
    // With 3 decimal places stored, formats 0 and 8 load with 0 and formats 3 and 9 keep 3, for
    // both register and text enumeration items.
    for (const Case c : {Case{0, 0}, Case{8, 0}, Case{3, 3}, Case{9, 3}}) {
        for (qint32 code : {3, 10}) {
            GoldenBytes b = common(code);
            // A version 3 record has no raw range, so decimalPlaces is followed directly by the
            // request, or for a text enumeration by an entry count of zero and then the request.
            b.i32(0).i32(0).i32(c.format).f32(0).f32(100).u32(0).u32(0xFFFFFF).defaultFont().i32(0).i32(3);
            if (code == 10)
                b.i32(0);
            b.request(3, 1, 3, 1, {0}, "");
            const auto r = loadRecord<CMMI_RegisterItem>(code, b, 3);
            EXPECT_EQ(r->decimalPlaces, c.decimals) << "format " << c.format << " kind " << code;
            EXPECT_EQ(r->rawLow, 0);
            EXPECT_EQ(r->rawHigh, 65535);
        }
    }
}

TEST(FormItemOldVersions, RegisterItemFromVersion4KeepsItsDecimals)
{
    GoldenBytes b = common(3);
    // From version 4 the raw range (1, 2) follows the decimals, and format 8 keeps its 3 decimal
    // places.
    b.i32(0).i32(0).i32(8).f32(0).f32(100).u32(0).u32(0xFFFFFF).defaultFont().i32(0).i32(3).i32(1).i32(2);
    b.request(4, 1, 3, 1, {0}, "");
    EXPECT_EQ(loadRecord<CMMI_RegisterItem>(3, b, 4)->decimalPlaces, 3);
}

TEST(FormItemOldVersions, BarAndDialBeforeVersion9HaveTheFullRawRange)
{
    // Index 5 is the bar and 7 the dial; their version 8 records have no raw range, so it stays 0
    // to 65535, while the fields stored before it still load.
    const auto bar = loadRecord<CMMI_BarItem>(6, kindCases()[5].golden(8), 8);
    EXPECT_EQ(bar->rawLow, 0);
    EXPECT_EQ(bar->rawHigh, 65535);
    EXPECT_EQ(bar->borderColor, 0x112233u);
    const auto dial = loadRecord<CMMI_DialItem>(8, kindCases()[7].golden(8), 8);
    EXPECT_EQ(dial->rawLow, 0);
    EXPECT_EQ(dial->rawHigh, 65535);
    EXPECT_EQ(dial->facePath, QStringLiteral("face.bmp"));
}

TEST(FormItemOldVersions, TrendBeforeVersion4CountsItsSpanInMinutes)
{
    // With no spanInSeconds at version 3 the flag stays 0 and the span of 30 counts as minutes: 30
    // × 60000 ms / 60 points = 30000.
    const auto t = loadRecord<CMMI_TrendItem>(7, kindCases()[6].golden(3), 3);
    EXPECT_EQ(t->spanInSeconds, 0);
    for (const auto& pen : t->pens) {
        EXPECT_EQ(pen.rawLow, 0);
        EXPECT_EQ(pen.rawHigh, 65535);
    }
    EXPECT_EQ(t->sampleCountdown, 30 * 60000 / 60);
}

TEST(FormItemOldVersions, HotTextBeforeVersion8HasNoPresetDataWords)
{
    // At version 7 the request has no data words and no connection name, but the quantity of 2
    // still loads.
    const auto h = loadRecord<CMMI_HotTxtItem>(12, kindCases()[11].golden(7), 7);
    EXPECT_EQ(h->request.quantity, 2);
    EXPECT_EQ(h->request.data[0], 0);
    EXPECT_TRUE(h->request.connectionName.isEmpty());
}

TEST(TrendItem, LoadingRestartsTheSampleCountdown)
{
    // At version 10 spanInSeconds is 1, so the countdown restarts at 30 × 1000 ms / 60 points =
    // 500.
    auto t = loadRecord<CMMI_TrendItem>(7, kindCases()[6].golden(10), 10);
    EXPECT_EQ(t->sampleCountdown, 30 * 1000 / 60);
    t->maxPoints = 0; // never divides by zero
    // With no points, the interval is the whole span: 30000 ms.
    EXPECT_EQ(t->sampleInterval(), 30 * 1000);
}

// ---------------------------------------------------------------------------------------------------
// The item list.

CFormItemList sampleList()
{
    // One sample of each kind, in code order 1 to 12.
    CFormItemList list;
    for (const KindCase& c : kindCases())
        list.append(sampleItem(c));
    return list;
}

QByteArray storeList(const CFormItemList& list, int version = 10)
{
    CArchive ar;
    list.store(ar, version);
    return ar.data();
}

TEST(FormItemList, EmptyFormStoresACountOfZero)
{
    // A 32-bit count of zero and nothing after it.
    EXPECT_EQ(storeList(CFormItemList()).toHex(), QByteArray("00000000"));
}

TEST(FormItemList, StoresCountThenKindCodeAndRecordOfEachItem)
{
    GoldenBytes expected;
    // The count, then for each item its kind code followed by its record, which itself repeats the
    // code after the bounds and the selected flag.
    expected.i32(12);
    for (const KindCase& c : kindCases())
        expected.i32(c.code).raw(c.golden(10));
    EXPECT_EQ(storeList(sampleList()).toHex(' '), expected.bytes().toHex(' '));
}

TEST(FormItemList, LoadReplacesTheItemsAndKeepsTheirOrder)
{
    const QByteArray bytes = storeList(sampleList());
    CFormItemList list;
    // An item placed beforehand shows that load replaces the list instead of appending to it.
    list.append(CMMI_Item::create(1));
    CArchive ar(bytes);
    list.load(ar, 10);
    ASSERT_TRUE(ar.ok()) << ar.error().toStdString();
    ASSERT_EQ(list.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(list.at(i)->itemType, kindCases()[size_t(i)].code);
        EXPECT_EQ(list.at(i)->needsRedraw, 1);
    }
    EXPECT_EQ(storeList(list), bytes);
}

TEST(FormItemList, KindCodeInFrontOfTheRecordDecidesTheItemType)
{
    // A text item whose record claims to be hot text (12): it stays a text item of kind 1.
    GoldenBytes bytes;
    // Bytes 20 to 23 of a record are its own kind code, after 16 bytes of bounds and 4 of the
    // selected flag; they are overwritten with 12 while the list's code stays 1, and storing
    // writes 1 again.
    bytes.i32(1).i32(1).raw(kindCases()[0].golden(10).replace(20, 4, GoldenBytes().i32(12).bytes()));
    CFormItemList list;
    CArchive ar(bytes);
    list.load(ar, 10);
    ASSERT_TRUE(ar.ok()) << ar.error().toStdString();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0)->itemType, 1);
    EXPECT_TRUE(dynamic_cast<CMMI_TxtItem*>(list.at(0)));
    GoldenBytes expected;
    expected.i32(1).i32(1).raw(kindCases()[0].golden(10));
    EXPECT_EQ(storeList(list), expected.bytes());
}

TEST(FormItemList, CopiesAreDeep)
{
    CFormItemList a = sampleList();
    // After copying, changing b's text leaves a's text alone, and a further copy of a stores the
    // same bytes as a fresh sample.
    CFormItemList b = a;
    static_cast<CMMI_TxtItem*>(b.at(0))->text = QStringLiteral("changed");
    EXPECT_EQ(static_cast<CMMI_TxtItem*>(a.at(0))->text, QStringLiteral("Hello"));
    EXPECT_EQ(storeList(CFormItemList(a)), storeList(sampleList()));
}

TEST(FormItemList, OrderOperations)
{
    CFormItemList list;
    list.append(CMMI_Item::create(1));
    list.append(CMMI_Item::create(3));
    list.append(CMMI_Item::create(4));
    // Appends give 1, 3, 4; inserting at 0 gives 5, 1, 3, 4; moveToFront(3) gives 4, 5, 1, 3;
    // removeAt(1) then leaves 4, 1, 3.
    list.insert(0, CMMI_Item::create(5));
    list.moveToFront(3);
    std::vector<qint32> kinds;
    for (int i = 0; i < list.size(); ++i)
        kinds.push_back(list.at(i)->itemType);
    EXPECT_EQ(kinds, (std::vector<qint32>{4, 5, 1, 3}));
    list.removeAt(1);
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(1)->itemType, 1);
}

struct BadList
{
    // `reason` is a part of the text that the archive's error must contain.
    const char* name;
    QByteArray bytes;
    const char* reason;
};

TEST(FormItemList, BadListsFailWithAReasonAndLeaveNoItems)
{
    // A valid text record is reused, so each case fails on its framing or on the one field it
    // changes.
    const QByteArray validText = kindCases()[0].golden(10);
    const std::vector<BadList> cases = {
        {"two billion items", GoldenBytes().i32(2000000000).i32(1).raw(validText), "item count 2000000000"},
        {"negative count", GoldenBytes().i32(-1).i32(1).raw(validText), "item count -1"},
        {"more items than a form holds, each of them there",
         [&] {
             // All MaxItems + 1 text records are present, so the load fails on the limit and not
             // on running out of data.
             GoldenBytes b;
             b.i32(CFormItemList::MaxItems + 1);
             for (int i = 0; i <= CFormItemList::MaxItems; ++i)
                 b.i32(1).raw(validText);
             return b.bytes();
         }(),
         "more than a form holds"},
        {"second item missing", GoldenBytes().i32(2).i32(1).raw(validText), "unexpected end of data"},
        {"kind code 0", GoldenBytes().i32(1).i32(0).raw(validText), "unknown item kind code 0"},
        {"kind code 13", GoldenBytes().i32(1).i32(13).raw(validText), "unknown item kind code 13"},
        {"second item unknown", GoldenBytes().i32(2).i32(1).raw(validText).i32(99).raw(validText),
         "unknown item kind code 99"},
        {"text enumeration of two billion entries",
         GoldenBytes()
             .i32(1)
             .i32(10)
             .raw(common(10))
             .i32(0)
             .i32(0)
             .i32(0)
             .f32(0)
             .f32(100)
             .u32(0)
             .u32(0)
             .defaultFont()
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(65535)
             .i32(2000000000)
             .raw(QByteArray(64, 'x')),
         "text enumeration count 2000000000"},
        {"string longer than the file",
         GoldenBytes().i32(1).i32(5).raw(common(5)).u8(255).u16(60000).raw("ab"), "runs past the end"},
    };
    for (const BadList& c : cases) {
        CFormItemList list;
        // The list holds an item before the load, to show that a failed load leaves it empty and
        // not with stale items.
        list.append(CMMI_Item::create(1));
        CArchive ar(c.bytes);
        list.load(ar, 10);
        EXPECT_FALSE(ar.ok()) << c.name;
        EXPECT_TRUE(ar.error().contains(QLatin1String(c.reason)))
            << c.name << ": " << ar.error().toStdString();
        EXPECT_EQ(list.size(), 0) << c.name;
    }
}

TEST(FormItemList, EveryShortenedListFailsToLoad)
{
    const QByteArray bytes = storeList(sampleList());
    // Every prefix of the whole stored list, cut through counts, codes and records alike, must
    // fail and leave the list empty.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        CFormItemList list;
        CArchive ar(bytes.left(n));
        list.load(ar, 10);
        ASSERT_FALSE(ar.ok()) << "list cut to " << n << " bytes loaded";
        ASSERT_EQ(list.size(), 0);
    }
}

TEST(FormItem, HitTestIncludesTheEdges)
{
    CMMI_Item item;
    // With coordinates (10, 20) to (30, 40), both corners hit, and one pixel past either edge
    // misses.
    item.bounds.setCoords(10, 20, 30, 40);
    EXPECT_TRUE(item.HitTest({10, 20}));
    EXPECT_TRUE(item.HitTest({30, 40}));
    EXPECT_FALSE(item.HitTest({9, 20}));
    EXPECT_FALSE(item.HitTest({30, 41}));
}

TEST(FormItem, MissingBitmapLeavesTheBitmapAbsent)
{
    CMMI_BmpItem bmp;
    bmp.path = QStringLiteral("/nonexistent/picture.bmp");
    // A path that does not exist leaves the bitmap null. With useBitmap set, a discrete item's
    // zeroText is used as the path of its zero bitmap, which likewise stays absent.
    ItemDrawing::reloadResources(bmp);
    EXPECT_FALSE(bmp.bitmap);
    CMMI_DiscreteItem d;
    d.useBitmap = 1;
    d.zeroText = QStringLiteral("/nonexistent/0.bmp");
    ItemDrawing::reloadResources(d);
    EXPECT_FALSE(d.zeroBitmap);
}

} // namespace
