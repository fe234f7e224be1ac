#pragma once

#include <QJsonObject>
#include <QRect>

#include <memory>

class CArchive;
class CFontRecord;
class CPrompter;
class CModbusMsg;
class QImage;
class QPaintDevice;
class QPainter;

// A form item: one element of a custom form, kept in the document's item list and stored in the
// document file behind its kind code. The base class holds what every item has; each kind adds its
// own fields and record. A bare item (an unknown kind) has an empty record.
class CMMI_Item
{
public:
    // Item kind codes: positions in the editor's insert list and the codes stored before each record.
    enum Kind : qint32
    {
        TextKind = 1,
        DiscreteKind = 2,
        RegisterKind = 3,
        RectKind = 4,
        BitmapKind = 5,
        BarKind = 6,
        TrendKind = 7,
        DialKind = 8,
        EllipseKind = 9,
        TextEnumKind = 10,
        RegisterBitKind = 11,
        HotTextKind = 12,
    };
    static constexpr qint32 FirstKind = TextKind;
    static constexpr qint32 LastKind = HotTextKind;
    // Kind code, bounds, selected flag and kind again: the least a stored item occupies.
    static constexpr qint64 MinimumStoredSize = 4 + 16 + 4 + 4;

    CMMI_Item() = default;
    virtual ~CMMI_Item() = default;

    // A default item of a kind code with its itemType set; `defaultFont` is the font of the display
    // defaults that text-bearing items copy. Codes outside 1 to 12 give nothing.
    static std::unique_ptr<CMMI_Item> create(qint32 kind, const CFontRecord& defaultFont);
    static std::unique_ptr<CMMI_Item> create(qint32 kind);
    static bool isKnownKind(qint32 kind) { return kind >= FirstKind && kind <= LastKind; }

    virtual std::unique_ptr<CMMI_Item> clone() const { return std::make_unique<CMMI_Item>(*this); }
    // The kind code of the item's class (not the stored itemType field); 0 for a bare item.
    virtual qint32 kind() const { return 0; }

    // Writes the item's record (storing archive) or reads it into the item (loading archive) for the
    // given file version number 1 to 10. Loading marks the item for redrawing; the bitmaps that the
    // stored fields name are loaded again by whoever draws the form (ItemDrawing::reloadResources).
    virtual void Archive(CArchive& ar, int version);
    // Storing only; the record of a const item.
    void store(CArchive& ar, int version) const { const_cast<CMMI_Item*>(this)->Archive(ar, version); }

    // True when the point lies inside bounds, edges included.
    virtual bool HitTest(const QPoint& point) const;

    // The request that the form polls for this item at every refresh tick; none for items bound to no
    // point, and for the trend chart, whose pens poll on a schedule of their own.
    virtual CModbusMsg* pollRequest() { return nullptr; }
    // A write of the item's point, asking for the value through the prompter; none when the item cannot
    // write, is not write-enabled, or the person cancels.
    virtual std::unique_ptr<CModbusMsg> CreateWriteRequest(CPrompter& prompter);

    // The stored fields by their names, for the dump command.
    virtual QJsonObject toJson(int version) const;

    QRect bounds{QPoint(0, 0), QPoint(0, 0)}; // left, top, right, bottom as stored
    qint32 selected = 0;
    qint32 itemType = 0;
    qint32 needsRedraw = 1; // not stored

protected:
    // Drawing is not the item's data: the paint library does it (items/ItemDraw.h), through these
    // members of each kind, which ItemDrawing picks by kind().
    friend struct ItemDrawing;
    // Draws the item on any painter; `background` is the form's background colour (0x00BBGGRR). Each
    // item paints its whole box, so nothing needs erasing first. Drawing clears needsRedraw, except for
    // a selected item, which keeps drawing. A bare item is a black outline filled with the background.
    void Draw(QPainter& painter, quint32 background);
    // Prints the item with every coordinate multiplied by `scale`, in the printer's own pen, brush and
    // font where the item has none of its own. Items that print nothing leave it empty.
    void Print(QPainter& /*painter*/, int /*scale*/) {}
    // Sets right and bottom from the item's text, measured on the device (the screen when none).
    void FitToContent(const QPaintDevice* /*device*/ = nullptr) {}
    // Loads what the stored fields name (bitmap files). Called by whoever shows the form after a load;
    // a path that cannot be loaded leaves the bitmap absent.
    void reloadResources() {}

    // The hit test of items picked only near their edges: a point outside bounds grown by `band` misses,
    // and so does one inside bounds shrunk by `band` when the item is wider and taller than
    // `smallest`; every other point hits.
    static bool edgeHitTest(const QRect& bounds, qint64 band, qint64 smallest, const QPoint& point);

    // The part every record starts with: bounds, selected, itemType.
    void ArchiveCommon(CArchive& ar);
    QJsonObject commonJson() const;
};
