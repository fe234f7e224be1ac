// The item property dialogs without their windows: what each shows when it opens, what its controls
// change at once, what OK refuses and what OK writes into the item.
#include "forms/BarPropDlg.h"
#include "forms/BitRegPropDlg.h"
#include "forms/BmpPropDlg.h"
#include "forms/CoilPropDlg.h"
#include "forms/DialPropDlg.h"
#include "forms/ETextDlg.h"
#include "forms/EnumPropDlg.h"
#include "forms/HotTxtPropDlg.h"
#include "forms/RawScalingDlg.h"
#include "forms/RawSignedDlg.h"
#include "forms/RectPropDlg.h"
#include "forms/RegPropDlg.h"
#include "forms/ScalingDlg.h"
#include "forms/ScriptedFormAnswers.h"
#include "forms/TrndPropDlg.h"
#include "forms/TrndSrcDlg.h"
#include "forms/TxtPropDlg.h"
#include "items/MMI_BarItem.h"
#include "items/MMI_BmpItem.h"
#include "items/MMI_DialItem.h"
#include "items/MMI_EllipseItem.h"
#include "items/MMI_HotTxtItem.h"
#include "items/MMI_RectItem.h"
#include "items/MMI_RegisterBitItem.h"
#include "items/MMI_TextEnumItem.h"
#include "items/MMI_TrendItem.h"
#include "items/MMI_TxtItem.h"
#include "link/ModbusTypes.h"

#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

using Dlg = CPropertyDlg;

// One way through a dialog: what is typed and clicked, then OK.
struct Input
{
    // Each text entry pairs a control id with the text to set; clicks lists the control ids to
    // press.
    Input(std::vector<std::pair<int, QString>> t = {}, std::vector<int> c = {})
        : texts(std::move(t)), clicks(std::move(c))
    {}

    std::vector<std::pair<int, QString>> texts;
    std::vector<int> clicks;

    // All texts are set first, in list order, and then the clicks run in order.
    void apply(Dlg& dlg) const
    {
        for (const auto& [id, text] : texts)
            dlg.setText(id, text);
        for (int id : clicks)
            dlg.click(id);
    }
};

// Dialogs run here without windows. The scripted prompter answers file, colour and font prompts.
// ScriptedFormAnswers answers nested dialogs from lists of callbacks and records their captions
// and refusals.
class PropertyDlgTest : public ::testing::Test
{
protected:
    // Runs the input and OK; returns the refusal's message, empty when OK passed.
    static QString okWith(Dlg& dlg, const Input& input)
    {
        input.apply(dlg);
        QString message;
        if (dlg.accept(message))
            return QString();
        EXPECT_FALSE(message.isEmpty());
        return message;
    }

    ScriptedPrompter prompter;
    ScriptedFormAnswers forms{prompter};
    // Two open connections: PLC at index 0 and Meter at index 1.
    CPropertyContext context{prompter, {QStringLiteral("PLC"), QStringLiteral("Meter")}};
};

// Three scaling dialogs start from the same value, 1..9 with raw 7..70. The plain one writes the
// ranges and resets the raw limits to 0..65535. The unsigned raw one takes raw ends in 0..65535,
// and the signed one in -32768..32767.
TEST_F(PropertyDlgTest, RangeDialogsCheckTheRawEndsByTheirSign)
{
    struct Case
    {
        const char* name;
        int kind; // 0 scaled, 1 raw unsigned, 2 raw signed
        Input input;
        QString refusal;
        // Only the four range fields of expected are compared below.
        CFormValue expected;
    };
    const QString unsignedRange = Dlg::integerRangeMessage(0, 65535);
    const QString signedRange = Dlg::integerRangeMessage(-32768, 32767);
    const std::vector<Case> cases = {
        {"scaled resets the raw range",
         0,
         {{{ScalingDlg::LowRangeId, "-5.5"}, {ScalingDlg::HighRangeId, "250"}}},
         {},
         {0, 0, -5.5f, 250.0f, 0, 65535}},
        {"scaled refuses a word", 0, {{{ScalingDlg::HighRangeId, "lots"}}}, Dlg::numberMessage(), {}},
        {"raw unsigned within",
         1,
         {{{CRawScalingDlg::RawLowId, "100"}, {CRawScalingDlg::RawHighId, "65535"}}},
         {},
         {0, 0, 1.0f, 9.0f, 100, 65535}},
        {"raw unsigned above", 1, {{{CRawScalingDlg::RawHighId, "65536"}}}, unsignedRange, {}},
        {"raw unsigned negative", 1, {{{CRawScalingDlg::RawLowId, "-1"}}}, unsignedRange, {}},
        {"raw signed negative",
         2,
         {{{CRawScalingDlg::RawLowId, "-32768"}, {CRawScalingDlg::RawHighId, "32767"}}},
         {},
         {0, 0, 1.0f, 9.0f, -32768, 32767}},
        {"raw signed above", 2, {{{CRawScalingDlg::RawHighId, "40000"}}}, signedRange, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFormValue value;
        value.lowRange = 1.0f;
        value.highRange = 9.0f;
        value.rawLow = 7;
        value.rawHigh = 70;
        // The copy is taken before any dialog writes, so a refused case can be checked against the
        // untouched value.
        const CFormValue before = value;
        std::unique_ptr<Dlg> dlg;
        // All three dialogs are driven through the base class. The raw high field is read only for
        // kinds 1 and 2, whose dialogs have it.
        if (c.kind == 0)
            dlg = std::make_unique<ScalingDlg>(context, value);
        else if (c.kind == 1)
            dlg = std::make_unique<CRawScalingDlg>(context, value);
        else
            dlg = std::make_unique<RawSignedDlg>(context, value);
        EXPECT_EQ(dlg->caption(), QStringLiteral("Scaling Limits"));
        EXPECT_EQ(dlg->text(ScalingDlg::LowRangeId), QStringLiteral("1"));
        if (c.kind != 0) {
            EXPECT_EQ(dlg->text(CRawScalingDlg::RawHighId), QStringLiteral("70"));
        }
        EXPECT_EQ(okWith(*dlg, c.input), c.refusal);
        // A refused OK must leave all four range fields as they were before the dialog.
        const CFormValue& want = c.refusal.isEmpty() ? c.expected : before;
        EXPECT_EQ(value.lowRange, want.lowRange);
        EXPECT_EQ(value.highRange, want.highRange);
        EXPECT_EQ(value.rawLow, want.rawLow);
        EXPECT_EQ(value.rawHigh, want.rawHigh);
    }
}

// Colour buttons write the item at once, while text, transparency and font reach it only on OK.
TEST_F(PropertyDlgTest, SimpleTextColoursActAtOnceTextOnOk)
{
    CMMI_TxtItem item;
    // A zero-size box at 10,20, so the later checks show that OK grew the box to fit 79
    // characters.
    item.bounds = QRect(QPoint(10, 20), QPoint(10, 20));
    item.text = QStringLiteral("Tank");
    {
        CTxtPropDlg dlg(context, item);
        EXPECT_EQ(dlg.caption(), QStringLiteral("Simple Text Properties"));
        EXPECT_EQ(dlg.text(Dlg::DisplayStringId), QStringLiteral("Tank"));
        EXPECT_TRUE(dlg.isChecked(Dlg::TransparentId));
        EXPECT_FALSE(dlg.isEnabled(Dlg::BackSelectId));
        // The font button starts disabled while the item uses the default font. Clicking Use
        // Default Font later enables it, and OK then stores useDefaultFont as 0.
        EXPECT_FALSE(dlg.isEnabled(Dlg::FontSelectId));
        // A colour chosen is kept even when the dialog is left with "&Delete"; typed text is not.
        prompter.colours = {0x0000FF};
        dlg.click(Dlg::ColourSelectId);
        dlg.setText(Dlg::DisplayStringId, QStringLiteral("Pump"));
    }
    EXPECT_EQ(item.textColor, 0x0000FFu);
    EXPECT_EQ(item.text, QStringLiteral("Tank"));

    CTxtPropDlg dlg(context, item);
    // 100 characters are cut to 79 by the control.
    dlg.setText(Dlg::DisplayStringId, QString(100, QLatin1Char('x')));
    EXPECT_EQ(dlg.text(Dlg::DisplayStringId).size(), 79);
    dlg.click(Dlg::TransparentId);
    EXPECT_TRUE(dlg.isEnabled(Dlg::BackSelectId));
    dlg.click(Dlg::UseDefaultFontId);
    CFontRecord font;
    font.setFaceName(QStringLiteral("Courier"));
    prompter.fonts = {font};
    dlg.click(Dlg::FontSelectId);
    QString message;
    ASSERT_TRUE(dlg.accept(message));
    EXPECT_EQ(item.text.size(), 79);
    EXPECT_EQ(item.transparent, 0);
    EXPECT_EQ(item.useDefaultFont, 0);
    EXPECT_EQ(item.logFont.faceName(), QStringLiteral("Courier"));
    // The box follows the text.
    EXPECT_GT(item.bounds.right(), 10 + 79);
    EXPECT_GT(item.bounds.bottom(), 20);
}

// Each case opens a fresh coil item on connection Meter with bounds 5,5 to 25,15, checks what the
// dialog shows first, then applies the input.
TEST_F(PropertyDlgTest, DiscreteVariable)
{
    struct Case
    {
        const char* name;
        Input input;
        QString refusal;
        std::function<void(const CMMI_DiscreteItem&)> check;
    };
    QTemporaryDir dir;
    // Two small BMP files, 4x4 and 6x6, give bitmap mode real images to load.
    const QString zero = dir.filePath(QStringLiteral("off.bmp"));
    const QString one = dir.filePath(QStringLiteral("on.bmp"));
    QImage(4, 4, QImage::Format_RGB32).save(zero, "BMP");
    QImage(6, 6, QImage::Format_RGB32).save(one, "BMP");
    const std::vector<Case> cases = {
        {"texts, point and type",
         {{{Dlg::SlaveId, "17"},
           {Dlg::PointAddressId, "100"},
           {CCoilPropDlg::ZeroStateId, "Stopped"},
           {CCoilPropDlg::OneStateId, "Running"}},
          {Dlg::WriteEnabledId}},
         {},
         [](const CMMI_DiscreteItem& i) {
             EXPECT_EQ(i.request.slave, 17);
             EXPECT_EQ(i.request.address, 100);
             EXPECT_EQ(i.request.functionCode, PointType::CoilStatus);
             EXPECT_EQ(i.request.quantity, 1);
             EXPECT_EQ(i.request.connectionName, QStringLiteral("Meter"));
             EXPECT_EQ(i.writeEnabled, 1);
             EXPECT_EQ(i.zeroText, QStringLiteral("Stopped"));
             EXPECT_EQ(i.useBitmap, 0);
             EXPECT_GT(i.bounds.right(), i.bounds.left()); // fitted to the texts
         }},
        {"slave keeps its low 8 bits, address its low 16",
         {{{Dlg::SlaveId, "258"}, {Dlg::PointAddressId, "65537"}}},
         {},
         [](const CMMI_DiscreteItem& i) {
             // 258 is 0x102, leaving 2; 65537 is 0x10001, leaving 1.
             EXPECT_EQ(i.request.slave, 2);
             EXPECT_EQ(i.request.address, 1);
         }},
        {"input status clears write enabled",
         {{}, {Dlg::InputStatusId}},
         {},
         [](const CMMI_DiscreteItem& i) {
             EXPECT_EQ(i.request.functionCode, PointType::InputStatus);
             EXPECT_EQ(i.writeEnabled, 0);
         }},
        {"bitmaps take the size entered",
         {{{CCoilPropDlg::ZeroStateId, zero},
           {CCoilPropDlg::OneStateId, one},
           {Dlg::HeightId, "30"},
           {Dlg::WidthId, "40"}},
          {CCoilPropDlg::UseBitmapId}},
         {},
         [](const CMMI_DiscreteItem& i) {
             EXPECT_EQ(i.useBitmap, 1);
             ASSERT_TRUE(i.zeroBitmap && i.oneBitmap);
             EXPECT_EQ(i.zeroBitmap->size(), QSize(4, 4));
             EXPECT_EQ(i.oneBitmap->size(), QSize(6, 6));
             // The box comes from the entered width 40 and height 30 at its top-left 5,5, not from
             // the images' sizes.
             EXPECT_EQ(i.bounds, QRect(QPoint(5, 5), QPoint(45, 35)));
         }},
        {"slave not a number", {{{Dlg::SlaveId, "one"}}}, QStringLiteral("Please enter an integer."), {}},
        {"height beyond reach",
         {{{Dlg::HeightId, "99999"}}, {CCoilPropDlg::UseBitmapId}},
         Dlg::integerRangeMessage(0, 32767),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMMI_DiscreteItem item;
        item.bounds = QRect(QPoint(5, 5), QPoint(25, 15));
        item.request.connectionName = QStringLiteral("Meter");
        item.request.functionCode = PointType::CoilStatus;
        item.writeEnabled = 0;
        const CMMI_DiscreteItem before = item;
        CCoilPropDlg dlg(context, item);
        // Index 1, because Meter is second in the context's connections.
        EXPECT_EQ(dlg.current(Dlg::ConnectionId), 1);
        EXPECT_TRUE(dlg.isChecked(Dlg::CoilStatusId));
        EXPECT_TRUE(dlg.isEnabled(Dlg::WriteEnabledId));
        EXPECT_FALSE(dlg.isEnabled(CCoilPropDlg::BrowseZeroId));
        // The height shown is the box height, 15 - 5.
        EXPECT_EQ(dlg.text(Dlg::HeightId), QStringLiteral("10"));
        EXPECT_EQ(okWith(dlg, c.input), c.refusal);
        if (c.check)
            c.check(item);
        else
            EXPECT_EQ(item.request.slave, before.request.slave);
    }
}

// Bitmap mode enables the file and size controls and disables the colour, transparency and font
// ones. Clicking the mode also writes useBitmap to the item at once.
TEST_F(PropertyDlgTest, DiscreteVariableBitmapModeSwitchesTheControls)
{
    CMMI_DiscreteItem item;
    CCoilPropDlg dlg(context, item);
    dlg.click(CCoilPropDlg::UseBitmapId);
    EXPECT_EQ(item.useBitmap, 1); // at once
    for (int id : {int(CCoilPropDlg::BrowseZeroId), int(CCoilPropDlg::BrowseOneId), int(Dlg::HeightId),
                   int(Dlg::WidthId)})
        EXPECT_TRUE(dlg.isEnabled(id)) << id;
    for (int id : {Dlg::ColourSelectId, Dlg::BackSelectId, Dlg::TransparentId, Dlg::UseDefaultFontId,
                   Dlg::FontSelectId})
        EXPECT_FALSE(dlg.isEnabled(id)) << id;
    prompter.files = {QStringLiteral("/tmp/one.bmp")};
    // Browse fills the state field with the path the prompter returns.
    dlg.click(CCoilPropDlg::BrowseOneId);
    EXPECT_EQ(dlg.text(CCoilPropDlg::OneStateId), QStringLiteral("/tmp/one.bmp"));
    // A connection that is not open stays the item's.
    CMMI_DiscreteItem offline;
    offline.request.connectionName = QStringLiteral("Gone");
    // The missing name is appended after the open connections and selected. An item with no name
    // gets index 0.
    CCoilPropDlg second(context, offline);
    EXPECT_EQ(second.control(Dlg::ConnectionId).items,
              (QStringList{QStringLiteral("PLC"), QStringLiteral("Meter"), QStringLiteral("Gone")}));
    EXPECT_EQ(second.current(Dlg::ConnectionId), 2);
    CMMI_DiscreteItem fresh;
    CCoilPropDlg third(context, fresh);
    EXPECT_EQ(third.current(Dlg::ConnectionId), 0); // the first open one
}

TEST_F(PropertyDlgTest, RegisterBitTakesRegisterTypesAndTheBitIndex)
{
    struct Case
    {
        const char* name;
        Input input;
        quint8 function;
        quint16 bit;
        qint32 writeEnabled;
    };
    // The bit index keeps 16 bits, so 65540 - 65536 = 4. Choosing an input register clears write
    // enabled, and switching back to holding does not set it again.
    const std::vector<Case> cases = {
        {"holding, bit 15", {{{CBitRegPropDlg::BitIndexId, "15"}}, {}}, PointType::HoldingRegister, 15, 1},
        {"input register", {{}, {CBitRegPropDlg::InputId}}, PointType::InputRegister, 3, 0},
        {"back to holding clears write enabled",
         {{}, {CBitRegPropDlg::InputId, CBitRegPropDlg::HoldingId}},
         PointType::HoldingRegister,
         3,
         0},
        {"a large index keeps 16 bits",
         {{{CBitRegPropDlg::BitIndexId, "65540"}}, {}},
         PointType::HoldingRegister,
         4,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMMI_RegisterBitItem item;
        item.request.functionCode = PointType::HoldingRegister;
        item.bitIndex = 3;
        item.writeEnabled = 1;
        CBitRegPropDlg dlg(context, item);
        EXPECT_EQ(dlg.caption(), QStringLiteral("Register Bit Mask Variable Properties"));
        EXPECT_TRUE(dlg.isChecked(CBitRegPropDlg::HoldingId));
        EXPECT_TRUE(dlg.isChecked(Dlg::WriteEnabledId));
        EXPECT_EQ(dlg.text(CBitRegPropDlg::BitIndexId), QStringLiteral("3"));
        EXPECT_EQ(okWith(dlg, c.input), QString());
        EXPECT_EQ(item.request.functionCode, c.function);
        EXPECT_EQ(item.bitIndex, c.bit);
        EXPECT_EQ(item.writeEnabled, c.writeEnabled);
    }
}

// Decimal places are read as an integer, and 12 and -1 fall back to 2. A non-number is refused and
// leaves places at 4 and quantity at 0. Hex disables the field, so its junk is never read.
TEST_F(PropertyDlgTest, RegisterValue)
{
    struct Case
    {
        const char* name;
        int format;
        Input input;
        QString refusal;
        qint32 decimals;
        quint16 quantity;
    };
    const std::vector<Case> cases = {
        {"five places", FormFormat::Unsigned, {{{CRegPropDlg::DecimalPlacesId, "5"}}}, {}, 5, 1},
        {"twelve places stand for two",
         FormFormat::Signed,
         {{{CRegPropDlg::DecimalPlacesId, "12"}}},
         {},
         2,
         1},
        {"minus one stands for two",
         FormFormat::Unsigned,
         {{{CRegPropDlg::DecimalPlacesId, "-1"}}},
         {},
         2,
         1},
        {"places not a number",
         FormFormat::Unsigned,
         {{{CRegPropDlg::DecimalPlacesId, "two"}}},
         QStringLiteral("Please enter an integer."),
         4,
         0},
        {"hex keeps its places unread",
         FormFormat::Hex,
         {{{CRegPropDlg::DecimalPlacesId, "junk"}}},
         {},
         4,
         1},
        {"float reads two registers", FormFormat::Float, {}, {}, 4, 2},
        {"double reads four", FormFormat::DoubleSwapped, {}, {}, 4, 4},
        {"long reads two", FormFormat::Long, {}, {}, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMMI_RegisterItem item;
        item.decimalPlaces = 4;
        CRegPropDlg dlg(context, item);
        EXPECT_EQ(dlg.control(Dlg::FormatId).items, Dlg::registerFormatTexts());
        // A fresh item shows format index 0, starts on Input Register and has write enabled
        // disabled.
        EXPECT_EQ(dlg.current(Dlg::FormatId), 0);
        EXPECT_TRUE(dlg.isChecked(Dlg::InputRegisterId)); // function 0 is no holding register
        EXPECT_FALSE(dlg.isEnabled(Dlg::WriteEnabledId));
        // select writes displayFormat at once and enables decimal places for every format but Hex.
        dlg.select(Dlg::FormatId, c.format);
        EXPECT_EQ(item.displayFormat, c.format); // at once
        EXPECT_EQ(dlg.isEnabled(CRegPropDlg::DecimalPlacesId), c.format != FormFormat::Hex);
        EXPECT_EQ(okWith(dlg, c.input), c.refusal);
        EXPECT_EQ(item.decimalPlaces, c.decimals);
        // OK sets the register count from the format: 1 for 16-bit formats, 2 for float and long,
        // 4 for double.
        EXPECT_EQ(item.request.quantity, c.quantity);
    }
}

TEST_F(PropertyDlgTest, RegisterValueRangeOpensTheFormatsScalingDialog)
{
    struct Case
    {
        int format;
        bool rangeEnabled;
        QString caption;
        qint32 rawHigh;
    };
    // The Range button opens a scaling dialog only for scaled formats. Scaled4095's dialog has no
    // raw high field, so its raw high stays 65535.
    const std::vector<Case> cases = {
        {FormFormat::Unsigned, false, {}, 65535},
        {FormFormat::Scaled4095, true, QStringLiteral("Scaling Limits"), 65535},
        {FormFormat::UserUnsigned, true, QStringLiteral("Scaling Limits"), 1000},
        {FormFormat::UserSigned, true, QStringLiteral("Scaling Limits"), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CMMI_RegisterItem item;
        // Captions are cleared per case, so their count shows whether this case's click opened a
        // dialog.
        forms.captions.clear();
        // The scripted answer sets high range 10, and raw high 1000 when the dialog has that
        // field, then confirms.
        forms.dialogs = {[](CPropertyDlg& d) {
            d.setText(ScalingDlg::HighRangeId, QStringLiteral("10"));
            if (d.has(CRawScalingDlg::RawHighId))
                d.setText(CRawScalingDlg::RawHighId, QStringLiteral("1000"));
            return true;
        }};
        CRegPropDlg dlg(context, item);
        dlg.select(Dlg::FormatId, c.format);
        EXPECT_EQ(dlg.isEnabled(Dlg::RangeId), c.rangeEnabled);
        dlg.click(Dlg::RangeId);
        // A confirmed range stays even when the register dialog is left with "&Delete".
        EXPECT_EQ(item.highRange, c.rangeEnabled ? 10.0f : 100.0f);
        EXPECT_EQ(item.rawHigh, c.rawHigh);
        EXPECT_EQ(forms.captions.size(), c.rangeEnabled ? 1 : 0);
    }
    // "Long (Swapped)" is code 11 in this dialog's list.
    EXPECT_EQ(Dlg::registerFormatTexts().at(FormFormat::Long), QStringLiteral("Long (Swapped)"));
    // formatTexts, the list the bar graph shows, keeps the general name for the same code.
    EXPECT_EQ(Dlg::formatTexts().at(FormFormat::Long), QStringLiteral("Long Integer"));
}

TEST_F(PropertyDlgTest, RectangleAndBitmap)
{
    CMMI_RectItem rect;
    {
        CRectPropDlg dlg(context, rect);
        EXPECT_EQ(dlg.caption(), QStringLiteral("Rectangle Properties"));
        // Draw First starts unchecked, and the fill colour is disabled while the rectangle is
        // transparent.
        EXPECT_FALSE(dlg.isChecked(CRectPropDlg::DrawFirstId));
        EXPECT_FALSE(dlg.isEnabled(CRectPropDlg::FillColourId));
        dlg.click(Dlg::TransparentId);
        EXPECT_EQ(rect.transparent, 0); // at once
        EXPECT_TRUE(dlg.isEnabled(CRectPropDlg::FillColourId));
        struct Case
        {
            const char* width;
            QString refusal;
        };
        // Line width must be an integer in 0..1000. -1, two billion and a word all get the same
        // message.
        for (const Case& c : {Case{"-1", Dlg::integerRangeMessage(0, 1000)},
                              Case{"2000000000", Dlg::integerRangeMessage(0, 1000)},
                              Case{"wide", Dlg::integerRangeMessage(0, 1000)}, Case{"4", {}}}) {
            SCOPED_TRACE(c.width);
            EXPECT_EQ(okWith(dlg, {{{Dlg::LineWidthId, c.width}}}), c.refusal);
            // failedControl names the refused field and returns to 0 after an OK passes.
            EXPECT_EQ(dlg.failedControl(), c.refusal.isEmpty() ? 0 : int(Dlg::LineWidthId));
        }
        EXPECT_EQ(rect.lineWidth, 4);
        dlg.click(CRectPropDlg::DrawFirstId);
        EXPECT_TRUE(dlg.drawFirst());
    }
    CMMI_EllipseItem ellipse;
    // The same dialog class serves ellipses, with its own caption.
    EXPECT_EQ(CRectPropDlg(context, ellipse).caption(), QStringLiteral("Ellipse Properties"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.bmp"));
    QImage(8, 5, QImage::Format_RGB32).save(path, "BMP");
    CMMI_BmpItem bmp;
    CBmpPropDlg dlg(context, bmp);
    EXPECT_EQ(dlg.caption(), QStringLiteral("Bitmap Properties"));
    prompter.files = {path};
    // Browse puts the chosen path in the source field. OK then loads it, and the 8x5 size shows
    // the file was read.
    dlg.click(CBmpPropDlg::BrowseId);
    EXPECT_EQ(dlg.text(CBmpPropDlg::SourceId), path);
    EXPECT_EQ(okWith(dlg, {}), QString());
    EXPECT_EQ(bmp.path, path);
    ASSERT_TRUE(bmp.bitmap);
    EXPECT_EQ(bmp.bitmap->size(), QSize(8, 5));
    dlg.setText(CBmpPropDlg::SourceId, QString(300, QLatin1Char('a')));
    // The source path is held to 199 characters.
    EXPECT_EQ(dlg.text(CBmpPropDlg::SourceId).size(), 199);
}

TEST_F(PropertyDlgTest, BarGraph)
{
    CMMI_BarItem item;
    item.bounds = QRect(QPoint(0, 0), QPoint(30, 100));
    item.highLimit = 50.0f;
    // Limits open with two decimals, and the bar starts vertical. Line width and the border colour
    // stay disabled until Show Border is checked.
    CBarPropDlg dlg(context, item);
    EXPECT_EQ(dlg.caption(), QStringLiteral("Bar Graph Properties"));
    EXPECT_EQ(dlg.text(CBarPropDlg::HighLimitId), QStringLiteral("50.00"));
    EXPECT_EQ(dlg.text(CBarPropDlg::LowLimitId), QStringLiteral("0.00"));
    EXPECT_TRUE(dlg.isChecked(CBarPropDlg::VerticalId));
    EXPECT_FALSE(dlg.isEnabled(Dlg::LineWidthId));
    EXPECT_FALSE(dlg.isEnabled(CBarPropDlg::BorderId));
    EXPECT_EQ(dlg.control(Dlg::FormatId).items, Dlg::formatTexts());

    // At once: direction, scale, border and colours.
    dlg.click(CBarPropDlg::HorizontalId);
    dlg.click(CBarPropDlg::ShowBorderId);
    dlg.click(CBarPropDlg::ShowScalingId);
    // Colours are handed out in click order: Fill takes the first, stored in textColor, and Border
    // takes the second.
    prompter.colours = {0x00FF00, 0x123456};
    dlg.click(CBarPropDlg::FillId);
    dlg.click(CBarPropDlg::BorderId);
    EXPECT_EQ(item.vertical, 0);
    EXPECT_EQ(item.showBorder, 1);
    EXPECT_EQ(item.showScaling, 1);
    EXPECT_EQ(item.textColor, 0x00FF00u);
    EXPECT_EQ(item.borderColor, 0x123456u);
    EXPECT_TRUE(dlg.isEnabled(Dlg::LineWidthId));

    // A non-number low limit is refused, names its field, and leaves the item at 0.
    EXPECT_EQ(okWith(dlg, {{{CBarPropDlg::LowLimitId, "ten"}}}), Dlg::numberMessage());
    EXPECT_EQ(dlg.failedControl(), CBarPropDlg::LowLimitId);
    EXPECT_EQ(item.lowLimit, 0.0f);
    EXPECT_EQ(okWith(dlg, {{{CBarPropDlg::LowLimitId, "-10"},
                            {Dlg::LineWidthId, "3"},
                            {Dlg::HeightId, "80"},
                            {Dlg::WidthId, "20"},
                            {Dlg::SlaveId, "9"},
                            {Dlg::PointAddressId, "40"}},
                           {CBarPropDlg::HoldingId, Dlg::WriteEnabledId}}),
              QString());
    EXPECT_EQ(item.lowLimit, -10.0f);
    EXPECT_EQ(item.lineWidth, 3);
    // The box is rebuilt from width 20 and height 80 at its top-left 0,0.
    EXPECT_EQ(item.bounds, QRect(QPoint(0, 0), QPoint(20, 80)));
    EXPECT_EQ(item.request.functionCode, PointType::HoldingRegister);
    EXPECT_EQ(item.request.slave, 9);
    EXPECT_EQ(item.writeEnabled, 1);
}

TEST_F(PropertyDlgTest, TrendChartLimitsSpanAndPoints)
{
    struct Case
    {
        const char* span;
        bool seconds;
        const char* points;
        qint32 storedSpan;
        qint32 storedPoints;
    };
    // Span is clamped to 1..1440 in minutes and 10..86400 in seconds, so 0 minutes gives 1 and 5
    // seconds gives 10. Points are clamped to 1..200, so 500 gives 200 and 0 or -7 give 1.
    const std::vector<Case> cases = {
        {"0", false, "100", 1, 100},       {"5", true, "100", 10, 100},   {"100000", true, "100", 86400, 100},
        {"2000", false, "100", 1440, 100}, {"10", false, "500", 10, 200}, {"10", false, "0", 10, 1},
        {"-3", true, "-7", 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.span) + " " + c.points);
        CMMI_TrendItem item;
        // A countdown far from any interval, so OK's reset to sampleInterval() is visible.
        item.sampleCountdown = 12345;
        CTrndPropDlg dlg(context, item);
        EXPECT_EQ(dlg.text(CTrndPropDlg::TimeSpanId), QStringLiteral("10"));
        EXPECT_TRUE(dlg.isChecked(CTrndPropDlg::MinutesId));
        dlg.click(c.seconds ? CTrndPropDlg::SecondsId : CTrndPropDlg::MinutesId);
        EXPECT_EQ(item.spanInSeconds, c.seconds ? 1 : 0); // at once
        EXPECT_EQ(okWith(dlg, {{{CTrndPropDlg::TimeSpanId, c.span}, {CTrndPropDlg::MaxPointsId, c.points}}}),
                  QString());
        EXPECT_EQ(item.timeSpan, c.storedSpan);
        EXPECT_EQ(item.maxPoints, c.storedPoints);
        EXPECT_EQ(item.sampleCountdown, item.sampleInterval());
    }
}

TEST_F(PropertyDlgTest, TrendPenChangesOnlyWhenConfirmed)
{
    CMMI_TrendItem item;
    // pens[2] is Pen #3, and its samples show what OK keeps.
    item.pens[2].samples = {1.0f, 2.0f};
    // Two answers for two clicks on Pen #3. The first changes fields but returns false; the second
    // sets a double format, address 77 and chart high 500, and confirms.
    forms.dialogs = {
        [](CPropertyDlg& d) {
            d.click(CTrndSrcDlg::EnabledId);
            d.setText(Dlg::PointAddressId, QStringLiteral("77"));
            return false; // "&Delete"
        },
        [](CPropertyDlg& d) {
            d.click(CTrndSrcDlg::EnabledId);
            d.select(Dlg::FormatId, FormFormat::Double);
            d.setText(Dlg::PointAddressId, QStringLiteral("77"));
            d.setText(CTrndSrcDlg::ChartHighId, QStringLiteral("500"));
            return true;
        },
    };
    CTrndPropDlg dlg(context, item);
    dlg.click(CTrndPropDlg::Pen3Id);
    // After the refused answer the pen is still disabled at address 1.
    EXPECT_EQ(item.pens[2].enabled, 0);
    EXPECT_EQ(item.pens[2].request.address, 1);
    dlg.click(CTrndPropDlg::Pen3Id);
    EXPECT_EQ(forms.captions, (QStringList{QStringLiteral("Trend Data Source (Pen #3)"),
                                           QStringLiteral("Trend Data Source (Pen #3)")}));
    EXPECT_EQ(item.pens[2].enabled, 1);
    EXPECT_EQ(item.pens[2].request.address, 77);
    // A double source reads four registers.
    EXPECT_EQ(item.pens[2].request.quantity, 4);
    EXPECT_EQ(item.pens[2].displayFormat, FormFormat::Double);
    EXPECT_EQ(item.pens[2].chartHigh, 500.0f);
    // The confirmed pen takes the first open connection, PLC.
    EXPECT_EQ(item.pens[2].request.connectionName, QStringLiteral("PLC"));
    EXPECT_EQ(item.pens[2].samples.size(), 2); // samples taken stay
    EXPECT_EQ(item.pens[1].enabled, 0);
}

TEST_F(PropertyDlgTest, DialGauge)
{
    struct Case
    {
        const char* name;
        Input input;
        float zeroAngle;
        float fullAngle;
        qint32 pivotX;
        qint32 pivotY;
    };
    // Angles are clamped to 0..360. With Center checked the pivot fields are disabled and the
    // pivot is saved as 0,0. One click on Center saves the typed pivot 12,8, and a second click
    // stores zeros again.
    const std::vector<Case> cases = {
        {"angles below and above",
         {{{CDialPropDlg::ZeroAngleId, "-30"}, {CDialPropDlg::FullScaleAngleId, "400"}}},
         0.0f,
         360.0f,
         0,
         0},
        {"own pivot",
         {{{CDialPropDlg::PivotXId, "12"}, {CDialPropDlg::PivotYId, "8"}}, {CDialPropDlg::CenterId}},
         180.0f,
         0.0f,
         12,
         8},
        {"centre again stores zeros",
         {{{CDialPropDlg::PivotXId, "12"}}, {CDialPropDlg::CenterId, CDialPropDlg::CenterId}},
         180.0f,
         0.0f,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMMI_DialItem item;
        item.bounds = QRect(QPoint(0, 0), QPoint(80, 60));
        CDialPropDlg dlg(context, item);
        EXPECT_EQ(dlg.caption(), QStringLiteral("Dial Properties"));
        // 30 is half of 60, the smaller side of the 80x60 box.
        EXPECT_EQ(item.needleLength, 30); // half the smaller side, as the dialog opens
        EXPECT_EQ(dlg.text(CDialPropDlg::NeedleLengthId), QStringLiteral("30"));
        EXPECT_EQ(dlg.text(CDialPropDlg::ZeroAngleId), QStringLiteral("180.00"));
        EXPECT_TRUE(dlg.isChecked(CDialPropDlg::CenterId));
        EXPECT_FALSE(dlg.isEnabled(CDialPropDlg::PivotXId));
        EXPECT_EQ(okWith(dlg, c.input), QString());
        EXPECT_EQ(item.zeroAngle, c.zeroAngle);
        EXPECT_EQ(item.fullScaleAngle, c.fullAngle);
        EXPECT_EQ(item.pivotX, c.pivotX);
        EXPECT_EQ(item.pivotY, c.pivotY);
    }
    CMMI_DialItem item;
    CDialPropDlg dlg(context, item);
    dlg.click(CDialPropDlg::ClockwiseId);
    EXPECT_EQ(item.clockwise, 0); // at once
    // 1e40 lies beyond float range and is refused as not a number.
    EXPECT_EQ(okWith(dlg, {{{CDialPropDlg::FullScaleValueId, "1e40"}}}), Dlg::numberMessage());
}

TEST_F(PropertyDlgTest, TextEnumerationList)
{
    CMMI_TextEnumItem item;
    item.entries = {{12, QStringLiteral("Run")}, {3, QStringLiteral("Stop")}};
    // shownString pads the value to five digits, so 12 shows as 00012, before a colon and the
    // text.
    EXPECT_EQ(CEnumPropDlg::shownString({12, QStringLiteral("Run")}), QStringLiteral("00012: Run"));
    EXPECT_EQ(CEnumPropDlg::shownString({65535, QStringLiteral("Max")}), QStringLiteral("65535: Max"));

    // Each call queues one answer for the next entry dialog, setting its value and text and
    // confirming.
    const auto add = [this](const char* value, const char* text) {
        forms.dialogs.push_back([value, text](CPropertyDlg& d) {
            d.setText(ETextDlg::ValueId, QString::fromLatin1(value));
            d.setText(ETextDlg::TextId, QString::fromLatin1(text));
            return true;
        });
    };
    CEnumPropDlg dlg(context, item);
    // The list is shown sorted by value, whatever the item's order.
    EXPECT_EQ(dlg.control(CEnumPropDlg::DisplayListId).items,
              (QStringList{QStringLiteral("00003: Stop"), QStringLiteral("00012: Run")}));
    EXPECT_FALSE(dlg.isEnabled(CEnumPropDlg::DeleteId));

    add("-1", "Bad"); // refused by the entry dialog, then
    add("3", "Halt"); // the same value replaces the old entry
    dlg.click(CEnumPropDlg::AddId);
    // The -1 answer is refused with the 0..4294967295 range, and the next queued answer is used
    // within the same Add.
    EXPECT_EQ(forms.refusals, QStringList{Dlg::integerRangeMessage(0, 4294967295LL)});
    add("7", "Idle");
    dlg.click(CEnumPropDlg::AddId);
    EXPECT_EQ(dlg.control(CEnumPropDlg::DisplayListId).items,
              (QStringList{QStringLiteral("00003: Halt"), QStringLiteral("00007: Idle"),
                           QStringLiteral("00012: Run")}));

    // A double-click edits the entry in place, its value too.
    dlg.select(CEnumPropDlg::DisplayListId, 2);
    EXPECT_TRUE(dlg.isEnabled(CEnumPropDlg::DeleteId));
    add("20", "Running");
    // The double-click edits the selected entry, 12 Run, into 20 Running.
    dlg.doubleClick(CEnumPropDlg::DisplayListId);
    EXPECT_EQ(dlg.control(CEnumPropDlg::DisplayListId).items,
              (QStringList{QStringLiteral("00003: Halt"), QStringLiteral("00007: Idle"),
                           QStringLiteral("00020: Running")}));
    dlg.select(CEnumPropDlg::DisplayListId, 1);
    // Index 1 is 7 Idle.
    dlg.click(CEnumPropDlg::DeleteId);
    EXPECT_EQ(item.entries.size(), 2u); // the item changes only on OK
    EXPECT_EQ(okWith(dlg, {}), QString());
    ASSERT_EQ(item.entries.size(), 2u);
    EXPECT_EQ(item.entries[0], (CTextEnumeration{3, QStringLiteral("Halt")}));
    EXPECT_EQ(item.entries[1], (CTextEnumeration{20, QStringLiteral("Running")}));
    // OK writes the sorted entries and a quantity of one register.
    EXPECT_EQ(item.request.quantity, 1);
}

TEST_F(PropertyDlgTest, HotTextPresetWrite)
{
    struct Case
    {
        const char* name;
        quint8 function; // as the item holds it when the dialog opens
        Input input;
        bool registers;
        quint16 quantity;
    };
    // Length is clamped to 1..128. Register or coil mode follows the item's function code when the
    // dialog opens, and Write Coil switches to coils.
    const std::vector<Case> cases = {
        {"length 0 becomes 1",
         FunctionCode::WriteMultipleCoils,
         {{{CHotTxtPropDlg::LengthId, "0"}}},
         false,
         1},
        {"length 300 becomes 128",
         FunctionCode::WriteMultipleRegisters,
         {{{CHotTxtPropDlg::LengthId, "300"}}},
         true,
         128},
        {"below 0 becomes 1",
         FunctionCode::WriteSingleRegister,
         {{{CHotTxtPropDlg::LengthId, "-4"}}},
         true,
         1},
        {"coils chosen", FunctionCode::WriteMultipleRegisters, {{}, {CHotTxtPropDlg::WriteCoilId}}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMMI_HotTxtItem item;
        item.request.functionCode = c.function;
        CHotTxtPropDlg dlg(context, item);
        EXPECT_EQ(dlg.isChecked(CHotTxtPropDlg::WriteRegisterId),
                  c.function == FunctionCode::WriteMultipleRegisters ||
                      c.function == FunctionCode::WriteSingleRegister);
        EXPECT_EQ(okWith(dlg, c.input), QString());
        EXPECT_EQ(item.request.quantity, c.quantity);
        EXPECT_EQ(dlg.isChecked(CHotTxtPropDlg::WriteRegisterId), c.registers);
    }

    // "Write Data" edits the preset values; nothing is sent.
    CMMI_HotTxtItem item;
    item.request.functionCode = FunctionCode::WriteMultipleRegisters;
    item.request.address = 40;
    item.request.data[1] = 5;
    // The value list has the typed length 3 and shows existing data with five digits. Rows 0 and 2
    // are replaced, and row 1 keeps 5.
    forms.lists = {[](CValueListDlg& list) {
        QString caption;
        QString message;
        EXPECT_EQ(list.entryCount(), 3);
        EXPECT_EQ(list.rowText(1), QStringLiteral("00005"));
        list.takeRowText(0, QStringLiteral("1000"), caption, message);
        list.takeRowText(2, QStringLiteral("7"), caption, message);
        return true;
    }};
    CHotTxtPropDlg dlg(context, item);
    dlg.setText(CHotTxtPropDlg::LengthId, QStringLiteral("3"));
    dlg.click(CHotTxtPropDlg::WriteDataId);
    EXPECT_EQ(forms.captions.constLast(), QStringLiteral("Write Register Values"));
    EXPECT_EQ(item.request.quantity, 3);
    EXPECT_EQ(item.request.data[0], 1000);
    EXPECT_EQ(item.request.data[1], 5);
    EXPECT_EQ(item.request.data[2], 7);
    // A non-number border width is refused with the 0..1000 range message.
    EXPECT_EQ(okWith(dlg, {{{CHotTxtPropDlg::BorderWidthId, "x"}}}), Dlg::integerRangeMessage(0, 1000));
    EXPECT_EQ(okWith(dlg, {{{CHotTxtPropDlg::BorderWidthId, "3"}, {Dlg::DisplayStringId, "Start"}}}),
              QString());
    EXPECT_EQ(item.text, QStringLiteral("Start"));
    EXPECT_EQ(item.bounds.right() - item.bounds.left() > 6, true); // the text plus its border
}

} // namespace
