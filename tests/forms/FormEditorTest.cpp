// Editing a custom form without its window: rubber bands that insert items of every kind through
// their dialogs, moving, resizing, right-click properties and deleting, the editor's own keys and undo,
// and a built form saved and opened again byte for byte.
#include "forms/FormScreen.h"

#include "forms/BmpPropDlg.h"
#include "forms/CoilPropDlg.h"
#include "forms/ETextDlg.h"
#include "forms/EnumPropDlg.h"
#include "forms/RectPropDlg.h"
#include "forms/ScriptedFormAnswers.h"
#include "items/MMI_BmpItem.h"
#include "items/MMI_DiscreteItem.h"
#include "items/MMI_HotTxtItem.h"
#include "items/MMI_RectItem.h"
#include "items/MMI_RegisterItem.h"
#include "items/MMI_TextEnumItem.h"
#include "items/MMI_TxtItem.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/DocumentFile.h"
#include "scan/DocumentHost.h"
#include "scan/Quorvel64Doc.h"

#include "link/FakeLibrary.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Fixture with one connection named "PLC", registered under the fake library's next handle,
// adopted by the host and set as the custom form's connection, and a 400 by 300 form screen whose
// questions go to the scripted prompter. The members must stay in this order, because C++ builds
// them in declaration order and each one takes a reference to one declared above it.
class FormEditorTest : public ::testing::Test
{
protected:
    FormEditorTest()
    {
        CConnectionSettings settings;
        settings.name = QStringLiteral("PLC");
        // The connection must be in the list before the host adopts it by name; the document then
        // uses that name, and inserted value items carry "PLC" as their connection name, as the
        // first test checks.
        list.add(settings, library.nextHandle++);
        host.adoptConnection(settings.name);
        doc.setConnectionName(settings.name);
        // The 400 by 300 size sets the view edges that the pointer is held to: x 400 and y 0 are
        // the limits the clamping cases expect.
        screen.resize(QSize(400, 300));
    }

    // Press, a move to the midpoint, a move to the end, then release, so the screen sees the
    // pointer travel before the button comes up, as a mouse drag would give.
    void drag(QPoint from, QPoint to)
    {
        screen.press(from);
        screen.move((from + to) / 2);
        screen.move(to);
        screen.release(to);
    }

    // Inserts an item of a kind through a rubber band; `dialog` answers its property dialog.
    void insert(int kind, QRect band, std::function<bool(CPropertyDlg&)> dialog)
    {
        // The insert list is answered with a zero-based row, while kind codes start at 1; answers
        // are queued, so several insertions can be scripted before any of them runs.
        formPrompter.kinds.push_back(kind - 1);
        formPrompter.dialogs.push_back(std::move(dialog));
        drag(band.topLeft(), band.bottomRight());
    }

    static bool confirm(CPropertyDlg&) { return true; }

    FakeLibrary library;
    CConnectionList list{library};
    CDocumentHost host{&list};
    CQuorvel64Doc doc{host, CQuorvel64Doc::Kind::CustomForm};
    ScriptedPrompter prompter;
    ScriptedFormAnswers formPrompter{prompter};
    CFormScreen screen{doc, prompter};
};

// Inserts one item of each of the twelve kinds and checks the list offered, the caption of the
// dialog that opens, where the item lands and that the form is marked modified.
TEST_F(FormEditorTest, EveryKindIsInsertedThroughItsDialog)
{
    struct Case
    {
        int kind;
        QString caption;
    };
    const std::vector<Case> cases = {
        {CMMI_Item::TextKind, QStringLiteral("Simple Text Properties")},
        {CMMI_Item::DiscreteKind, QStringLiteral("Modbus Discrete Variable Properties")},
        {CMMI_Item::RegisterKind, QStringLiteral("Register Variable Properties")},
        {CMMI_Item::RectKind, QStringLiteral("Rectangle Properties")},
        {CMMI_Item::BitmapKind, QStringLiteral("Bitmap Properties")},
        {CMMI_Item::BarKind, QStringLiteral("Bar Graph Properties")},
        {CMMI_Item::TrendKind, QStringLiteral("Trend Chart Properties")},
        {CMMI_Item::DialKind, QStringLiteral("Dial Properties")},
        {CMMI_Item::EllipseKind, QStringLiteral("Ellipse Properties")},
        {CMMI_Item::TextEnumKind, QStringLiteral("Register Text Enumeration Properties")},
        {CMMI_Item::RegisterBitKind, QStringLiteral("Register Bit Mask Variable Properties")},
        {CMMI_Item::HotTextKind, QStringLiteral("Hot Text Properties")},
    };
    // The display default font is set so that register items can be shown to take its face name
    // when inserted.
    host.displayDefaults().font.setFaceName(QStringLiteral("Courier"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each on an empty form, so that the band starts over nothing.
        doc.formItems().clear();
        // No current item before the band, so the check at the end shows that the insertion makes
        // the new item current.
        screen.setCurrentIndex(-1);
        const int before = 0;
        doc.setModified(false);
        // Captions are cleared so that the comparison sees only the dialog opened by this
        // insertion.
        formPrompter.captions.clear();
        // A 100 by 60 band at (20, 30) is well over the size below which a release counts as a
        // click. The slave field is filled only on dialogs that have one.
        insert(c.kind, QRect(QPoint(20, 30), QPoint(120, 90)), [](CPropertyDlg& d) {
            if (d.has(CPropertyDlg::SlaveId))
                d.setText(CPropertyDlg::SlaveId, QStringLiteral("5"));
            return true;
        });
        EXPECT_EQ(formPrompter.offered, CFormScreen::insertKindTexts());
        EXPECT_EQ(formPrompter.captions, QStringList{c.caption});
        ASSERT_EQ(doc.formItems().size(), before + 1);
        const CMMI_Item* item = doc.formItems().at(before);
        EXPECT_EQ(item->itemType, c.kind);
        EXPECT_EQ(item->bounds.left(), 20);
        EXPECT_EQ(item->bounds.top(), 30);
        // The new item is made current through the index but not flagged as selected.
        EXPECT_EQ(item->selected, 0);
        EXPECT_EQ(screen.currentIndex(), before);
        EXPECT_TRUE(doc.isModified());
        // Only register items and the kinds derived from them pass this cast; for those the slave
        // from the dialog, the document's connection name and the default font face are checked.
        if (const auto* reg = dynamic_cast<const CMMI_RegisterItem*>(item)) {
            EXPECT_EQ(reg->request.slave, 5);
            EXPECT_EQ(reg->request.connectionName, QStringLiteral("PLC"));
            EXPECT_EQ(reg->logFont.faceName(), QStringLiteral("Courier"));
        }
    }
    // One insert-list entry per kind code, 1 to 12.
    EXPECT_EQ(CFormScreen::insertKindTexts().size(), 12);
}

// Cases of one press, move and release over an empty part of a form that already holds a text
// item, covering size, direction, clamping, cancelling and Draw First.
TEST_F(FormEditorTest, WhatARubberBandInserts)
{
    struct Case
    {
        const char* name;
        QPoint from;
        QPoint to;
        bool chosen;
        bool confirmed;
        bool drawFirst;
        // The count includes the text item placed before each case, so 2 means one item was
        // inserted and 1 means none.
        int items;       // afterwards, beside the one already there
        int asked;       // insert lists shown
        int rectangleAt; // index of the new rectangle, -1 for none
        QRect bounds;
    };
    // A band 10 wide counts even when only 3 tall, while 9 by 9 is taken as a click and offers
    // nothing. Dragging from (300, 200) to (900, -50) is held to (400, 0) and normalised to the
    // rectangle (300, 0) to (400, 200).
    const std::vector<Case> cases = {
        {"10 by 3 asks",
         {50, 50},
         {60, 53},
         true,
         true,
         false,
         2,
         1,
         1,
         QRect(QPoint(50, 50), QPoint(60, 53))},
        {"9 by 9 is a click", {50, 50}, {59, 59}, true, true, false, 1, 0, -1, {}},
        {"dragged up and left is normalised",
         {200, 150},
         {100, 100},
         true,
         true,
         false,
         2,
         1,
         1,
         QRect(QPoint(100, 100), QPoint(200, 150))},
        {"beyond the view is held at its edge",
         {300, 200},
         {900, -50},
         true,
         true,
         false,
         2,
         1,
         1,
         QRect(QPoint(300, 0), QPoint(400, 200))},
        {"insert list cancelled", {50, 50}, {150, 150}, false, true, false, 1, 1, -1, {}},
        {"dialog left with Delete", {50, 50}, {150, 150}, true, false, false, 1, 1, -1, {}},
        {"Draw First puts it in front",
         {50, 50},
         {150, 150},
         true,
         true,
         true,
         2,
         1,
         0,
         QRect(QPoint(50, 50), QPoint(150, 150))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.formItems().clear();
        auto text = std::make_unique<CMMI_TxtItem>();
        // The text item sits at (250, 250) to (300, 270), away from every press point, so each
        // band starts over nothing.
        text->bounds = QRect(QPoint(250, 250), QPoint(300, 270));
        doc.formItems().append(std::move(text));
        formPrompter.offered.clear();
        // With no kind queued, the scripted insert list is cancelled, which is what the cancelled
        // case relies on.
        if (c.chosen)
            formPrompter.kinds = {CMMI_Item::RectKind - 1};
        // The dialog answer clicks Draw First when asked and returns `confirmed`; false stands for
        // leaving the dialog with Delete, after which no rectangle remains.
        formPrompter.dialogs = {[&c](CPropertyDlg& d) {
            if (c.drawFirst)
                d.click(CRectPropDlg::DrawFirstId);
            return c.confirmed;
        }};
        screen.press(c.from);
        EXPECT_EQ(screen.mouseMode(), CFormScreen::MouseMode::RubberBand);
        screen.move(c.to);
        // While the band is being drawn, its top-left is still the press point, even for a drag up
        // and to the left; normalising happens only on release.
        EXPECT_EQ(screen.rubberBand().topLeft(), c.from);
        screen.release(c.to);
        EXPECT_EQ(screen.mouseMode(), CFormScreen::MouseMode::Idle);
        EXPECT_EQ(doc.formItems().size(), c.items);
        // A non-empty `offered` means the insert list was shown at all.
        EXPECT_EQ(formPrompter.offered.isEmpty() ? 0 : 1, c.asked);
        if (c.rectangleAt >= 0) {
            EXPECT_EQ(doc.formItems().at(c.rectangleAt)->itemType, CMMI_Item::RectKind);
            EXPECT_EQ(doc.formItems().at(c.rectangleAt)->bounds, c.bounds);
        }
        // Unused answers are dropped so they cannot be consumed by the next case, for instance the
        // kind queued for the click case.
        formPrompter.kinds.clear();
        formPrompter.dialogs.clear();
    }
}

// Moves one text item by dragging, resizes it through the size handle and with the keyboard steps,
// undoes those steps in reverse, and then shows that a locked form ignores each kind of edit.
TEST_F(FormEditorTest, MovingResizingAndNudgingWithUndo)
{
    auto text = std::make_unique<CMMI_TxtItem>();
    text->text = QStringLiteral("Level");
    text->bounds = QRect(QPoint(100, 100), QPoint(150, 120));
    CMMI_Item* item = doc.formItems().append(std::move(text));

    // The press lands inside the item, so the drag moves it by (20, 40): (100, 100)-(150, 120)
    // becomes (120, 140)-(170, 160).
    drag({110, 110}, {130, 150});
    EXPECT_EQ(item->bounds, QRect(QPoint(120, 140), QPoint(170, 160)));
    EXPECT_EQ(item->selected, 0);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(screen.currentIndex(), 0);

    // The pointer is held within the view: the item stops following at the edge.
    drag({125, 145}, {1000, 145});
    // The pointer is held at x 400, so the item moves by 400 - 125 = 275 and its left edge stops
    // at 395.
    EXPECT_EQ(item->bounds.left(), 120 + 400 - 125);

    // The size handle at the bottom-right corner.
    item->bounds = QRect(QPoint(100, 100), QPoint(150, 120));
    const QPoint handle = screen.sizeHandle().center();
    // The size handle is centred on the item's bottom-right corner.
    EXPECT_EQ(handle, QPoint(150, 120));
    screen.press(handle);
    EXPECT_EQ(screen.mouseMode(), CFormScreen::MouseMode::Resizing);
    // Dragging the corner to (200, 90), above the item's top, leaves a height of zero, so the
    // bottom stays at the top edge, 100, while the right edge follows to 200.
    screen.move({200, 90}); // never smaller than nothing
    screen.release({200, 90});
    EXPECT_EQ(item->bounds, QRect(QPoint(100, 100), QPoint(200, 100)));

    // (100, 100)-(200, 100) is nudged by (-1, 0), then by (0, 10), then grown by (5, 7), ending at
    // (99, 110)-(204, 117). The expected list below undoes these three steps one by one.
    screen.nudgeCurrent(-1, 0);
    screen.nudgeCurrent(0, 10);
    screen.resizeCurrent(5, 7);
    EXPECT_EQ(item->bounds, QRect(QPoint(99, 110), QPoint(204, 117)));

    // Undo steps back through each change; the item list is the form's own.
    const QRect expected[] = {QRect(QPoint(99, 110), QPoint(199, 110)),
                              QRect(QPoint(99, 100), QPoint(199, 100)),
                              QRect(QPoint(100, 100), QPoint(200, 100))};
    for (const QRect& r : expected) {
        ASSERT_TRUE(screen.canUndo());
        screen.undo();
        EXPECT_EQ(doc.formItems().at(0)->bounds, r);
    }
    // A click without a move changes nothing and leaves nothing to undo.
    while (screen.canUndo())
        screen.undo();
    screen.press({110, 105});
    screen.release({110, 105});
    EXPECT_FALSE(screen.canUndo());

    // A locked form is not edited.
    formPrompter.passwords = {QString()};
    screen.lock();
    // The bounds before the attempted edits, to show that the drag, nudge and delete all leave the
    // item as it was.
    const QRect locked = doc.formItems().at(0)->bounds;
    screen.press({110, 105});
    screen.move({200, 200});
    screen.release({200, 200});
    screen.nudgeCurrent(5, 5);
    screen.deleteCurrent();
    EXPECT_EQ(doc.formItems().size(), 1);
    EXPECT_EQ(doc.formItems().at(0)->bounds, locked);
    EXPECT_TRUE(screen.sizeHandle().isEmpty());
    screen.rightClick({110, 105});
    // No property dialog opens, so no caption is recorded.
    EXPECT_TRUE(formPrompter.captions.isEmpty());
}

// Right-click properties on a value item lying inside a large rectangle, with the delete question
// after a dialog left with Delete; then Draw First on a rectangle and deleting the current item,
// each undone.
TEST_F(FormEditorTest, RightClickPropertiesAndDelete)
{
    struct Case
    {
        const char* name;
        bool confirmed;
        int answer; // to "Do you want to delete this item?"
        int itemsAfter;
        bool asked;
    };
    // In the first case the queued Yes is never used, because no question is asked.
    const std::vector<Case> cases = {
        {"confirmed", true, CPrompter::AnswerYes, 2, false},
        {"Delete, then No keeps it with the new colour", false, CPrompter::AnswerNo, 2, true},
        {"Delete, then Yes removes it", false, CPrompter::AnswerYes, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.formItems().clear();
        auto rect = std::make_unique<CMMI_RectItem>();
        rect->bounds = QRect(QPoint(0, 0), QPoint(300, 200));
        doc.formItems().append(std::move(rect));
        auto reg = std::make_unique<CMMI_RegisterItem>();
        reg->bounds = QRect(QPoint(100, 100), QPoint(140, 115));
        auto* value = static_cast<CMMI_RegisterItem*>(doc.formItems().append(std::move(reg)));
        prompter.messages.clear();
        prompter.answers = {c.answer};
        // The colour answer is taken when the dialog's colour button is clicked.
        prompter.colours = {0x00FF00};
        formPrompter.dialogs = {[&c](CPropertyDlg& d) {
            d.click(CPropertyDlg::ColourSelectId);
            return c.confirmed;
        }};
        // Inside the large rectangle, away from its edges, the click goes to the value.
        screen.rightClick({102, 102});
        EXPECT_EQ(prompter.messages.isEmpty(), !c.asked);
        if (c.asked) {
            EXPECT_EQ(prompter.messages.constFirst(), QStringLiteral("Do you want to delete this item?"));
        }
        ASSERT_EQ(doc.formItems().size(), c.itemsAfter);
        if (c.itemsAfter == 2) {
            // The new colour is kept even when the dialog is then left with Delete and the answer
            // is No.
            EXPECT_EQ(value->textColor, 0x00FF00u);
        } else {
            // After a deletion, no item is current.
            EXPECT_EQ(screen.currentIndex(), -1);
        }
    }

    // Draw First on a rectangle's properties moves it to the front; near its edge the rectangle is hit.
    doc.formItems().clear();
    auto text = std::make_unique<CMMI_TxtItem>();
    text->bounds = QRect(QPoint(10, 10), QPoint(40, 20));
    doc.formItems().append(std::move(text));
    auto rect = std::make_unique<CMMI_RectItem>();
    rect->bounds = QRect(QPoint(0, 0), QPoint(300, 200));
    CMMI_Item* frame = doc.formItems().append(std::move(rect));
    formPrompter.dialogs = {[](CPropertyDlg& d) {
        d.click(CRectPropDlg::DrawFirstId);
        return true;
    }};
    // (298, 100) is two pixels inside the rectangle's right edge, so the rectangle is hit rather
    // than the text. Draw First moves it from index 1 to index 0, and undo puts it back at index
    // 1.
    screen.rightClick({298, 100});
    EXPECT_EQ(doc.formItems().at(0), frame);
    screen.undo();
    EXPECT_EQ(doc.formItems().at(1)->itemType, CMMI_Item::RectKind);

    // Delete of the current item, and undo brings it back where it was.
    screen.setCurrentIndex(0);
    screen.deleteCurrent();
    ASSERT_EQ(doc.formItems().size(), 1);
    EXPECT_EQ(doc.formItems().at(0)->itemType, CMMI_Item::RectKind);
    screen.undo();
    ASSERT_EQ(doc.formItems().size(), 2);
    EXPECT_EQ(doc.formItems().at(0)->itemType, CMMI_Item::TextKind);
}

// Values that polling writes into a register item while its dialog is open must not count as an
// edit, while a changed point address does.
TEST_F(FormEditorTest, AnswersDuringADialogAreNoChangeOfTheForm)
{
    auto reg = std::make_unique<CMMI_RegisterItem>();
    reg->bounds = QRect(QPoint(100, 100), QPoint(140, 115));
    reg->request.quantity = 1; // its word is in the stored record
    auto* value = static_cast<CMMI_RegisterItem*>(doc.formItems().append(std::move(reg)));
    // The dialog returns false, that is Delete, so the delete question comes up; No keeps the
    // item.
    prompter.answers = {CPrompter::AnswerNo};
    // The dialog writes the item's data word and completion code and then returns false;
    // afterwards there is no undo step and the form is not modified.
    formPrompter.dialogs = {[value](CPropertyDlg&) {
        value->request.data[0] = 1234; // a poll answered meanwhile
        value->request.completionCode = 0;
        return false;
    }};
    screen.rightClick({102, 102});
    EXPECT_EQ(doc.formItems().size(), 1);
    EXPECT_FALSE(screen.canUndo());
    EXPECT_FALSE(doc.isModified());

    // A changed point is a change.
    formPrompter.dialogs = {[](CPropertyDlg& d) {
        // Address 9 changes a stored field, so the same path now pushes an undo step and marks the
        // form modified.
        d.setText(CPropertyDlg::PointAddressId, QStringLiteral("9"));
        return true;
    }};
    screen.rightClick({102, 102});
    EXPECT_TRUE(screen.canUndo());
    EXPECT_TRUE(doc.isModified());
}

// Paints the editor overlay onto a copy of the rendered form and checks for the current item's
// size handle and frame, and for the edges of a rubber band being drawn.
TEST_F(FormEditorTest, TheOverlayShowsTheBandAndTheSelection)
{
    auto text = std::make_unique<CMMI_TxtItem>();
    text->bounds = QRect(QPoint(100, 100), QPoint(150, 120));
    doc.formItems().append(std::move(text));
    screen.setCurrentIndex(0);
    // The overlay goes on a copy, so render() itself stays free of it and can be compared pixel by
    // pixel.
    QImage picture = screen.render().copy();
    QPainter painter(&picture);
    screen.paintOverlay(painter);
    painter.end();
    EXPECT_EQ(picture.pixelColor(150, 120), QColor(0, 120, 215));              // the size handle
    // (98, 98) lies two pixels outside the item's top-left corner; a difference there shows the
    // frame is drawn outside the item's bounds.
    EXPECT_NE(picture.pixelColor(98, 98), screen.render().pixelColor(98, 98)); // the frame

    screen.press({10, 10});
    screen.move({60, 50});
    QImage banded = screen.render().copy();
    QPainter bandPainter(&banded);
    screen.paintOverlay(bandPainter);
    bandPainter.end();
    // With the pointer at (60, 50), the band's left edge is at x 10 and its right edge at x 59;
    // both are black at y 30.
    EXPECT_EQ(banded.pixelColor(10, 30), QColor(Qt::black));
    EXPECT_EQ(banded.pixelColor(59, 30), QColor(Qt::black));
    // No kind is queued, so the insert list is cancelled and the form keeps its single item.
    screen.release({60, 50}); // the insert list is cancelled
    EXPECT_EQ(doc.formItems().size(), 1);
}

// Builds a form with six kinds through the editor, locks it, saves, reopens and saves again, then
// requires equal files and equal output from the application's dump command.
TEST_F(FormEditorTest, ABuiltFormSurvivesSaveAndReopenByteForByte)
{
    QTemporaryDir dir;
    const QString bitmap = dir.filePath(QStringLiteral("pump.bmp"));
    // A real 16 by 16 BMP in the temporary directory gives the bitmap item a file that exists.
    QImage(16, 16, QImage::Format_RGB32).save(bitmap, "BMP");

    // Draw First puts this rectangle at index 0. The later bands start inside it but away from its
    // edges, where, as the right-click test shows, a rectangle is not hit, so they still begin
    // over nothing.
    insert(CMMI_Item::RectKind, QRect(QPoint(5, 5), QPoint(390, 290)), [](CPropertyDlg& d) {
        d.setText(CPropertyDlg::LineWidthId, QStringLiteral("3"));
        d.click(CRectPropDlg::DrawFirstId);
        return true;
    });
    insert(CMMI_Item::TextKind, QRect(QPoint(20, 20), QPoint(120, 40)), [](CPropertyDlg& d) {
        d.setText(CPropertyDlg::DisplayStringId, QStringLiteral("Pump 1"));
        return true;
    });
    insert(CMMI_Item::RegisterKind, QRect(QPoint(20, 60), QPoint(120, 80)), [](CPropertyDlg& d) {
        d.click(CPropertyDlg::HoldingRegisterId);
        d.click(CPropertyDlg::WriteEnabledId);
        d.setText(CPropertyDlg::SlaveId, QStringLiteral("3"));
        d.setText(CPropertyDlg::PointAddressId, QStringLiteral("101"));
        d.select(CPropertyDlg::FormatId, FormFormat::Float);
        return true;
    });
    insert(CMMI_Item::BitmapKind, QRect(QPoint(200, 60), QPoint(260, 120)), [&bitmap](CPropertyDlg& d) {
        d.setText(CBmpPropDlg::SourceId, bitmap);
        return true;
    });
    ASSERT_EQ(doc.formItems().size(), 4);
    // The enumeration's own dialog adds an entry through the entry dialog.
    formPrompter.kinds.push_back(CMMI_Item::TextEnumKind - 1);
    formPrompter.dialogs = {[this](CPropertyDlg& d) {
        formPrompter.dialogs.push_front([](CPropertyDlg& e) {
            e.setText(ETextDlg::ValueId, QStringLiteral("1"));
            e.setText(ETextDlg::TextId, QStringLiteral("Open"));
            return true;
        });
        d.click(CEnumPropDlg::AddId);
        return true;
    }};
    drag({20, 130}, {120, 150});
    insert(CMMI_Item::HotTextKind, QRect(QPoint(20, 200), QPoint(120, 230)), [](CPropertyDlg& d) {
        d.setText(CPropertyDlg::DisplayStringId, QStringLiteral("Start"));
        return true;
    });
    ASSERT_EQ(doc.formItems().size(), 6);
    // (25, 25) lies inside the text item at (20, 20)-(120, 40), so it moves by (10, 5) and the
    // saved form also holds a moved item.
    drag({25, 25}, {35, 30}); // move the text
    // Two equal scripted answers for the password prompts that lock asks.
    formPrompter.passwords = {QStringLiteral("s3cret"), QStringLiteral("s3cret")};
    screen.lock();
    ASSERT_TRUE(doc.formLocked());

    const QString first = dir.filePath(QStringLiteral("built.qv"));
    const QString second = dir.filePath(QStringLiteral("again.qv"));
    ASSERT_TRUE(CDocumentFile::saveDocument(first, doc));
    CQuorvel64Doc reopened(host, CQuorvel64Doc::Kind::CustomForm);
    ASSERT_EQ(CDocumentFile::loadDocument(first, reopened), CDocumentFile::Outcome::Loaded);
    ASSERT_EQ(reopened.formItems().size(), 6);
    EXPECT_EQ(reopened.formItems().at(0)->itemType, CMMI_Item::RectKind);
    // The order is rectangle, text, register, bitmap, enumeration, hot text, so index 4 is the
    // enumeration with its one entry.
    EXPECT_EQ(static_cast<CMMI_TextEnumItem*>(reopened.formItems().at(4))->entries.size(), 1u);
    ASSERT_TRUE(CDocumentFile::saveDocument(second, reopened));
    QFile a(first);
    QFile b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    // Saving what was loaded must give the same bytes as the first save.
    EXPECT_EQ(a.readAll(), b.readAll());

    // Runs the built application with `dump` on a file, allows 60 seconds, reports its error
    // output when the exit code is not 0, and returns what it printed.
    const auto dump = [](const QString& path) {
        QProcess p;
        p.start(QStringLiteral(QV_BINARY_DIR "/app/quorvel64"), {QStringLiteral("dump"), path});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    };
    const QByteArray dumped = dump(first);
    EXPECT_TRUE(dumped.contains("Pump 1"));
    EXPECT_TRUE(dumped.contains("pump.bmp"));
    // Both files must dump the same text, which includes the display string and the bitmap's file
    // name.
    EXPECT_EQ(dumped, dump(second));
}

} // namespace
