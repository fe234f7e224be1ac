/*
 * Checks CDocumentFile, the record that carries a scan document to and from its binary file.
 * fromDocument captures a document and its optional window Views, store writes the record to a
 * CArchive, load reads it back and returns an Outcome, and applyTo puts a loaded record into a
 * document and its views. GoldenBytes builds the expected files field by field from the documented
 * layout for each of ten versions. Stores are compared byte for byte, and loads of older versions
 * must default the fields those versions lack. Further tests cover unknown versions, truncated or
 * corrupt input, the file-head check, and tagged trailer records after the fixed layout, which are
 * skipped or dropped on damage without failing the load.
 */
#include "scan/DocumentFile.h"

#include "forms/GoldenBytes.h"
#include "items/MMI_RectItem.h"
#include "items/MMI_TxtItem.h"
#include "link/Archive.h"
#include "scan/DocumentHost.h"
#include "scan/DocumentView.h"
#include "scan/Quorvel64Doc.h"
#include "support/DocumentSetup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// Everything the windows are asked to do, in order, together with the hints the document sends.
class RecordingViews : public CDocumentFile::Views, public CDocumentView
{
public:
    // Registers itself as a view of the document for its whole lifetime so that document hints
    // reach onUpdate; the destructor unregisters it, so it must be destroyed before the document.
    explicit RecordingViews(CQuorvel64Doc& doc) : m_doc(doc) { m_doc.addView(this); }
    ~RecordingViews() override { m_doc.removeView(this); }

    // nullopt stands for having no frame window; with one, its placement is what gets stored.
    std::optional<CWindowPlacement> framePlacement() const override { return frame; }
    void applyPlacement(const CWindowPlacement& p) override
    {
        // Only the left edge is recorded, which is enough to tell placements apart: "placement 5"
        // for the sample file.
        events.push_back("placement " + std::to_string(p.rect.left()));
        applied = p;
    }
    void itemsLoaded(CFormItemList& items) override
    {
        // Reading the document's scan rate here shows whether the loaded rate has already been
        // applied when the items arrive.
        events.push_back("items " + std::to_string(items.size()) + " scanRate " +
                         std::to_string(m_doc.scanRate()));
    }
    bool hasDataView() const override { return dataView; }
    void closeCapture() override { events.push_back("close capture"); }
    bool reopenCapture(const QString& path) override
    {
        events.push_back("reopen " + path.toStdString());
        return reopenWorks;
    }
    void onUpdate(int hint) override
    {
        events.push_back("hint " + std::to_string(hint) + " scanRate " + std::to_string(m_doc.scanRate()));
    }

    std::optional<CWindowPlacement> frame;
    std::optional<CWindowPlacement> applied;
    bool dataView = false;
    bool reopenWorks = true;
    std::vector<std::string> events;

private:
    CQuorvel64Doc& m_doc;
};

// The sample document's stored fields.
void fill(CQuorvel64Doc& doc)
{
    // Every field gets a value different from a new document's, in the same order as sampleFile,
    // so a dropped or moved field shows up in the bytes.
    doc.setConnectionName(QStringLiteral("Line 1"));
    doc.setFormLock(true, QStringLiteral("secret"));
    CWindowPlacement placement;
    placement.minimised = 0;
    placement.maximised = 1;
    placement.rect.setCoords(5, 6, 405, 306);
    doc.setStoredPlacement(placement);
    doc.restoreScanRate(250);
    DocumentSetup::display(doc, [](CDisplayOptions& d) {
        d.font.height = -20;
        d.font.weight = 700;
        d.font.italic = 1;
        d.font.setFaceName(QStringLiteral("Arial"));
        d.foregroundColour = 0x112233;
        d.backgroundColour = 0x445566;
        d.statusColour = 0x778899;
        d.showTraffic = 1;
        d.hexAddresses = 1;
        d.displayFormat = 4;
    });
    auto text = std::make_unique<CMMI_TxtItem>();
    text->bounds.setCoords(1, 2, 3, 4);
    text->text = QStringLiteral("T");
    doc.formItems().append(std::move(text));
    auto rect = std::make_unique<CMMI_RectItem>();
    rect->bounds.setCoords(7, 8, 9, 10);
    doc.formItems().append(std::move(rect));
    DocumentSetup::capture(doc, [](CCaptureSettings& c) {
        c.on = 1;
        c.path = QStringLiteral("/tmp/cap.txt");
        c.intervalSeconds = -5;
        c.mode = 2;
    });
    doc.setExtraTexts(QStringLiteral("x1"), QStringLiteral("x2"));
    DocumentSetup::define(doc, [](CModbusMsg& d) {
        d.slave = 17;
        d.functionCode = 3;
        d.address = 0; // 65536
        d.quantity = 3;
        d.data[0] = 0xA1A2;
        d.data[1] = 0xB1B2;
        d.data[2] = 0xC1C2;
        d.connectionName = QStringLiteral("Line 1");
    });
}

// The sample document as a file of version number v, written from the documented layout.
QByteArray sampleFile(int v, qint32 spare = 0)
{
    // The version string is looked up by position, with v running from 1 to 10. Fields are then
    // gated by version: connection name from 10, lock from 5, placement from 3, capture block from
    // 6.
    GoldenBytes b;
    b.str(CDocumentFile::versionStrings()[v - 1].toLatin1().constData());
    if (v >= 10)
        b.str("Line 1");
    if (v >= 5)
        b.i32(1).str("secret");
    if (v >= 3)
        b.i32(0).i32(1).rect(5, 6, 405, 306);
    b.i32(250).font(-20, 700, 1, "Arial").u32(0x112233).u32(0x445566).u32(0x778899).i32(1).i32(1).i32(4);
    // Item list: a text item and a rectangle with default fields.
    b.i32(2);
    // Each item is preceded by a kind code, 1 for the text item and 4 for the rectangle; the
    // trailing fields are their defaults.
    b.i32(1).rect(1, 2, 3, 4).i32(0).i32(1).str("T").i32(1).i32(1).u32(0).u32(0xFFFFFF).defaultFont();
    b.i32(4).rect(7, 8, 9, 10).i32(0).i32(4).i32(1).u32(0).u32(0xFFFFFF).i32(1);
    if (v >= 6)
        b.i32(1).str("/tmp/cap.txt").i32(spare).str("x1").str("x2").i32(-5).i32(2);
    // The request also receives v; the version cases show its words being read from version 8 on
    // and its connection name from 10 on.
    b.request(v, 17, 3, 0, {0xA1A2, 0xB1B2, 0xC1C2}, "Line 1");
    return b;
}

QByteArray storeDoc(const CQuorvel64Doc& doc, const CDocumentFile::Views* views = nullptr)
{
    CArchive ar;
    // Without views there is no frame, so the document's stored placement is what gets written.
    CDocumentFile::fromDocument(doc, views).store(ar);
    return ar.data();
}

CDocumentFile::Outcome loadBytes(CQuorvel64Doc& doc, const QByteArray& bytes,
                                 CDocumentFile::Views* views = nullptr, QString* error = nullptr)
{
    CArchive ar(bytes);
    // The record starts from the document's current values, so a field an older version lacks
    // keeps what the document had. Only a Loaded outcome is applied, so failed and unknown loads
    // leave the document and its views untouched.
    CDocumentFile record = CDocumentFile::fromDocument(doc, views);
    const auto outcome = record.load(ar);
    if (outcome == CDocumentFile::Outcome::Loaded)
        record.applyTo(doc, views);
    if (error)
        *error = ar.error();
    return outcome;
}

class DocumentFileTest : public ::testing::Test
{
protected:
    CDocumentHost host;
};

TEST_F(DocumentFileTest, NewScanWindowStoresTheDocumentedBytes)
{
    CQuorvel64Doc doc(host);
    GoldenBytes expected;
    // A new document stores version "1.13", an empty name, no lock, an all-zero placement, scan
    // rate 1000, the default font and colours, display format 2, no items, an empty capture block,
    // and a request for slave 1, function 1, address 1 with 100 zero words.
    expected.str("1.13").str("").i32(0).str("").i32(0).i32(0).rect(0, 0, 0, 0).i32(1000).defaultFont();
    expected.u32(0).u32(0xC0C0C0).u32(0x0000FF).i32(0).i32(0).i32(2).i32(0);
    expected.i32(0).str("").i32(0).str("").str("").i32(0).i32(0);
    expected.request(10, 1, 1, 1, std::vector<quint16>(100, 0), "");
    EXPECT_EQ(storeDoc(doc).toHex(' '), expected.bytes().toHex(' '));
}

TEST_F(DocumentFileTest, StoresEveryFieldInTheDocumentedOrder)
{
    CQuorvel64Doc doc(host);
    fill(doc);
    EXPECT_EQ(storeDoc(doc).toHex(' '), sampleFile(10).toHex(' '));
}

TEST_F(DocumentFileTest, SavedDocumentReopensWithEveryStoredField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.q64"));
    CQuorvel64Doc original(host);
    fill(original);
    QString error;
    // A round trip through a real file on disk rather than an in-memory archive.
    ASSERT_TRUE(CDocumentFile::saveDocument(path, original, nullptr, &error)) << error.toStdString();

    CQuorvel64Doc doc(host);
    ASSERT_EQ(CDocumentFile::loadDocument(path, doc, nullptr, &error), CDocumentFile::Outcome::Loaded)
        << error.toStdString();
    EXPECT_EQ(doc.connectionName(), QStringLiteral("Line 1"));
    EXPECT_EQ(doc.formLocked(), 1);
    EXPECT_EQ(doc.formPassword(), QStringLiteral("secret"));
    EXPECT_EQ(doc.storedPlacement(), original.storedPlacement());
    EXPECT_EQ(doc.scanRate(), 250);
    EXPECT_EQ(doc.display().font, original.display().font);
    EXPECT_EQ(doc.display().foregroundColour, 0x112233u);
    EXPECT_EQ(doc.display().backgroundColour, 0x445566u);
    EXPECT_EQ(doc.display().statusColour, 0x778899u);
    EXPECT_EQ(doc.display().showTraffic, 1);
    EXPECT_EQ(doc.display().hexAddresses, 1);
    EXPECT_EQ(doc.display().displayFormat, 4);
    ASSERT_EQ(doc.formItems().size(), 2);
    EXPECT_EQ(doc.formItems().at(0)->toJson(10), original.formItems().at(0)->toJson(10));
    EXPECT_EQ(doc.formItems().at(1)->toJson(10), original.formItems().at(1)->toJson(10));
    EXPECT_EQ(doc.capture().on, 1); // headless: kept as stored, no file opened
    EXPECT_EQ(doc.capture().path, QStringLiteral("/tmp/cap.txt"));
    EXPECT_EQ(doc.extraText1(), QStringLiteral("x1"));
    EXPECT_EQ(doc.extraText2(), QStringLiteral("x2"));
    EXPECT_EQ(doc.capture().intervalSeconds, -5); // sign-extended
    EXPECT_EQ(doc.capture().mode, 2);
    EXPECT_EQ(doc.definition().slave, 17);
    EXPECT_EQ(doc.definition().functionCode, 3);
    EXPECT_EQ(doc.definition().address, 0);
    EXPECT_EQ(doc.definition().quantity, 3);
    EXPECT_EQ(doc.definition().data[2], 0xC1C2);
    EXPECT_EQ(doc.definition().connectionName, QStringLiteral("Line 1"));
    EXPECT_EQ(doc.definition().ownerId, doc.ownerId()); // not stored: stays the document's
    // The completion code is not stored either; after a load it reads 270, the same as a fresh
    // read with no answer yet.
    EXPECT_EQ(doc.definition().completionCode, 270);
    // Storing both documents must give the same bytes, which covers every field including those
    // not checked one by one above.
    EXPECT_EQ(storeDoc(doc), storeDoc(original));
}

struct OldVersionCase
{
    // Each flag says whether files of that version carry the field; the scan rate, display
    // options, items, slave and quantity are present in every version.
    int version;
    bool connection, lock, placement, capture, words, name;
};

class DocumentFileVersions : public ::testing::TestWithParam<OldVersionCase>
{
protected:
    CDocumentHost host;
};

TEST_P(DocumentFileVersions, LoadsThePresentFieldsAndDefaultsTheRest)
{
    const OldVersionCase c = GetParam();
    CQuorvel64Doc doc(host);
    // Values that only survive when the file does not carry the field.
    DocumentSetup::define(doc, [](CModbusMsg& d) {
        d.data[0] = 0x5555;
        d.connectionName = QStringLiteral("before");
    });
    CWindowPlacement placement;
    placement.rect.setCoords(1, 1, 2, 2);
    doc.setStoredPlacement(placement);
    doc.setFormLock(true, QString());
    doc.setExtraTexts(QStringLiteral("old"), QString());
    RecordingViews views(doc);

    // The spare value 12345 shows that the field is read past without being checked.
    const QByteArray bytes = sampleFile(c.version, 12345);
    QString error;
    ASSERT_EQ(loadBytes(doc, bytes, &views, &error), CDocumentFile::Outcome::Loaded) << error.toStdString();

    EXPECT_EQ(doc.connectionName(), c.connection ? QStringLiteral("Line 1") : QString());
    EXPECT_EQ(doc.formLocked(), c.lock ? 1 : 0);
    EXPECT_EQ(doc.formPassword(), c.lock ? QStringLiteral("secret") : QString());
    // The placement is applied to the views only when the file carries one.
    EXPECT_EQ(views.applied.has_value(), c.placement);
    EXPECT_EQ(doc.storedPlacement().rect.right(), c.placement ? 405 : 2);
    EXPECT_EQ(doc.scanRate(), 250);
    EXPECT_EQ(doc.display().displayFormat, 4);
    EXPECT_EQ(doc.formItems().size(), 2);
    EXPECT_EQ(doc.capture().on, c.capture ? 1 : 0);
    EXPECT_EQ(doc.extraText1(), c.capture ? QStringLiteral("x1") : QString());
    EXPECT_EQ(doc.capture().intervalSeconds, c.capture ? -5 : 0);
    EXPECT_EQ(doc.capture().mode, c.capture ? 2 : 0);
    EXPECT_EQ(doc.definition().slave, 17);
    EXPECT_EQ(doc.definition().quantity, 3);
    EXPECT_EQ(doc.definition().data[0], c.words ? 0xA1A2 : 0x5555);
    EXPECT_EQ(doc.definition().connectionName, c.name ? QStringLiteral("Line 1") : QStringLiteral("before"));
    EXPECT_EQ(views.events.back(), "hint 105 scanRate 250");
}

// The generator names each instance after its version, "v1" to "v10".
INSTANTIATE_TEST_SUITE_P(AllVersions, DocumentFileVersions,
                         ::testing::Values(OldVersionCase{1, false, false, false, false, false, false},
                                           OldVersionCase{2, false, false, false, false, false, false},
                                           OldVersionCase{3, false, false, true, false, false, false},
                                           OldVersionCase{4, false, false, true, false, false, false},
                                           OldVersionCase{5, false, true, true, false, false, false},
                                           OldVersionCase{6, false, true, true, true, false, false},
                                           OldVersionCase{7, false, true, true, true, false, false},
                                           OldVersionCase{8, false, true, true, true, true, false},
                                           OldVersionCase{9, false, true, true, true, true, false},
                                           OldVersionCase{10, true, true, true, true, true, true}),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

TEST_F(DocumentFileTest, UnknownVersionLeavesTheDocumentAsItWasWithoutHints)
{
    for (const char* version : {"1.14", "1.03", "5.00", ""}) {
        CQuorvel64Doc doc(host);
        fill(doc);
        const QByteArray before = storeDoc(doc);
        RecordingViews views(doc);
        GoldenBytes bytes;
        // Four strings that are not in the version list, followed by 500 filler bytes, so only the
        // version can decide the outcome.
        bytes.str(version).raw(QByteArray(500, '\x01'));
        EXPECT_EQ(loadBytes(doc, bytes, &views), CDocumentFile::Outcome::UnknownVersion) << version;
        EXPECT_TRUE(views.events.empty()) << version;
        // A refused version leaves the document exactly as it was and sends no events to the
        // views.
        EXPECT_EQ(storeDoc(doc), before) << version;
    }
}

TEST_F(DocumentFileTest, LoadingFollowsTheOrderOfEffects)
{
    CQuorvel64Doc doc(host);
    // Together with `dataView`, this makes the load close the running capture before reopening the
    // file's capture path.
    doc.setCaptureOn(true); // a capture is running in the data view
    RecordingViews views(doc);
    views.dataView = true;
    ASSERT_EQ(loadBytes(doc, sampleFile(10), &views), CDocumentFile::Outcome::Loaded);
    const std::vector<std::string> expected = {
        "placement 5",
        "items 2 scanRate 1000", // the scan rate is taken after the items
        "close capture",         "reopen /tmp/cap.txt", "hint 100 scanRate 250", "hint 105 scanRate 250",
    };
    EXPECT_EQ(views.events, expected);
    // The capture stays on because reopening it succeeded.
    EXPECT_EQ(doc.capture().on, 1);
}

TEST_F(DocumentFileTest, CaptureThatCannotBeReopenedIsLeftOff)
{
    CQuorvel64Doc doc(host);
    RecordingViews views(doc);
    views.dataView = true;
    views.reopenWorks = false;
    ASSERT_EQ(loadBytes(doc, sampleFile(10), &views), CDocumentFile::Outcome::Loaded);
    // A capture that cannot be reopened is switched off, but its path is kept as loaded.
    EXPECT_EQ(doc.capture().on, 0);
    EXPECT_EQ(doc.capture().path, QStringLiteral("/tmp/cap.txt"));
}

TEST_F(DocumentFileTest, SpareFieldIsIgnoredAndWrittenAsZero)
{
    CQuorvel64Doc doc(host);
    ASSERT_EQ(loadBytes(doc, sampleFile(10, -1)), CDocumentFile::Outcome::Loaded);
    // The spare -1 is read and then written back as 0.
    EXPECT_EQ(storeDoc(doc), sampleFile(10, 0));
}

TEST_F(DocumentFileTest, PlacementComesFromTheFrameWhenThereIsOneElseTheStoredOneIsWrittenBack)
{
    CQuorvel64Doc doc(host);
    ASSERT_EQ(loadBytes(doc, sampleFile(10)), CDocumentFile::Outcome::Loaded);
    // With no views, the loaded placement is written back unchanged.
    EXPECT_EQ(storeDoc(doc), sampleFile(10));

    RecordingViews views(doc);
    CWindowPlacement frame;
    frame.minimised = 1;
    frame.rect.setCoords(-10, 20, 30, 40);
    views.frame = frame;
    CArchive ar(storeDoc(doc, &views));
    CDocumentFile record;
    ASSERT_EQ(record.load(ar), CDocumentFile::Outcome::Loaded);
    // With a frame present, the frame's placement, not the stored one, goes into the file; it is
    // checked by loading into a bare record.
    EXPECT_EQ(record.placement, frame);
}

TEST_F(DocumentFileTest, EveryTruncatedFileFailsAndLeavesTheDocumentUntouched)
{
    const QByteArray file = sampleFile(10);
    CQuorvel64Doc doc(host);
    const QByteArray before = storeDoc(doc);
    RecordingViews views(doc);
    // Every prefix of the file shorter than the whole file, starting with the empty one, must fail
    // and give a reason.
    for (qsizetype n = 0; n < file.size(); ++n) {
        QString error;
        ASSERT_EQ(loadBytes(doc, file.left(n), &views, &error), CDocumentFile::Outcome::Failed) << n;
        ASSERT_FALSE(error.isEmpty());
    }
    // No events reached the views and the document's bytes are unchanged after all the failed
    // loads.
    EXPECT_TRUE(views.events.empty());
    EXPECT_EQ(storeDoc(doc), before);
}

TEST_F(DocumentFileTest, CorruptFilesGiveAReason)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // The head runs up to the item list, found as item count 2 followed by the start of the text
    // item; the size check makes sure the match is not an early chance hit.
    const QByteArray head =
        sampleFile(10).left(sampleFile(10).indexOf(QByteArray::fromHex("02000000010000000100")));
    ASSERT_GT(head.size(), 100);
    const std::vector<Case> cases = {
        {"two billion items", head + GoldenBytes().i32(2000000000).bytes(), "item count 2000000000"},
        {"unknown item kind", head + GoldenBytes().i32(1).i32(77).raw(QByteArray(40, 0)).bytes(),
         "unknown item kind code 77"},
        {"version string longer than the file", GoldenBytes().u8(255).u16(65535).u32(0x7FFFFFFF).bytes(),
         "runs past the end"},
    };
    for (const Case& c : cases) {
        CQuorvel64Doc doc(host);
        QString error;
        EXPECT_EQ(loadBytes(doc, c.bytes, nullptr, &error), CDocumentFile::Outcome::Failed) << c.name;
        // The error text must name the specific problem, not just report a failure.
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
    }
}

TEST_F(DocumentFileTest, MissingFileIsAFailureWithAReason)
{
    CQuorvel64Doc doc(host);
    QString error;
    // A path that cannot be opened is a failure with a reason, not an unknown version.
    EXPECT_EQ(CDocumentFile::loadDocument(QStringLiteral("/nonexistent/doc.q64"), doc, nullptr, &error),
              CDocumentFile::Outcome::Failed);
    EXPECT_FALSE(error.isEmpty());
}

TEST(DocumentFileVersionNumbers, ArePositionsInTheListOfTen)
{
    // A version's number is its 1-based position in the list, matched exactly: "1.1" is not
    // "1.10".
    EXPECT_EQ(CDocumentFile::versionNumber(QStringLiteral("1.04")), 1);
    EXPECT_EQ(CDocumentFile::versionNumber(QStringLiteral("1.10")), 7);
    EXPECT_EQ(CDocumentFile::versionNumber(QStringLiteral("1.13")), 10);
    EXPECT_EQ(CDocumentFile::versionNumber(QStringLiteral("1.14")), 0);
    EXPECT_EQ(CDocumentFile::versionNumber(QStringLiteral("1.1")), 0);
}

} // namespace

// A file whose head shows that it is no document is refused by its head, before the rest is read: here
// files beyond the size limit (sparse, so they take no disk), which a whole read would refuse for their
// size instead. A head that may be a document leaves the verdict to the whole read.
TEST(DocumentFileHead, NoDocumentIsRefusedByItsHead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* what;
        QByteArray head;
        CDocumentFile::Outcome outcome;
    };
    const Case cases[] = {
        {"text", QByteArray("hello, this is no document\n"), CDocumentFile::Outcome::UnknownVersion},
        {"an unknown version",
         QByteArray("\x04"
                    "9.99",
                    5),
         CDocumentFile::Outcome::UnknownVersion},
        {"a long string", QByteArray("\xFF\xFF\x00", 3), CDocumentFile::Outcome::UnknownVersion},
        {"a known version",
         QByteArray("\x04"
                    "1.13",
                    5),
         CDocumentFile::Outcome::Failed},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("big"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.head);
        // qint64(300) << 20 is 314572800 bytes. Only the head is real data; the rest is a sparse
        // hole.
        ASSERT_TRUE(file.resize(qint64(300) << 20)) << "a sparse file beyond the size limit";
        file.close();
        CDocumentFile record;
        QString error;
        EXPECT_EQ(CDocumentFile::readFile(path, record, &error), c.outcome) << c.what;
        // A head that may be a document leads to the whole read, which refuses the file for its
        // size.
        if (c.outcome == CDocumentFile::Outcome::Failed)
            EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << c.what << ": " << error.toStdString();
    }
    // An empty head, or one too short to tell, cannot be ruled out as a document.
    EXPECT_TRUE(CDocumentFile::headMayBeDocument(QByteArray()));
    EXPECT_TRUE(CDocumentFile::headMayBeDocument(QByteArray("\x04"
                                                            "1.",
                                                            3)))
        << "too short to tell";
    // A complete version string that is not in the list rules the head out.
    EXPECT_FALSE(CDocumentFile::headMayBeDocument(QByteArray("\x04"
                                                             "1.14",
                                                             5)));
}

// Display options beyond the fixed layout: the fixed part holds the nearest format older readers know,
// and the whole code and the address option follow in a tagged trailer record that they never read.
TEST_F(DocumentFileTest, LaterFormatsAndProtocolAddressesGoInATrailerAfterTheFixedLayout)
{
    struct Case
    {
        int format;
        int protocolAddresses;
        int fixed; // what the fixed layout holds
    };
    // Each case gives a format together with the nearest format that the fixed layout holds for
    // it; the 64-bit formats fall back to Hex, and protocolAddresses 1 needs the trailer even with
    // FloatMsrf.
    const Case cases[] = {
        {DisplayFormat::FloatBadc, 0, DisplayFormat::FloatMsrf},
        {DisplayFormat::FloatDcba, 0, DisplayFormat::FloatLsrf},
        {DisplayFormat::LongBadc, 0, DisplayFormat::LongMsrf},
        {DisplayFormat::UnsignedLongDcba, 0, DisplayFormat::UnsignedLongLsrf},
        {DisplayFormat::DoubleDcba, 0, DisplayFormat::DoubleLsrf},
        {DisplayFormat::Int64Abcd, 0, DisplayFormat::Hex},
        {DisplayFormat::UnsignedInt64Cdab, 0, DisplayFormat::Hex},
        {DisplayFormat::FloatMsrf, 1, DisplayFormat::FloatMsrf},
        {DisplayFormat::Int64Badc, 1, DisplayFormat::Hex},
    };
    for (const Case& c : cases) {
        CQuorvel64Doc doc(host);
        fill(doc);
        CDisplayOptions display = doc.display();
        display.displayFormat = c.format;
        display.protocolAddresses = c.protocolAddresses;
        doc.restoreDisplay(display);
        const QByteArray bytes = storeDoc(doc);

        // An older writer's file of the same window in the fixed format: the new file begins with it.
        CQuorvel64Doc older(host);
        fill(older);
        display.displayFormat = c.fixed;
        display.protocolAddresses = 0;
        older.restoreDisplay(display);
        const QByteArray fixed = storeDoc(older);
        // The new file must begin with exactly the bytes an older writer would produce for the
        // fallback format, so that older readers see a whole document.
        ASSERT_TRUE(bytes.startsWith(fixed)) << c.format;
        ASSERT_GT(bytes.size(), fixed.size()) << c.format;

        CQuorvel64Doc back(host);
        ASSERT_EQ(loadBytes(back, bytes), CDocumentFile::Outcome::Loaded) << c.format;
        EXPECT_EQ(back.display().displayFormat, c.format);
        EXPECT_EQ(back.display().protocolAddresses, c.protocolAddresses);
        // Loading restores the full format and address option from the trailer, and storing again
        // gives identical bytes.
        EXPECT_EQ(storeDoc(back), bytes) << c.format;
    }
}

TEST_F(DocumentFileTest, TrailerRecordsOfOthersAreSteppedOverAndADamagedOneCostsOnlyItself)
{
    CQuorvel64Doc doc(host);
    fill(doc);
    doc.setDisplayFormat(DisplayFormat::FloatBadc); // the fixed layout holds Floating Point (MSRF)
    const QByteArray bytes = storeDoc(doc);
    const QByteArray base = sampleFile(10);
    ASSERT_TRUE(bytes.startsWith(base));
    // `ours` is the display-options trailer alone; the bytes before it equal sampleFile(10).
    const QByteArray ours = bytes.mid(base.size());

    // A record some other feature wrote, before ours: ours is still found.
    GoldenBytes other;
    other.str("Register names").u32(3).u8(1).u8(2).u8(3);
    CQuorvel64Doc back(host);
    // A foreign record placed before ours must be stepped over, and ours is still read.
    ASSERT_EQ(loadBytes(back, base + other.bytes() + ours), CDocumentFile::Outcome::Loaded);
    EXPECT_EQ(back.display().displayFormat, DisplayFormat::FloatBadc);

    // A length beyond the end, a body cut short, a code this reader does not know: the document loads
    // in the format of its fixed layout.
    GoldenBytes tooLong;
    tooLong.str("Display options").u32(1000).i32(DisplayFormat::Int64Dcba);
    GoldenBytes shortBody;
    shortBody.str("Display options").u32(2).u8(20).u8(0);
    GoldenBytes unknownCode;
    unknownCode.str("Display options").u32(8).i32(4000).i32(0);
    // Each damaged trailer still loads, and the document falls back to the fixed layout's
    // FloatMsrf.
    for (const QByteArray& trailer : {tooLong.bytes(), shortBody.bytes(), unknownCode.bytes()}) {
        CQuorvel64Doc damaged(host);
        ASSERT_EQ(loadBytes(damaged, base + trailer), CDocumentFile::Outcome::Loaded);
        EXPECT_EQ(damaged.display().displayFormat, DisplayFormat::FloatMsrf);
    }
}

namespace {

CPointMap sampleMap()
{
    CPointMap map;
    // Two points, with non-ASCII text in a name and in a unit and a negative value in the last
    // field, so that text encoding and signed fields are both round-tripped.
    map.set(11,
            {QStringLiteral("Line voltage L1"), CPointInfo::WindowFormat, 0.1, 0.0, QStringLiteral("V"), 1});
    map.set(12, {QString::fromUtf8("Temperatur \xC3\xBC"), DisplayFormat::FloatMsrf, 1.0, -40.0,
                 QString::fromUtf8("\xC2\xB0"
                                   "C"),
                 -1});
    return map;
}

} // namespace

TEST_F(DocumentFileTest, PointMapFollowsTheFixedLayoutInATaggedRecord)
{
    CQuorvel64Doc doc(host);
    fill(doc);
    const QByteArray plain = storeDoc(doc);
    doc.setPointMap(sampleMap());
    const QByteArray named = storeDoc(doc);
    // Everything a reader of the fixed layout reads is as it was; the record follows it.
    ASSERT_TRUE(named.startsWith(plain));
    // What follows the fixed layout must be exactly one tagged record, the point map, whose body
    // loads back to the same map.
    CArchive rest(named.mid(plain.size()));
    QString tag;
    QByteArray body;
    ASSERT_TRUE(rest.readTaggedRecord(tag, body));
    EXPECT_EQ(tag, CDocumentFile::kPointMapTag);
    EXPECT_TRUE(rest.atEnd());
    CArchive in(body);
    CPointMap map;
    ASSERT_TRUE(map.load(in));
    EXPECT_EQ(map, sampleMap());

    // And without a map nothing follows: the bytes of a document that never had one.
    doc.setPointMap(CPointMap());
    // An empty map writes no record at all.
    EXPECT_EQ(storeDoc(doc), plain);
}

TEST_F(DocumentFileTest, DocumentsWithAndWithoutAMapOpenBothWays)
{
    QTemporaryDir dir;
    const QString withMap = dir.filePath(QStringLiteral("named.q64"));
    const QString withoutMap = dir.filePath(QStringLiteral("plain.q64"));
    CQuorvel64Doc original(host);
    fill(original);
    QString error;
    ASSERT_TRUE(CDocumentFile::saveDocument(withoutMap, original, nullptr, &error)) << error.toStdString();
    original.setPointMap(sampleMap());
    ASSERT_TRUE(CDocumentFile::saveDocument(withMap, original, nullptr, &error)) << error.toStdString();

    CQuorvel64Doc doc(host);
    ASSERT_EQ(CDocumentFile::loadDocument(withMap, doc, nullptr, &error), CDocumentFile::Outcome::Loaded);
    EXPECT_EQ(doc.pointMap(), sampleMap());
    EXPECT_EQ(storeDoc(doc), storeDoc(original));
    // A file without a map leaves the document without one.
    ASSERT_EQ(CDocumentFile::loadDocument(withoutMap, doc, nullptr, &error), CDocumentFile::Outcome::Loaded);
    EXPECT_TRUE(doc.pointMap().isEmpty());
    original.setPointMap(CPointMap());
    EXPECT_EQ(storeDoc(doc), storeDoc(original));
}

TEST_F(DocumentFileTest, OtherTaggedRecordsAreSkippedAndDamagedOnesCostOnlyThemselves)
{
    CQuorvel64Doc source(host);
    fill(source);
    const QByteArray plain = storeDoc(source);
    CArchive mapBody;
    sampleMap().store(mapBody);
    CArchive other;
    // Building blocks for the cases: a foreign record, our point-map record, and a point-map
    // record whose body cannot be read as a map.
    other.writeTaggedRecord(QStringLiteral("some.later.writer"), QByteArray("\x01\x02\x03", 3));
    CArchive ours;
    ours.writeTaggedRecord(CDocumentFile::kPointMapTag, mapBody.data());
    CArchive damagedBody;
    damagedBody.writeTaggedRecord(CDocumentFile::kPointMapTag, QByteArray("\xFF\xFF\xFF\x7F", 4));

    struct Case
    {
        const char* what;
        QByteArray trailer;
        bool mapRead;
    };
    // The map is read only when its record is intact; cut records, lengths past the end,
    // unreadable bodies and stray bytes all still let the document load.
    const std::vector<Case> cases = {
        {"a record of another writer first", other.data() + ours.data(), true},
        {"a record of another writer after", ours.data() + other.data(), true},
        {"a cut record", ours.data().left(ours.data().size() - 3), false},
        {"a length past the end", other.data().left(5) + QByteArray("\xFF\xFF\xFF\xFF", 4), false},
        {"a body that does not read", damagedBody.data(), false},
        {"stray bytes", QByteArray("\x07", 1), false},
    };
    for (const Case& c : cases) {
        CQuorvel64Doc doc(host);
        EXPECT_EQ(loadBytes(doc, plain + c.trailer), CDocumentFile::Outcome::Loaded) << c.what;
        EXPECT_EQ(doc.pointMap().isEmpty(), !c.mapRead) << c.what;
        if (c.mapRead) {
            EXPECT_EQ(doc.pointMap(), sampleMap()) << c.what;
        }
        // Whatever the trailer, the fixed layout stored back out matches the original document's.
        EXPECT_EQ(storeDoc(doc).left(plain.size()), plain) << c.what;
    }
}
