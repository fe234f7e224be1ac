/*
 * Checks how a document's definition is edited through DefinitionEdits and through the CArrayDlg
 * dialog. Each edit is judged by the value it stores, the document's modified flag and the update
 * hints that reach an attached view. The fixture chains a FakeLibrary into a connection list, a
 * host and the document, and a HintLog view records every hint the document sends. The bar edits
 * check length limits that depend on the connection's protocol, the point type and the address.
 * The dialog keeps its own narrower ranges and scan rate units, and applying it clears the data of
 * the last reply.
 */
#include "display/ArrayDlg.h"
#include "display/DefinitionEdits.h"

#include "link/ConnectionList.h"
#include "scan/DocumentHost.h"
#include "scan/DocumentView.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"

#include "link/FakeLibrary.h"

#include <gtest/gtest.h>

namespace {

// Keeps every hint in the order it arrives, so a test can compare the whole sequence after
// clearing it.
class HintLog : public CDocumentView
{
public:
    void onUpdate(int hint) override { hints.push_back(hint); }
    std::vector<int> hints;
};

class Definition : public ::testing::Test
{
protected:
    // Members are built in declaration order, so lib, list and host exist before doc takes host.
    // The view is attached here and detached in the destructor body, while both doc and log are
    // still alive.
    Definition() : list(lib), host(&list), doc(host) { doc.addView(&log); }
    ~Definition() override { doc.removeView(&log); }

    FakeLibrary lib;
    CConnectionList list;
    CDocumentHost host;
    CQuorvel64Doc doc;
    HintLog log;
};

TEST_F(Definition, BarEditsTakeValidChangedValuesOnly)
{
    // apply is one of DefinitionEdits' apply functions. taken says whether the text should be
    // accepted, and hint is the single hint expected when it is.
    struct Case
    {
        bool (*apply)(CQuorvel64Doc&, const QString&);
        const char* text;
        bool taken;
        int hint;
    };
    const std::vector<Case> cases = {
        {&DefinitionEdits::applySlave, "300", false, 0},
        {&DefinitionEdits::applySlave, "0", false, 0},
        {&DefinitionEdits::applySlave, "1", false, 0}, // unchanged
        {&DefinitionEdits::applySlave, " 17x", true, 101},
        {&DefinitionEdits::applySlave, "abc", false, 0},
        {&DefinitionEdits::applyAddress, "65537", false, 0},
        {&DefinitionEdits::applyAddress, "40", true, 102},
        {&DefinitionEdits::applyLength, "2001", false, 0},
        {&DefinitionEdits::applyLength, "2000", true, 103},
        {&DefinitionEdits::applyLength, "-5", false, 0},
    };
    // The cases share one document and run in order, so a later case sees the values stored by
    // earlier ones. Clearing the hints and the modified flag first makes each check depend on that
    // one apply alone.
    for (const Case& c : cases) {
        log.hints.clear();
        doc.setModified(false);
        EXPECT_EQ(c.apply(doc, QString::fromLatin1(c.text)), c.taken) << c.text;
        EXPECT_EQ(doc.isModified(), c.taken) << c.text;
        // An accepted text sends exactly one hint and a refused one sends none, so a refusal must
        // leave the document untouched.
        EXPECT_EQ(log.hints, c.taken ? std::vector<int>{c.hint} : std::vector<int>{}) << c.text;
    }
    // The last accepted case of each field decides these values: " 17x" stored 17, "40" stored 40
    // and "2000" stored 2000 after "2001" was refused. The slave text keeps the form " 17" rather
    // than "17".
    EXPECT_EQ(doc.definition().slave, 17);
    EXPECT_EQ(doc.definition().address, 40);
    EXPECT_EQ(doc.definition().quantity, 2000);
    EXPECT_EQ(DefinitionEdits::slaveText(doc), QStringLiteral(" 17"));
}

TEST_F(Definition, LengthFitsWhatOneReadOfThePointTypeCanAnswer)
{
    CConnectionSettings enron;
    enron.name = QStringLiteral("enron");
    enron.protocol = Protocol::LongRtu;
    list.add(enron, 7);
    CConnectionSettings rtu;
    rtu.name = QStringLiteral("rtu");
    rtu.protocol = Protocol::Rtu;
    list.add(rtu, 8);
    struct Case
    {
        const char* connection;
        int pointType;
        quint16 address;
        int most; // the longest length taken
    };
    // The table expects 2000 for bit types and 125 for registers on the Rtu connection at any
    // address. On the LongRtu connection, registers are limited to 62 from address 5001 up while
    // 5000 still allows 125, and bits stay at 2000. An unknown connection name gets the plain 125.
    const Case cases[] = {
        {"rtu", PointType::CoilStatus, 1, 2000},         {"rtu", PointType::InputStatus, 1, 2000},
        {"rtu", PointType::HoldingRegister, 1, 125},     {"rtu", PointType::InputRegister, 1, 125},
        {"rtu", PointType::HoldingRegister, 5001, 125},  {"enron", PointType::HoldingRegister, 5000, 125},
        {"enron", PointType::HoldingRegister, 5001, 62}, {"enron", PointType::InputRegister, 7001, 62},
        {"enron", PointType::CoilStatus, 5001, 2000},    {"nowhere", PointType::HoldingRegister, 1, 125},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.connection) + " type " + std::to_string(c.pointType) + " at " +
                                 std::to_string(c.address);
        doc.setConnectionName(QString::fromLatin1(c.connection));
        doc.setPointType(quint8(c.pointType));
        doc.setStartAddress(c.address);
        // Resetting the length to 1 makes the refused "beyond" leave quantity 1. It also makes the
        // accepted "most" a real change, so it is not refused as unchanged.
        doc.setLength(1);
        EXPECT_EQ(DefinitionEdits::maxLength(doc), c.most) << what;
        const QString most = QString::number(c.most);
        const QString beyond = QString::number(c.most + 1);
        EXPECT_TRUE(DefinitionEdits::accepts(doc, DefinitionEdits::Field::Length, most)) << what;
        EXPECT_FALSE(DefinitionEdits::accepts(doc, DefinitionEdits::Field::Length, beyond)) << what;
        // The range message must quote the same upper bound that maxLength and accepts use.
        EXPECT_EQ(DefinitionEdits::rangeMessage(doc, DefinitionEdits::Field::Length),
                  QStringLiteral("Enter an integer between 1 and %1.").arg(c.most))
            << what;
        EXPECT_FALSE(DefinitionEdits::applyLength(doc, beyond)) << what;
        EXPECT_EQ(doc.definition().quantity, 1) << what;
        EXPECT_TRUE(DefinitionEdits::applyLength(doc, most)) << what;
        EXPECT_EQ(doc.definition().quantity, c.most) << what;
    }
}

TEST_F(Definition, AddressFieldInHexAndAt65536)
{
    // With hex addresses on, "ff" is read as 255 and shown as four hex digits.
    doc.toggleHexAddresses();
    EXPECT_TRUE(DefinitionEdits::applyAddress(doc, QStringLiteral("ff")));
    EXPECT_EQ(doc.definition().address, 255);
    EXPECT_EQ(DefinitionEdits::addressText(doc), QStringLiteral("00ff"));
    doc.toggleHexAddresses();
    // Back in decimal, "65536" is accepted but stores 0, and the address text still reads "65536".
    EXPECT_TRUE(DefinitionEdits::applyAddress(doc, QStringLiteral("65536")));
    EXPECT_EQ(doc.definition().address, 0);
    EXPECT_EQ(DefinitionEdits::addressText(doc), QStringLiteral("65536"));
    // A second "65536" is refused because it compares equal to the stored 0 once both are taken as
    // 16-bit values.
    EXPECT_FALSE(DefinitionEdits::applyAddress(doc, QStringLiteral("65536"))) << "compared in 16 bits";
    doc.setStartAddress(1);
    // Decimal text is padded to four digits, as with 0001.
    EXPECT_EQ(DefinitionEdits::addressText(doc), QStringLiteral("0001"));
}

TEST_F(Definition, PointTypeAndCounters)
{
    // Index 2 is accepted and gives function code 3 with hint 104, while 0 is refused.
    EXPECT_FALSE(DefinitionEdits::applyPointType(doc, 0));
    EXPECT_TRUE(DefinitionEdits::applyPointType(doc, 2));
    EXPECT_EQ(doc.definition().functionCode, 3);
    EXPECT_EQ(log.hints, std::vector<int>{104});
    // Twelve requests taken for the document, eleven answered.
    CConnectionSettings s;
    s.name = QStringLiteral("C");
    list.add(s, 9);
    doc.setConnectionName(s.name);
    // Twelve submitted polls and eleven successful answers give the two counter texts.
    // resetCounters zeroes both, and its last hint is 112.
    ASSERT_TRUE(DocumentSetup::submitPolls(doc, 12));
    for (int i = 0; i < 11; ++i)
        DocumentSetup::answer(doc, Completion::Success);
    EXPECT_EQ(DefinitionEdits::pollCounterText(doc), QStringLiteral("Number of Polls: 12"));
    EXPECT_EQ(DefinitionEdits::responseCounterText(doc), QStringLiteral("Valid Slave Responses: 11"));
    DefinitionEdits::resetCounters(doc);
    EXPECT_EQ(doc.pollCount(), 0);
    EXPECT_EQ(doc.responseCount(), 0);
    EXPECT_EQ(log.hints.back(), 112);
}

TEST_F(Definition, DialogRangesAreNarrowerThanTheBar)
{
    doc.setLength(2000);
    CArrayDlg dlg;
    dlg.open(doc, list);
    // The dialog opens with the document's length 2000, which its own range of 1 to 128 would
    // refuse.
    EXPECT_EQ(dlg.length, QStringLiteral("2000"));
    struct Case
    {
        const char* slave;
        const char* address;
        const char* length;
        const char* rate;
        CArrayDlg::Field field;
        const char* message;
    };
    // Each failing case has only one bad field, and the last case sits at every upper bound at
    // once, which must pass.
    const std::vector<Case> cases = {
        {"248", "1", "10", "1000", CArrayDlg::Slave, "Enter an integer between 1 and 247."},
        {"1", "0", "10", "1000", CArrayDlg::Address, "Enter an integer between 1 and 65535."},
        {"1", "65536", "10", "1000", CArrayDlg::Address, "Enter an integer between 1 and 65535."},
        {"1", "1", "2000", "1000", CArrayDlg::Length, "Enter an integer between 1 and 128."},
        {"1", "1", "x", "1000", CArrayDlg::Length, "Enter an integer between 1 and 128."},
        {"1", "1", "128", "4", CArrayDlg::ScanRate, "Enter an integer between 5 and 10000."},
        {"247", "65535", "128", "10000", CArrayDlg::None, ""},
    };
    for (const Case& c : cases) {
        dlg.slave = QString::fromLatin1(c.slave);
        dlg.address = QString::fromLatin1(c.address);
        dlg.length = QString::fromLatin1(c.length);
        dlg.scanRate = QString::fromLatin1(c.rate);
        QString message;
        CArrayDlg::Field field = CArrayDlg::None;
        // validate returns true only when it leaves field at None. Otherwise it names the failing
        // field and fills message.
        EXPECT_EQ(dlg.validate(message, field), c.field == CArrayDlg::None) << c.message;
        EXPECT_EQ(field, c.field);
        if (c.field != CArrayDlg::None) {
            EXPECT_EQ(message, QString::fromLatin1(c.message));
        }
    }
}

TEST_F(Definition, ScanRateUnits)
{
    struct Case
    {
        const char* rate;
        bool seconds;
        int stored;
        const char* reopened;
        bool reopenedSeconds;
    };
    // The seconds flag multiplies by 1000, so "5" seconds stores 5000. On reopening, 5000 or less
    // shows as milliseconds, while 5500, 6000 and 10000000 show as whole seconds; 5500 reads "5",
    // with the fraction dropped.
    const std::vector<Case> cases = {
        {"5", true, 5000, "5000", false},         {"6", true, 6000, "6", true},
        {"10000", true, 10000000, "10000", true}, {"5500", false, 5500, "5", true},
        {"5000", false, 5000, "5000", false},
    };
    for (const Case& c : cases) {
        CArrayDlg dlg;
        dlg.open(doc, list);
        dlg.scanRate = QString::fromLatin1(c.rate);
        dlg.seconds = c.seconds;
        dlg.apply(doc);
        EXPECT_EQ(doc.scanRate(), c.stored) << c.rate;
        CArrayDlg again;
        again.open(doc, list);
        EXPECT_EQ(again.scanRate, QString::fromLatin1(c.reopened)) << c.rate;
        EXPECT_EQ(again.seconds, c.reopenedSeconds) << c.rate;
    }
}

TEST_F(Definition, ConfirmedDialogClearsTheDataAndSendsItsHints)
{
    CConnectionSettings s;
    s.name = QStringLiteral("A");
    list.add(s, 1);
    s.name = QStringLiteral("B");
    list.add(s, 2);
    doc.setConnectionName(QStringLiteral("B"));
    // The answer writes 9 into data[5], so the check below can see that applying the dialog clears
    // the reply data.
    DocumentSetup::answer(doc, Completion::Success, [](CModbusMsg& r) { r.data[5] = 9; });
    CArrayDlg dlg;
    dlg.open(doc, list);
    // The connections are listed in the order they were added, and the index points at the
    // document's current connection "B".
    EXPECT_EQ(dlg.connections, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(dlg.connectionIndex, 1);
    dlg.connectionIndex = 0;
    dlg.pointTypeIndex = 3;
    dlg.slave = QStringLiteral("9");
    dlg.address = QStringLiteral("100");
    dlg.length = QStringLiteral("20");
    log.hints.clear();
    dlg.apply(doc);
    EXPECT_EQ(doc.connectionName(), QStringLiteral("A"));
    EXPECT_EQ(doc.definition().functionCode, 4);
    EXPECT_EQ(doc.definition().slave, 9);
    EXPECT_EQ(doc.definition().address, 100);
    EXPECT_EQ(doc.definition().quantity, 20);
    // Applying the dialog also sets the completion code to 270 and zeroes the data. The two hints
    // arrive as 100 and then 105.
    EXPECT_EQ(doc.definition().completionCode, 270);
    EXPECT_EQ(doc.definition().data[5], 0);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(log.hints, (std::vector<int>{100, 105}));

    // An index of -1, meaning no selection, leaves the document with an empty connection name.
    dlg.connectionIndex = -1;
    dlg.apply(doc);
    EXPECT_TRUE(doc.connectionName().isEmpty());
}

} // namespace
