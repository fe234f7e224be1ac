// The write dialogs' models: which dialog a point gets, what it shows, the checks of "&Update" and the
// request it writes; the value lists of the multiple writes; the mask write; the user command.
#include "write/MaskWriteDlg.h"
#include "write/MultiDlg.h"
#include "write/UserCmdDlg.h"
#include "write/ValueListDlg.h"
#include "write/WritePointDlg.h"

#include "link/ModbusMsg.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using Kind = CWritePointDlg::Kind;
using Field = CWritePointDlg::Field;
// No link is open in the calls that use this value, so every register is a plain 16-bit word
// unless a case passes its own protocol.
constexpr int NoConnection = Protocol::None;

// The point type goes in the function code field, and the slave is always 7, which is why every
// dialog below shows node "7". The given words are copied to the start of the data, and an empty
// list copies nothing.
CModbusMsg block(quint8 pointType, quint16 address, quint16 quantity, std::vector<quint16> words)
{
    CModbusMsg d;
    d.slave = 7;
    d.functionCode = pointType;
    d.address = address;
    d.quantity = quantity;
    std::copy(words.begin(), words.end(), d.data.begin());
    return d;
}

// A click on the given index of the block becomes a write point, and the dialog opens on it. If
// the point is refused, the failure is recorded and a dialog that was never opened is returned, so
// the caller's own checks still run and fail visibly.
CWritePointDlg openAt(const CModbusMsg& d, int index, int format, int protocol = NoConnection)
{
    const std::optional<CWritePoint> p = CWritePoint::fromScan(d, index, format, protocol);
    EXPECT_TRUE(p.has_value());
    CWritePointDlg dlg;
    if (p) {
        EXPECT_TRUE(dlg.open(*p));
    }
    return dlg;
}

// The checks run first, and their refusal text goes into the failure output. The request is built
// even after a refusal, so the caller's comparisons still report what went out.
CWriteRequest confirm(CWritePointDlg& dlg)
{
    QString message;
    Field field = Field::None;
    EXPECT_TRUE(dlg.validate(message, field)) << message.toStdString();
    return dlg.request();
}

std::vector<quint16> words(const CWriteRequest& r)
{
    return r.words;
}

} // namespace

// Only coils and holding registers can be written from a scan. Input statuses and input registers
// give no point, and a block of 10 points takes the indices 0 to 9 only, so both 10 and -1 fall
// outside it.
TEST(WritePointDlg, InputsAndIndicesOutsideTheBlockOpenNothing)
{
    const CModbusMsg inputs = block(PointType::InputStatus, 1, 10, {});
    const CModbusMsg inputRegisters = block(PointType::InputRegister, 1, 10, {});
    const CModbusMsg holding = block(PointType::HoldingRegister, 1, 10, {});
    EXPECT_FALSE(CWritePoint::fromScan(inputs, 0, 2, NoConnection));
    EXPECT_FALSE(CWritePoint::fromScan(inputRegisters, 0, 2, NoConnection));
    EXPECT_FALSE(CWritePoint::fromScan(holding, 10, 2, NoConnection));
    EXPECT_FALSE(CWritePoint::fromScan(holding, -1, 2, NoConnection));
}

// One row per display format: the dialog, the address and value shown, and what confirming a value writes.
TEST(WritePointDlg, DialogValueAndRequestByFormat)
{
    // The index counts points from the start of the block. The caption, address and shown value
    // are what the dialog puts up, and typed replaces the shown value before confirming. The
    // function and the written words describe the request that must come out.
    struct Case
    {
        int format;
        int index;
        std::vector<quint16> polled; // from the block's first register (address 100)
        Kind kind;
        const char* caption;
        const char* address;
        const char* shown;
        const char* typed;
        int function;
        std::vector<quint16> written;
    };
    // Unsigned entries are checked as unsigned 32-bit values, and only the low 16 bits are sent:
    // 70000 - 65536 = 4464. Hex "12345" likewise sends 0x2345. The Integer format shows 0xFFFE as
    // -2 and sends -1 as 0xFFFF. DCBA reverses all four bytes: 65538 is 00 01 00 02 and goes out
    // as 0x0200, 0x0100.
    const std::vector<Case> cases = {
        {DisplayFormat::UnsignedDecimal,
         1,
         {0, 65535},
         Kind::Unsigned,
         "Write Register",
         "101",
         "65535",
         "70000",
         6,
         {4464}},
        {DisplayFormat::Integer,
         0,
         {0xFFFE},
         Kind::Integer,
         "Write Register",
         "100",
         "-2",
         "-1",
         6,
         {0xFFFF}},
        {DisplayFormat::Hex, 0, {0x00AB}, Kind::Hex, "Write Register", "100", "00AB", "12345", 6, {0x2345}},
        // A float pair starts at the even index below the click; MSRF: the lower address holds the high half.
        {DisplayFormat::FloatMsrf,
         3,
         {0, 0, 0x4049, 0x0FDB},
         Kind::Float,
         "Write Floating Pt.",
         "102",
         "3.14159",
         "1.0",
         16,
         {0x3F80, 0x0000}},
        {DisplayFormat::FloatLsrf,
         2,
         {0, 0, 0x0FDB, 0x4049},
         Kind::Float,
         "Write Floating Pt.",
         "102",
         "3.14159",
         "1.0",
         16,
         {0x0000, 0x3F80}},
        {DisplayFormat::LongMsrf,
         1,
         {0xFFFF, 0xFFFE},
         Kind::Integer,
         "Write Register",
         "100",
         "-2",
         "-65536",
         16,
         {0xFFFF, 0x0000}},
        {DisplayFormat::LongLsrf,
         0,
         {0xFFFE, 0xFFFF},
         Kind::Integer,
         "Write Register",
         "100",
         "-2",
         "65536",
         16,
         {0x0000, 0x0001}},
        {DisplayFormat::UnsignedLongMsrf,
         0,
         {0x0001, 0x0002},
         Kind::UnsignedLong,
         "Write Unsigned Long Integer",
         "100",
         "65538",
         "4294967295",
         16,
         {0xFFFF, 0xFFFF}},
        {DisplayFormat::UnsignedLongLsrf,
         0,
         {0x0002, 0x0001},
         Kind::UnsignedLong,
         "Write Unsigned Long Integer",
         "100",
         "65538",
         "65536",
         16,
         {0x0000, 0x0001}},
        // A double is edited with single precision: 0.1 goes out as the single 0.1 widened.
        {DisplayFormat::DoubleMsrf,
         6,
         {0, 0, 0, 0, 0x4009, 0x21FB, 0x5444, 0x2D18},
         Kind::Float,
         "Write Floating Pt.",
         "104",
         "3.14159",
         "0.1",
         16,
         {0x3FB9, 0x9999, 0xA000, 0x0000}},
        {DisplayFormat::DoubleLsrf,
         0,
         {0x2D18, 0x5444, 0x21FB, 0x4009},
         Kind::Float,
         "Write Floating Pt.",
         "100",
         "3.14159",
         "0.1",
         16,
         {0x0000, 0xA000, 0x9999, 0x3FB9}},
        // Bytes swapped in each register, and 64-bit integers edited in decimal over their whole range.
        {DisplayFormat::FloatBadc,
         0,
         {0x803F, 0x0000},
         Kind::Float,
         "Write Floating Pt.",
         "100",
         "1",
         "-2",
         16,
         {0x00C0, 0x0000}},
        {DisplayFormat::LongDcba,
         0,
         {0xFEFF, 0xFFFF},
         Kind::Integer,
         "Write Register",
         "100",
         "-2",
         "65538",
         16,
         {0x0200, 0x0100}},
        {DisplayFormat::Int64Abcd,
         0,
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE},
         Kind::Integer,
         "Write Register",
         "100",
         "-2",
         "-9223372036854775808",
         16,
         {0x8000, 0x0000, 0x0000, 0x0000}},
        {DisplayFormat::UnsignedInt64Dcba,
         0,
         {0x0807, 0x0605, 0x0403, 0x0201},
         Kind::UnsignedLong,
         "Write Unsigned Long Integer",
         "100",
         "72623859790382856",
         "18446744073709551615",
         16,
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
    };
    // Every case opens on an 8-register holding block from address 100. The shown address is 100
    // plus the clicked index rounded down to the start of its value. For example, index 3 of a
    // float gives 102, index 1 of a long gives 100, and index 6 of a double gives 104.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CWritePointDlg dlg = openAt(block(PointType::HoldingRegister, 100, 8, c.polled), c.index, c.format);
        EXPECT_EQ(dlg.kind(), c.kind);
        EXPECT_EQ(dlg.caption().toStdString(), c.caption);
        EXPECT_EQ(dlg.node.toStdString(), "7");
        EXPECT_EQ(dlg.address.toStdString(), c.address);
        EXPECT_EQ(dlg.value.toStdString(), c.shown);
        // The typed text replaces the shown value, just as an edit in the dialog would, before the
        // checks and the request run.
        dlg.value = QString::fromLatin1(c.typed);
        const CWriteRequest r = confirm(dlg);
        // A request of one word uses function 6, and anything wider uses 16.
        EXPECT_EQ(r.functionCode, c.function);
        EXPECT_EQ(r.slave, 7);
        EXPECT_EQ(r.address, QString::fromLatin1(c.address).toInt());
        // Without a long-register link, the quantity counts 16-bit words, so it equals the number
        // of words written.
        EXPECT_EQ(r.quantity, c.written.size());
        // 1.0 is 0x3F800000. MSRF sends 0x3F80 then 0x0000, and LSRF sends the same two halves in
        // the reverse order. LongLsrf sends 65536 = 0x00010000 as 0x0000, 0x0001.
        EXPECT_EQ(words(r), c.written);
    }
}

TEST(WritePointDlg, CoilAndBitPattern)
{
    // Index 1 of a coil block from address 10 is coil 11, and its polled word 1 shows the coil as
    // on.
    CWritePointDlg coil = openAt(block(PointType::CoilStatus, 10, 4, {0, 1}), 1, DisplayFormat::Hex);
    EXPECT_EQ(coil.kind(), Kind::Coil);
    EXPECT_EQ(coil.caption().toStdString(), "Write Coil");
    EXPECT_TRUE(coil.on);
    EXPECT_EQ(coil.address.toStdString(), "11");
    // Turning the coil off writes function 5 with the single word 0.
    coil.on = false;
    CWriteRequest r = confirm(coil);
    EXPECT_EQ(r.functionCode, 5);
    EXPECT_EQ(words(r), std::vector<quint16>{0});
    EXPECT_EQ(coil.failureText().toStdString(), "Coil Write Failure");

    // The Binary format edits the register as a 16-bit mask in bits, not as text. That mask is
    // written with function 6.
    CWritePointDlg bits = openAt(block(PointType::HoldingRegister, 1, 4, {0x8001}), 0, DisplayFormat::Binary);
    EXPECT_EQ(bits.kind(), Kind::Binary);
    EXPECT_EQ(bits.bits, 0x8001);
    bits.bits = 0x4002;
    r = confirm(bits);
    EXPECT_EQ(r.functionCode, 6);
    EXPECT_EQ(words(r), std::vector<quint16>{0x4002});
    EXPECT_EQ(bits.failureText().toStdString(), "Register Write Failure");
}

// Daniel/Enron/Omni links: the block's start address decides the kind of every register in it.
TEST(WritePointDlg, LongRegisterLinks)
{
    // The quantity counts the link's registers, so a 32-bit register sent as two words still has a
    // quantity of 1.
    struct Case
    {
        quint16 start;
        int format;
        std::vector<quint16> polled; // register 1 of the block is the second value
        Kind kind;
        const char* shown;
        const char* typed;
        int quantity;
        std::vector<quint16> written;
    };
    // From 5001 on, each register takes two polled words, low word first. Register 1 of the block
    // from 5001 is 0x0002, 0x0001, which reads as 0x00010002 = 65538. From 6999 on, hex edits span
    // 32 bits, and from 7001 on, a register is a float whatever the format is.
    const std::vector<Case> cases = {
        {100, DisplayFormat::Hex, {0, 0x1234}, Kind::Hex, "1234", "ffff", 1, {0xFFFF}},
        {100, DisplayFormat::Integer, {0, 0xFFFF}, Kind::Integer, "-1", "-2", 1, {0xFFFE}},
        {5001,
         DisplayFormat::UnsignedDecimal,
         {0, 0, 0x0002, 0x0001},
         Kind::UnsignedLong,
         "65538",
         "4294967295",
         1,
         {0xFFFF, 0xFFFF}},
        {6999,
         DisplayFormat::Hex,
         {0, 0, 0xBEEF, 0xDEAD},
         Kind::LongHex,
         "DEADBEEF",
         "12345678",
         1,
         {0x5678, 0x1234}},
        {7001, DisplayFormat::Hex, {0, 0, 0x0000, 0x3F80}, Kind::Float, "1", "-2", 1, {0x0000, 0xC000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // The click is always on index 1, over a LongRtu link.
        CWritePointDlg dlg =
            openAt(block(PointType::HoldingRegister, c.start, 4, c.polled), 1, c.format, Protocol::LongRtu);
        EXPECT_EQ(dlg.kind(), c.kind);
        // No rounding down happens here: each register is 32 bits on its own, so the address stays
        // at the start plus 1 for every kind.
        EXPECT_EQ(dlg.address.toInt(), c.start + 1) << "no pairing";
        EXPECT_EQ(dlg.value.toStdString(), c.shown);
        dlg.value = QString::fromLatin1(c.typed);
        const CWriteRequest r = confirm(dlg);
        // The function follows the number of words: one word is sent with 6, and two words are
        // sent with 16.
        EXPECT_EQ(r.functionCode, c.written.size() == 1 ? 6 : 16);
        EXPECT_EQ(r.quantity, c.quantity);
        EXPECT_EQ(words(r), c.written);
    }
}

// On a Daniel/Enron/Omni link the library sends a register from 5001 on as 32 bits, whatever block it
// was polled in: the dialog writes such a register as one 32-bit value, both words as typed, and
// refuses an address whose width differs from the register it edits.
TEST(WritePointDlg, LongRegisterWidthFollowsTheWrittenAddress)
{
    // A block from 4995 reads 16-bit registers; point 7 is register 5002.
    const CModbusMsg straddling = block(PointType::HoldingRegister, 4995, 10, {0, 0, 0, 0, 0, 0, 0, 9, 8});
    // The kind follows the address, not the block. This point is shown from its single polled word
    // 9, yet the dialog edits it as an unsigned 32-bit register.
    CWritePointDlg dlg = openAt(straddling, 7, DisplayFormat::UnsignedDecimal, Protocol::LongRtu);
    EXPECT_EQ(dlg.kind(), Kind::UnsignedLong);
    EXPECT_EQ(dlg.address.toStdString(), "5002");
    EXPECT_EQ(dlg.value.toStdString(), "9");
    dlg.value = QStringLiteral("7");
    // The value goes out as one register of two words, low word first, so 7 is sent as 7, 0.
    CWriteRequest r = confirm(dlg);
    EXPECT_EQ(r.functionCode, 16);
    EXPECT_EQ(r.address, 5002);
    EXPECT_EQ(r.quantity, 1);
    EXPECT_EQ(words(r), (std::vector<quint16>{7, 0}));

    // Point 5 (register 5000) of the same block stays a 16-bit register.
    dlg = openAt(straddling, 5, DisplayFormat::UnsignedDecimal, Protocol::LongRtu);
    EXPECT_EQ(dlg.kind(), Kind::Unsigned);

    // Each case opens at index 0 and then types another address over the one shown. The check must
    // refuse on the address field, with a message that names the typed text.
    struct Case
    {
        quint16 start;
        const char* address; // typed over the one shown
        const char* message;
    };
    // 70537 counts as a 32-bit register because only its low 16 bits are sent: 70537 - 65536 =
    // 5001.
    const Case cases[] = {
        {100, "5002", "Register 5002 is a 32-bit register on this connection; enter a register up to 5000."},
        {100, "70537",
         "Register 70537 is a 32-bit register on this connection; enter a register up to 5000."},
        {5001, "100", "Register 100 is a 16-bit register on this connection; enter a register from 5001 on."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        CWritePointDlg edited = openAt(block(PointType::HoldingRegister, c.start, 4, {}), 0,
                                       DisplayFormat::Hex, Protocol::LongRtu);
        edited.address = QLatin1String(c.address);
        QString message;
        Field field = Field::None;
        EXPECT_FALSE(edited.validate(message, field));
        EXPECT_EQ(field, Field::Address);
        EXPECT_EQ(message.toStdString(), c.message);
    }
    // Without such a link any register is 16 bits.
    CWritePointDlg standard = openAt(block(PointType::HoldingRegister, 100, 4, {}), 0, DisplayFormat::Hex);
    standard.address = QStringLiteral("5002");
    // Over a standard connection, the typed address 5002 is a single 16-bit register written with
    // function 6.
    EXPECT_EQ(confirm(standard).functionCode, 6);
}

TEST(WritePointDlg, ChecksInOrderWithTheirTexts)
{
    struct Case
    {
        int pointType;
        int format;
        const char* address;
        const char* value;
        const char* node;
        Field field;
        const char* message;
    };
    // The checks run in the order address, value, node. A bad node is reported only when address
    // and value pass, and the last row, with both a bad value and a bad node, reports the value.
    // Rows of point type 1 also refuse the addresses 0 and 65537. The value in format 2 must fit
    // 32 unsigned bits (4294967296 = 2^32 is refused). In format 7 it must be a whole number
    // within signed 32 bits, and in format 4 any number.
    const std::vector<Case> cases = {
        {3, 2, "x", "1", "1", Field::Address, "Enter a positive integer."},
        {3, 2, "-1", "1", "1", Field::Address, "Enter a positive integer."},
        {1, 2, "0", "1", "1", Field::Address, "Enter an integer between 1 and 65536."},
        {1, 2, "65537", "1", "1", Field::Address, "Enter an integer between 1 and 65536."},
        {3, 2, "1", "-1", "1", Field::Value, "Enter a positive integer."},
        {3, 2, "1", "4294967296", "1", Field::Value, "Enter a positive integer."},
        {3, 7, "1", "1.5", "1", Field::Value, "Enter an integer."},
        {3, 7, "1", "2147483648", "1", Field::Value, "Enter an integer between -2147483648 and 2147483647."},
        {3, 4, "1", "abc", "1", Field::Value, "Enter a number."},
        {3, 2, "1", "1", "256", Field::Node, "Enter an integer between 0 and 255."},
        {3, 2, "1", "x", "256", Field::Value, "Enter a positive integer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CWritePointDlg dlg = openAt(block(c.pointType, 1, 4, {}), 0, c.format);
        dlg.address = QString::fromLatin1(c.address);
        dlg.value = QString::fromLatin1(c.value);
        dlg.node = QString::fromLatin1(c.node);
        QString message;
        Field field = Field::None;
        // Every row must fail, name its field and give the exact text.
        EXPECT_FALSE(dlg.validate(message, field));
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(message.toStdString(), c.message);
    }
    // Any unsigned 32-bit address is taken; its low 16 bits are sent.
    CWritePointDlg dlg = openAt(block(3, 1, 4, {}), 0, DisplayFormat::UnsignedDecimal);
    dlg.address = QStringLiteral("65537");
    dlg.node = QStringLiteral("0");
    const CWriteRequest r = confirm(dlg);
    EXPECT_EQ(r.address, 1);
    EXPECT_EQ(r.slave, 0);
}

TEST(WritePointDlg, HexEditsCheckedWhenTheyLoseTheFocus)
{
    CWritePointDlg dlg = openAt(block(3, 1, 4, {0x00AB}), 0, DisplayFormat::Hex);
    QString caption, message;
    // "G" is not a hex digit. The focus check refuses the text, gives its caption and message, and
    // puts the current value back.
    dlg.value = QStringLiteral("12G4");
    EXPECT_FALSE(dlg.checkHexValue(caption, message));
    EXPECT_EQ(caption.toStdString(), "Invalid HEX Character");
    EXPECT_EQ(message.toStdString(), "Please Enter a Value between 0000 and ffff");
    EXPECT_EQ(dlg.value.toStdString(), "00AB") << "reset to the current value";
    // An empty edit passes the focus check.
    dlg.value = QString();
    EXPECT_TRUE(dlg.checkHexValue(caption, message));
    EXPECT_EQ(words(confirm(dlg)), std::vector<quint16>{0}) << "an empty text is 0";

    // Confirming while the edit still holds a bad text is refused with the same message.
    dlg.value = QStringLiteral("zz");
    Field field = Field::None;
    // When given a caption pointer, the check also fills it in, just as the focus check does.
    EXPECT_FALSE(dlg.validate(message, field, &caption));
    EXPECT_EQ(field, Field::Value);
    EXPECT_EQ(caption.toStdString(), "Invalid HEX Character");

    // A block from 5001 on a LongAscii link with the Hex format edits 32 bits, so eight digits are
    // allowed. The polled words 0x5678 and 0x1234, low word first, show as 12345678.
    CWritePointDlg wide =
        openAt(block(3, 5001, 4, {0x5678, 0x1234}), 0, DisplayFormat::Hex, Protocol::LongAscii);
    EXPECT_EQ(wide.kind(), Kind::LongHex);
    EXPECT_EQ(wide.caption().toStdString(), "Write Long Integer");
    // Nine digits overflow, and the text is reset to the current value.
    wide.value = QStringLiteral("123456789");
    EXPECT_FALSE(wide.checkHexValue(caption, message));
    EXPECT_EQ(message.toStdString(), "Please Enter a Value between 00000000 and ffffffff");
    EXPECT_EQ(wide.value.toStdString(), "12345678");
    wide.value = QStringLiteral("0000ffffffff");
    EXPECT_TRUE(wide.checkHexValue(caption, message)) << "leading zeros do not overflow";
}

TEST(WritePointDlg, AddressesAreShownAsTheWindowLabelsThem)
{
    struct Case
    {
        quint8 pointType;
        bool hex;
        const char* typed;
        const char* label;
    };
    // A holding address gets the prefix 4 and a coil address the prefix 0, followed by at least
    // four decimal digits. Hex labels are four digits with H, so 21 = 0x15 reads "0015H". Spaces
    // around the text are dropped, and text outside 1 to 65536 gives an empty label.
    const Case cases[] = {
        {PointType::HoldingRegister, false, "21", "40021"},
        {PointType::HoldingRegister, false, " 7 ", "40007"},
        {PointType::HoldingRegister, false, "65536", "465536"},
        {PointType::CoilStatus, false, "21", "00021"},
        {PointType::HoldingRegister, true, "21", "0015H"},
        {PointType::HoldingRegister, false, "0", ""},
        {PointType::HoldingRegister, false, "65537", ""},
        {PointType::HoldingRegister, false, "x", ""},
    };
    for (const Case& c : cases) {
        // The point is built by hand, with only its type, address and hex flag set. The label
        // depends on the typed text, not on the point's own address 21.
        CWritePoint point;
        point.pointType = c.pointType;
        point.address = 21;
        point.hexAddresses = c.hex;
        CWritePointDlg dlg;
        ASSERT_TRUE(dlg.open(point));
        EXPECT_EQ(dlg.windowLabel(QString::fromLatin1(c.typed)).toStdString(), c.label) << c.typed;
    }
}

TEST(MultiDlg, DefaultsAndChecks)
{
    CMultiDlg dlg;
    // Over a 200-coil block from address 1, the dialog offers slave 7, address 1 and a count of
    // 128, which is also the largest count it takes.
    dlg.open(CMultiDlg::coilsTitle(), block(1, 1, 200, {}));
    EXPECT_EQ(dlg.caption.toStdString(), "15: FORCE MULTIPLE COILS");
    EXPECT_EQ(dlg.slaveText.toStdString(), "7");
    EXPECT_EQ(dlg.addressText.toStdString(), "1");
    EXPECT_EQ(dlg.countText.toStdString(), "128");
    QString message;
    CMultiDlg::Field field = CMultiDlg::Field::None;
    dlg.countText = QStringLiteral("129");
    EXPECT_FALSE(dlg.validate(message, field));
    EXPECT_EQ(field, CMultiDlg::Field::Count);
    EXPECT_EQ(message.toStdString(), "Enter an integer between 1 and 128.");
    dlg.countText = QStringLiteral("8");
    dlg.slaveText = QStringLiteral("one");
    // The count is valid again, so this time the slave text is what gets refused.
    EXPECT_FALSE(dlg.validate(message, field));
    EXPECT_EQ(field, CMultiDlg::Field::Slave);
    EXPECT_EQ(message.toStdString(), "Enter an integer.");
    dlg.slaveText = QStringLiteral("0");
    // Once the checks pass, the parsed count is available in count.
    EXPECT_TRUE(dlg.validate(message, field));
    EXPECT_EQ(dlg.count, 8);
}

TEST(MultiDlg, PresetRegsRefusesCountsOneRequestCannotCarry)
{
    // The count is checked before the list is filled: 124-128 registers do not fit in one request.
    struct Case
    {
        int protocol;
        const char* address;
        const char* count;
        const char* message; // empty when taken
    };
    // The limit of 61 applies only on LongRtu and LongAscii links, from register 5001 on, where
    // each register is two words. Rtu at 5001 and LongRtu at 5000 keep the limit of 123 (61 is
    // half of 123, rounded down).
    const Case cases[] = {
        {Protocol::Rtu, "1", "123", ""},
        {Protocol::Rtu, "1", "124", "Enter an integer between 1 and 123."},
        {Protocol::Rtu, "1", "128", "Enter an integer between 1 and 123."},
        {Protocol::None, "1", "124", "Enter an integer between 1 and 123."},
        {Protocol::Rtu, "5001", "123", ""},
        {Protocol::LongRtu, "5000", "123", ""},
        {Protocol::LongRtu, "5001", "61", ""},
        {Protocol::LongRtu, "5001", "62", "Enter an integer between 1 and 61."},
        {Protocol::LongAscii, "7001", "100", "Enter an integer between 1 and 61."},
    };
    for (const Case& c : cases) {
        CMultiDlg dlg;
        dlg.openRegisters(block(3, 1, 200, {}), c.protocol);
        EXPECT_EQ(dlg.caption.toStdString(), "16: PRESET MULTIPLE REGISTERS");
        // The default count is 123 on every protocol, including the ones that then refuse counts
        // above 61.
        EXPECT_EQ(dlg.countText.toStdString(), "123") << "the default fits one request";
        dlg.addressText = QString::fromLatin1(c.address);
        dlg.countText = QString::fromLatin1(c.count);
        QString message;
        CMultiDlg::Field field = CMultiDlg::Field::None;
        // An empty message marks a count that must be taken. In that case the message stays empty
        // and no field is flagged.
        const bool taken = *c.message == 0;
        EXPECT_EQ(dlg.validate(message, field), taken) << c.address << " " << c.count;
        EXPECT_EQ(message.toStdString(), taken ? "" : c.message) << c.address << " " << c.count;
        EXPECT_EQ(field, taken ? CMultiDlg::Field::None : CMultiDlg::Field::Count);
    }
}

TEST(ValueListDlg, CoilsPrefilledFromThePollOnlyInsideTheBlock)
{
    CValueListDlg list;
    // The arguments are slave 7, start address 10 and 5 coils. The block runs from 1 to 10, so
    // only row 0 (coil 10, whose polled word is 1) lies inside it. Rows 1 to 4 are coils 11 to 14,
    // which are outside the block and start off.
    list.openCoils(block(PointType::CoilStatus, 1, 10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 7, 10, 5);
    EXPECT_EQ(list.caption().toStdString(), "15: FORCE MULTIPLE COILS");
    EXPECT_TRUE(list.rowOn(0));
    for (int r = 1; r < 5; ++r)
        EXPECT_FALSE(list.rowOn(r));
    // Row 5 is beyond the count of 5, so it is hidden.
    EXPECT_FALSE(list.rowVisible(5));
    EXPECT_FALSE(list.hasPatternButtons());
    // Row 2 is turned on by hand. The request then carries one word of 1 or 0 for each coil, sent
    // with function 15.
    list.setCoil(2, true);
    const CWriteRequest r = list.request();
    EXPECT_EQ(r.functionCode, 15);
    EXPECT_EQ(r.quantity, 5);
    EXPECT_EQ(r.address, 10);
    EXPECT_EQ(r.words, (std::vector<quint16>{1, 0, 1, 0, 0}));

    // Even though this block's words are 1, a register block pre-fills no coils.
    list.openCoils(block(PointType::HoldingRegister, 1, 10, {1, 1, 1}), 1, 1, 3);
    EXPECT_FALSE(list.rowOn(0)) << "a register window pre-fills no coils";
}

TEST(ValueListDlg, RowsLabelsAndScrolling)
{
    CValueListDlg list;
    // The arguments after the format are slave 1, address 100 and 8 rows. A row label is the
    // address of its row: row 5 is 105, shown with the holding prefix as 40105. The length is
    // shown in four digits.
    list.openRegisters(block(3, 100, 20, {}), NoConnection, DisplayFormat::UnsignedDecimal, 1, 100, 8);
    // The scan window's labels: register 100 is 40100.
    EXPECT_EQ(list.addressLabel().toStdString(), "Address: 40100");
    EXPECT_EQ(list.lengthLabel().toStdString(), "Length: 0008");
    EXPECT_EQ(list.rowLabel(5).toStdString(), "40105:");
    // In hex, 100 is 0x64 and row 5 is 105 = 0x69.
    list.setHexAddresses(true);
    EXPECT_EQ(list.addressLabel().toStdString(), "Address: 0064H");
    EXPECT_EQ(list.rowLabel(5).toStdString(), "0069H:");
    // Eight rows fit without scrolling. Nine rows need a scroll range of 0 to 1.
    EXPECT_FALSE(list.scrollEnabled());
    list.openRegisters(block(3, 100, 20, {}), NoConnection, DisplayFormat::UnsignedDecimal, 1, 100, 9);
    EXPECT_TRUE(list.scrollEnabled());
    EXPECT_EQ(list.scrollMaximum(), 1);
    // A scroll of 8 stops at the maximum of 1, and row 0 then shows register 101.
    EXPECT_EQ(list.scrollBy(8), 1);
    EXPECT_EQ(list.rowLabel(0).toStdString(), "40101:");
    // Reopening on coils from address 7 gives decimal labels with the coil prefix 0.
    list.openCoils(block(1, 100, 20, {}), 1, 7, 9);
    EXPECT_EQ(list.addressLabel().toStdString(), "Address: 00007");
    EXPECT_EQ(list.rowLabel(1).toStdString(), "00008:");
    // Scrolling stops at 0 below the first row, both by steps and when set directly.
    EXPECT_EQ(list.scrollBy(-1), 0);
    EXPECT_EQ(list.scrollTo(-5), 0);
}

TEST(ValueListDlg, RegisterModesShowAndCheckTheirEntries)
{
    struct Case
    {
        int format;
        CValueListDlg::Mode mode;
        const char* shown; // of the polled value 123
        const char* typed;
        bool accepted;
        quint16 stored;
        const char* caption;
        const char* message;
    };
    // The polled value 123 shows as five zero-padded digits when unsigned, right-aligned in five
    // places when signed, and as four hex digits (0x007B). Signed entries must lie within ±32767,
    // so -32768 is refused. Hex "1FFFF" is taken and stored as 0xFFFF, and the Binary format lists
    // in Hex mode. A refused entry keeps 123, while an accepted one leaves the caption and message
    // empty.
    const std::vector<Case> cases = {
        {DisplayFormat::UnsignedDecimal, CValueListDlg::Mode::Unsigned, "00123", "65535", true, 65535, "",
         ""},
        {DisplayFormat::UnsignedDecimal, CValueListDlg::Mode::Unsigned, "00123", "65536", false, 123,
         "Invalid Character", "Please Enter a Value between 0000 and 65535"},
        {DisplayFormat::Integer, CValueListDlg::Mode::Signed, "  123", "32767", true, 32767, "", ""},
        {DisplayFormat::Integer, CValueListDlg::Mode::Signed, "  123", "-32768", false, 123,
         "Invalid Character", "Please Enter a Value between -32767 and 32767"},
        {DisplayFormat::Hex, CValueListDlg::Mode::Hex, "007B", "1FFFF", true, 0xFFFF, "", ""},
        {DisplayFormat::Binary, CValueListDlg::Mode::Hex, "007B", "1G", false, 123, "Invalid HEX Character",
         "Please Enter a Value between 0000 and ffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CValueListDlg list;
        // Every case polls the value 123 into register 1 and lists four entries from address 1.
        list.openRegisters(block(3, 1, 4, {123}), NoConnection, c.format, 1, 1, 4);
        EXPECT_EQ(list.mode(), c.mode);
        EXPECT_EQ(list.rowText(0).toStdString(), c.shown);
        QString caption, message;
        EXPECT_EQ(list.takeRowText(0, QString::fromLatin1(c.typed), caption, message), c.accepted);
        EXPECT_EQ(list.word(0), c.stored);
        EXPECT_EQ(caption.toStdString(), c.caption);
        EXPECT_EQ(message.toStdString(), c.message);
    }
}

TEST(ValueListDlg, PastedLinesFillTheEntriesFromARowOrNothing)
{
    struct Case
    {
        const char* what;
        int format;
        int count;
        int row;
        const char* text;
        int filled;
        std::vector<quint16> words; // entries 0..3 afterwards (the poll left 1, 2, 3, 4)
        const char* message;
    };
    // Each line fills one entry, from the given row on. Text after a tab is taken as the value, so
    // a copied label is skipped. Blank lines and CRs are skipped, H-suffixed hex is read in either
    // case, and lines past the last entry are dropped. A single refused line leaves every entry as
    // it was, and the message names the line, counting from 1, with its text.
    const std::vector<Case> cases = {
        {"copied lines",
         DisplayFormat::UnsignedDecimal,
         4,
         0,
         "40001\t00010\n40002\t00020\n",
         2,
         {10, 20, 3, 4},
         ""},
        {"bare values from row 1, blank lines and CRs skipped",
         DisplayFormat::UnsignedDecimal,
         4,
         1,
         "7\r\n\r\n8\r\n",
         2,
         {1, 7, 8, 4},
         ""},
        {"lines past the last entry are left over",
         DisplayFormat::UnsignedDecimal,
         4,
         2,
         "5\n6\n7\n8\n",
         2,
         {1, 2, 5, 6},
         ""},
        {"hexadecimal as the window shows it",
         DisplayFormat::Hex,
         4,
         0,
         "0001H\tFFF4H\n000cH\n",
         2,
         {0xFFF4, 0x000C, 3, 4},
         ""},
        {"signed", DisplayFormat::Integer, 4, 0, "40001\t-12\n", 1, {0xFFF4, 2, 3, 4}, ""},
        {"one refused line changes nothing",
         DisplayFormat::UnsignedDecimal,
         4,
         0,
         "9\n70000\n9\n",
         -1,
         {1, 2, 3, 4},
         "Line 2 (70000): Please Enter a Value between 0000 and 65535"},
        {"a word is no value",
         DisplayFormat::Integer,
         4,
         0,
         "40001\tabc\n",
         -1,
         {1, 2, 3, 4},
         "Line 1 (40001\tabc): Please Enter a Value between -32767 and 32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CValueListDlg list;
        list.openRegisters(block(3, 1, 4, {1, 2, 3, 4}), NoConnection, c.format, 1, 1, c.count);
        QString caption, message;
        // The result is the number of entries filled, or -1 when the paste is refused.
        EXPECT_EQ(list.pasteLines(c.row, QString::fromLatin1(c.text), caption, message), c.filled);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(list.word(i), c.words[i]) << i;
        EXPECT_EQ(message.toStdString(), c.message);
    }

    // The float list: one value a line, a line that is no number refuses the paste.
    CValueListDlg floats;
    // A float list of four registers holds two values, so the pasted labels step by two (40001,
    // 40003).
    floats.openRegisters(block(3, 1, 4, {}), NoConnection, DisplayFormat::FloatMsrf, 1, 1, 4);
    QString caption, message;
    EXPECT_EQ(floats.pasteLines(0, QStringLiteral("40001\t3.1416\n40003\t-2.5\n"), caption, message), 2);
    EXPECT_FLOAT_EQ(floats.value(0), 3.1416f);
    EXPECT_FLOAT_EQ(floats.value(1), -2.5f);
    // The refused line has the caption "Invalid Number", and value 0 keeps the 3.1416 pasted
    // before.
    EXPECT_EQ(floats.pasteLines(0, QStringLiteral("1\n?????\n"), caption, message), -1);
    EXPECT_EQ(caption.toStdString(), "Invalid Number");
    EXPECT_FLOAT_EQ(floats.value(0), 3.1416f);

    CValueListDlg coils;
    coils.openCoils(block(1, 1, 4, {}), 1, 1, 4);
    // A coil list takes no pasted lines and reports 0 entries filled.
    EXPECT_EQ(coils.pasteLines(0, QStringLiteral("1\n"), caption, message), 0);
}

TEST(ValueListDlg, FloatListsKeepTheRegistersBeyondTheLastWholeValue)
{
    // Format 4, count 5: two values; the fifth register keeps its polled value.
    CValueListDlg list;
    // Four registers hold the two floats pi and 1.0. The fifth register, 0x1234, is no whole value
    // and is sent back as it was polled.
    list.openRegisters(block(3, 1, 10, {0x4049, 0x0FDB, 0x3F80, 0x0000, 0x1234}), NoConnection,
                       DisplayFormat::FloatMsrf, 1, 1, 5);
    EXPECT_EQ(list.kind(), CValueListDlg::Kind::Floats);
    EXPECT_EQ(list.caption().toStdString(), "16:  PRESET MULTIPLE REGISTERS (Floating-Pt)");
    // The length counts values, not registers, and row 1 starts at register 3.
    EXPECT_EQ(list.lengthLabel().toStdString(), "Length: 0002");
    EXPECT_EQ(list.rowLabel(1).toStdString(), "40003:");
    EXPECT_EQ(list.rowText(0).toStdString(), "3.14");
    QString caption, message;
    EXPECT_TRUE(list.takeRowText(1, QStringLiteral("-2"), caption, message));
    // Text that is no number is taken without changing the value: the request below still carries
    // pi's words for entry 0.
    EXPECT_TRUE(list.takeRowText(0, QStringLiteral("not a number"), caption, message));
    CWriteRequest r = list.request();
    EXPECT_EQ(r.quantity, 5);
    // -2 is 0xC0000000, sent high half first in MSRF.
    EXPECT_EQ(r.words, (std::vector<quint16>{0x4049, 0x0FDB, 0xC000, 0x0000, 0x1234}));

    // Format 3, count 1: one value, only its low half is sent.
    list.openRegisters(block(3, 1, 10, {0x0000, 0x3F80}), NoConnection, DisplayFormat::FloatLsrf, 1, 1, 1);
    EXPECT_EQ(list.entryCount(), 1);
    EXPECT_EQ(list.rowText(0).toStdString(), "1.00");
    EXPECT_TRUE(list.takeRowText(0, QStringLiteral("1.5"), caption, message));
    r = list.request();
    EXPECT_EQ(r.quantity, 1);
    EXPECT_EQ(r.words, std::vector<quint16>{0x0000});

    // Doubles: four registers per value, edited with single precision.
    list.openRegisters(block(3, 1, 10, {}), NoConnection, DisplayFormat::DoubleLsrf, 1, 1, 4);
    EXPECT_TRUE(list.takeRowText(0, QStringLiteral("0.1"), caption, message));
    const quint64 bits = std::bit_cast<quint64>(static_cast<double>(0.1f));
    r = list.request();
    EXPECT_EQ(r.words, (std::vector<quint16>{quint16(bits), quint16(bits >> 16), quint16(bits >> 32),
                                             quint16(bits >> 48)}));
}

TEST(ValueListDlg, LongRegisterLinksSendOneRegisterPerEntry)
{
    // 5000 to 6999: 16-bit entries, each zero-extended to a 32-bit register.
    CValueListDlg list;
    // On LongRtu from 5001, each entry is the low word of a 32-bit register, and the polled words
    // pair up low first. So entry 0 is 0x0001 (the high word 0x0002 is dropped), and entry 1 is
    // 0xFFFF.
    list.openRegisters(block(3, 5001, 4, {0x0001, 0x0002, 0xFFFF, 0x0000}), Protocol::LongRtu,
                       DisplayFormat::UnsignedDecimal, 1, 5001, 2);
    EXPECT_EQ(list.kind(), CValueListDlg::Kind::Registers);
    EXPECT_EQ(list.word(0), 0x0001) << "the low 16 bits of the 32-bit register";
    EXPECT_EQ(list.word(1), 0xFFFF);
    // The quantity counts the two registers. Each entry is sent with a zero high word.
    CWriteRequest r = list.request();
    EXPECT_EQ(r.quantity, 2);
    EXPECT_EQ(r.words, (std::vector<quint16>{0x0001, 0x0000, 0xFFFF, 0x0000}));

    // From 7000: one number per register.
    list.openRegisters(block(3, 7001, 4, {0x0000, 0x3F80}), Protocol::LongAscii, DisplayFormat::Hex, 1, 7001,
                       2);
    EXPECT_EQ(list.kind(), CValueListDlg::Kind::Floats);
    EXPECT_EQ(list.rowText(0).toStdString(), "1.00");
    EXPECT_EQ(list.rowLabel(1).toStdString(), "47002:");
    r = list.request();
    EXPECT_EQ(r.quantity, 2);
    EXPECT_EQ(r.words, (std::vector<quint16>{0x0000, 0x3F80, 0x0000, 0x0000}));

    // Below 5000: plain 16-bit registers.
    list.openRegisters(block(3, 1, 4, {5}), Protocol::LongRtu, DisplayFormat::Integer, 1, 1, 2);
    EXPECT_EQ(list.mode(), CValueListDlg::Mode::Signed);
    EXPECT_EQ(list.request().words, (std::vector<quint16>{5, 0}));
}

TEST(ValueListDlg, PatternsOfTheListsOwnKindOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.pat"));
    CValueListDlg list;
    // This is a list of ten 16-bit registers in format 2, filled from the poll with 1 to 10.
    list.openRegisters(block(3, 1, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), NoConnection, 2, 1, 1, 10);
    ASSERT_TRUE(list.pattern().saveFile(path));
    EXPECT_EQ(QFileInfo(path).size(), 133) << "always 60 values";

    CValueListDlg other;
    other.openRegisters(block(3, 1, 10, {}), NoConnection, 2, 1, 1, 10);
    // The file is loaded as 16-bit words into a fresh list of the same kind, and the request
    // reproduces the saved values.
    CPatternFile file(CPatternFile::Words);
    ASSERT_TRUE(file.loadFile(path, CPatternFile::Words));
    ASSERT_TRUE(other.takePattern(file));
    EXPECT_EQ(other.request().words, (std::vector<quint16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    CValueListDlg floats;
    floats.openRegisters(block(3, 1, 10, {}), NoConnection, DisplayFormat::FloatMsrf, 1, 1, 4);
    CPatternFile wrongKind(CPatternFile::Floats);
    // A float pattern refuses the 16-bit file, and the float list refuses the loaded 16-bit
    // pattern as well.
    EXPECT_FALSE(wrongKind.loadFile(path, CPatternFile::Floats)) << "a 16-bit file in the float list";
    EXPECT_FALSE(floats.takePattern(file));
}

TEST(MaskWriteDlg, DefaultsBoxesAndRequest)
{
    CMaskWriteDlg dlg;
    // The dialog opens on slave 7 and the block's address. The and mask starts as all ones and the
    // or mask as all zeros.
    dlg.open(block(3, 40, 4, {}));
    EXPECT_EQ(dlg.node.toStdString(), "7");
    EXPECT_EQ(dlg.address.toStdString(), "40");
    EXPECT_EQ(dlg.andMask, 0xFFFF);
    EXPECT_EQ(dlg.orMask, 0x0000);
    // Box i stands for bit 15 - i. Clearing box 0 of the and mask gives 0x7FFF, and checking box
    // 15 of the or mask gives 0x0001.
    CMaskWriteDlg::setBox(dlg.andMask, 0, false); // the leftmost box is bit 15
    CMaskWriteDlg::setBox(dlg.orMask, 15, true);
    EXPECT_TRUE(CMaskWriteDlg::boxChecked(dlg.orMask, 15));
    dlg.node = QStringLiteral("300");
    QString message;
    // Node 300 passes the checks and is reduced into a byte.
    EXPECT_TRUE(dlg.validate(message));
    const CWriteRequest r = dlg.request();
    EXPECT_EQ(r.functionCode, 22);
    EXPECT_EQ(r.slave, 44) << "300 modulo 256";
    EXPECT_EQ(r.quantity, 2);
    // Function 22 carries two words, the and mask followed by the or mask.
    EXPECT_EQ(r.words, (std::vector<quint16>{0x7FFF, 0x0001}));
    dlg.address = QStringLiteral("-1");
    EXPECT_FALSE(dlg.validate(message));
    EXPECT_EQ(message.toStdString(), "Enter a positive integer.");
}

TEST(UserCmdDlg, RtuCommandInHexAndDecimal)
{
    CUserCmdDlg dlg;
    // The arguments are the link name, the protocol, the TCP flag, the display format and slave 1.
    // RTU over a line takes the command as bytes.
    dlg.open(QStringLiteral("line"), Protocol::Rtu, false, DisplayFormat::Hex, 1);
    EXPECT_TRUE(dlg.byteEntry());
    QString error;
    EXPECT_TRUE(dlg.editFunction(QStringLiteral("03"), error));
    EXPECT_TRUE(dlg.editData(QStringLiteral("00,00,00,0A"), error));
    // The CRC is computed over 01 03 00 00 00 0A and shown in the order it is sent.
    EXPECT_EQ(dlg.checksumText().toStdString(), "C5,CD");
    EXPECT_EQ(dlg.frame().toHex().toStdString(), "01030000000ac5cd");
    // Spaces separate bytes as well as commas do.
    EXPECT_TRUE(dlg.editData(QStringLiteral("00 00 00 0A,"), error)) << "a trailing separator is allowed";
    EXPECT_EQ(dlg.frame().toHex().toStdString(), "01030000000ac5cd");

    // In decimal, 0x0A shows as 10, 0xC5 as 197 and 0xCD as 205.
    dlg.setHexDisplay(false);
    EXPECT_EQ(dlg.slaveText().toStdString(), "1");
    EXPECT_EQ(dlg.dataText().toStdString(), "0,0,0,10");
    EXPECT_EQ(dlg.checksumText().toStdString(), "197,205");

    // Once an answer is set, it is enabled and shown in the current display base.
    dlg.setResponse(QByteArray::fromHex("0103020005"));
    EXPECT_TRUE(dlg.responseEnabled());
    EXPECT_EQ(dlg.responseText().toStdString(), "1,3,2,0,5");
}

TEST(UserCmdDlg, RefusedEntries)
{
    CUserCmdDlg dlg;
    dlg.open(QStringLiteral("line"), Protocol::Rtu, false, DisplayFormat::Hex, 1);
    QString error;
    // The empty field between the two commas stops parsing, and the byte 1 read before it is kept.
    EXPECT_FALSE(dlg.editData(QStringLiteral("1,,2"), error));
    EXPECT_EQ(error.toStdString(), "Invalid Character in String");
    EXPECT_EQ(dlg.data().toHex().toStdString(), "01") << "the bytes read before the error stay";
    // 0x1FF is 511, which does not fit in a byte.
    EXPECT_FALSE(dlg.editData(QStringLiteral("1FF"), error));
    EXPECT_EQ(error.toStdString(), "Value Too Large");
    EXPECT_TRUE(dlg.editSlave(QStringLiteral("FF"), error));
    EXPECT_EQ(dlg.slave(), 255);
    // In hex, "G" is still taken, and it gives slave 0.
    EXPECT_TRUE(dlg.editSlave(QStringLiteral("G"), error));
    EXPECT_EQ(dlg.slave(), 0);

    dlg.setHexDisplay(false);
    EXPECT_TRUE(dlg.editSlave(QStringLiteral("255"), error));
    // 256 is refused in decimal, and the slave keeps its last good value, 255.
    EXPECT_FALSE(dlg.editSlave(QStringLiteral("256"), error));
    EXPECT_EQ(error.toStdString(), "Invalid Slave Address");
    EXPECT_EQ(dlg.slave(), 255);
    EXPECT_FALSE(dlg.editFunction(QStringLiteral("-1"), error));
    EXPECT_EQ(error.toStdString(), "Invalid Function");
}

TEST(UserCmdDlg, AsciiLineTypesTheFrameText)
{
    CUserCmdDlg dlg;
    // An ASCII line has its data typed as hex text, without separators.
    dlg.open(QStringLiteral("line"), Protocol::Ascii, false, DisplayFormat::UnsignedDecimal, 1);
    EXPECT_FALSE(dlg.byteEntry());
    QString error;
    EXPECT_TRUE(dlg.editFunction(QStringLiteral("03"), error));
    EXPECT_TRUE(dlg.editData(QStringLiteral("0000000A"), error));
    // The LRC of 01 03 00 00 00 0A is the two's complement of their sum: the sum is 0x0E, and
    // 0x100 - 0x0E = 0xF2.
    EXPECT_EQ(dlg.checksumText().toStdString(), "F2");
    EXPECT_EQ(dlg.frame().toStdString(), ":01030000000AF2\r\n");
    // The frame is the colon, 12 hex digits, the two LRC digits, and then CR LF: 1 + 12 + 2 + 2 =
    // 17.
    EXPECT_EQ(dlg.frame().size(), 17);

    // A modbus/TCP connection and no connection at all take bytes.
    dlg.open(QStringLiteral("tcp"), Protocol::Ascii, true, DisplayFormat::Hex, 1);
    EXPECT_TRUE(dlg.byteEntry());
    dlg.open(QString(), Protocol::None, false, DisplayFormat::Hex, 1);
    EXPECT_TRUE(dlg.byteEntry());
    dlg.open(QStringLiteral("enron"), Protocol::LongAscii, false, DisplayFormat::Hex, 1);
    EXPECT_FALSE(dlg.byteEntry()) << "an ASCII line of 32-bit registers frames text as well";
    // A command given as bytes is framed exactly as the same command typed as text.
    dlg.setCommand(QByteArray::fromHex("01030000000A"));
    EXPECT_EQ(dlg.frame().toStdString(), ":01030000000AF2\r\n");
}

// How long a raw command may be on each kind of link, and what a raw answer tells of itself.
TEST(UserCmdDlg, CommandLimitsAndTheAnswersOwnOutcome)
{
    EXPECT_EQ(CUserCmdDlg::maxCommandBytes(Protocol::None, true), 254) << "unit id + one PDU";
    EXPECT_EQ(CUserCmdDlg::maxCommandBytes(Protocol::Ascii, false), 257) << "511 hex digits of data";
    EXPECT_EQ(CUserCmdDlg::maxCommandBytes(Protocol::LongAscii, false), 257);
    // Over RTU the limit is twice the ASCII figure: 514 = 2 × 257.
    EXPECT_EQ(CUserCmdDlg::maxCommandBytes(Protocol::Rtu, false), 514);

    struct Case
    {
        const char* what;
        QByteArray answer;
        int protocol;
        bool tcp;
        qint32 code;
    };
    // An exception answer sets the function's high bit (0x83, 0x86) and carries one code byte,
    // which is returned. A missing code or one extra byte gives InvalidResponse, and code 0 comes
    // back as 1. RTU and ASCII answers keep their check bytes: for example, 01 + 83 + 02 = 0x86,
    // whose LRC is 0x7A. A normal answer gives 0.
    const Case cases[] = {
        {"TCP answer", QByteArray::fromHex("01030200 05"), Protocol::None, true, 0},
        {"TCP exception", QByteArray::fromHex("018602"), Protocol::None, true, 2},
        {"TCP exception without its code", QByteArray::fromHex("0186"), Protocol::None, true,
         Completion::InvalidResponse},
        {"TCP exception with a byte more", QByteArray::fromHex("01860200"), Protocol::None, true,
         Completion::InvalidResponse},
        {"TCP exception code 0", QByteArray::fromHex("018600"), Protocol::None, true, 1},
        {"RTU exception", QByteArray::fromHex("018302C0F1"), Protocol::Rtu, false, 2},
        {"RTU exception without its code", QByteArray::fromHex("01864260"), Protocol::Rtu, false,
         Completion::InvalidResponse},
        {"RTU answer", QByteArray::fromHex("0103020005"), Protocol::Rtu, false, 0},
        {"ASCII exception", QByteArray(":0183027A\r\n"), Protocol::Ascii, false, 2},
        {"ASCII exception without its code", QByteArray(":018679\r\n"), Protocol::Ascii, false,
         Completion::InvalidResponse},
        {"ASCII answer", QByteArray(":0103020005F5\r\n"), Protocol::Ascii, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CUserCmdDlg::answerCode(c.answer, c.protocol, c.tcp), c.code) << c.what;
}
