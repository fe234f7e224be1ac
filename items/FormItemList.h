#pragma once

#include "items/MMI_Item.h"

#include <QJsonArray>

#include <memory>
#include <vector>

class CArchive;

// The ordered items of a custom form: the drawing order (index 0 first) and the hit-test order. Owns
// its items; copying clones them.
class CFormItemList
{
public:
    // More items than any screen holds: a file that claims more is refused before they are made, so
    // that a file's items never cost more memory than this many (each item object is about 2 KB).
    static constexpr qint32 MaxItems = 20000;

    CFormItemList() = default;
    CFormItemList(const CFormItemList& other);
    CFormItemList& operator=(const CFormItemList& other);
    CFormItemList(CFormItemList&&) noexcept = default;
    CFormItemList& operator=(CFormItemList&&) noexcept = default;
    ~CFormItemList();

    int size() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    CMMI_Item* at(int index) const { return m_items.at(static_cast<size_t>(index)).get(); }
    const std::vector<std::unique_ptr<CMMI_Item>>& items() const { return m_items; }

    CMMI_Item* append(std::unique_ptr<CMMI_Item> item);
    CMMI_Item* insert(int index, std::unique_ptr<CMMI_Item> item);
    // Removing an item destroys it.
    void removeAt(int index);
    void clear() { m_items.clear(); }
    // Moves the item at `index` to the front (drawn first).
    void moveToFront(int index);

    // Item count (int32), then each item's kind code (int32) and record.
    void store(CArchive& ar, int version) const;
    // Destroys every item, then reads the stored list. The count is checked against the bytes that
    // remain before anything is made, and an unknown kind code fails the archive: records carry no
    // length by which one could be skipped. Each item's itemType is the code in front of its record.
    // After a failure the list is empty.
    void load(CArchive& ar, int version);

    QJsonArray toJson(int version) const;

private:
    std::vector<std::unique_ptr<CMMI_Item>> m_items;
};
