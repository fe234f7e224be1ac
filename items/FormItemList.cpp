/*
 * Keeps a form's items in a vector of unique_ptr, so the list alone owns and destroys them.
 * Copying clones each item. load() checks the stored count against the bytes left and against
 * MaxItems before making any item. It then builds each item from its kind code, and leaves the
 * list empty on any archive failure.
 */
#include "items/FormItemList.h"

#include "link/Archive.h"

#include <algorithm>

CFormItemList::CFormItemList(const CFormItemList& other)
{
    m_items.reserve(other.m_items.size());
    for (const auto& item : other.m_items)
        m_items.push_back(item->clone());
}

CFormItemList& CFormItemList::operator=(const CFormItemList& other)
{
    if (this != &other) {
        // Cloning into a temporary first means a throwing clone leaves this list unchanged.
        CFormItemList copy(other);
        m_items = std::move(copy.m_items);
    }
    return *this;
}

CFormItemList::~CFormItemList() = default;

CMMI_Item* CFormItemList::append(std::unique_ptr<CMMI_Item> item)
{
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

CMMI_Item* CFormItemList::insert(int index, std::unique_ptr<CMMI_Item> item)
{
    // Out-of-range indexes are clamped, so -1 inserts at the front and anything past the end
    // appends.
    index = std::clamp(index, 0, size());
    return m_items.insert(m_items.begin() + index, std::move(item))->get();
}

void CFormItemList::removeAt(int index)
{
    if (index >= 0 && index < size())
        m_items.erase(m_items.begin() + index);
}

void CFormItemList::moveToFront(int index)
{
    if (index > 0 && index < size())
        std::rotate(m_items.begin(), m_items.begin() + index, m_items.begin() + index + 1);
}

void CFormItemList::store(CArchive& ar, int version) const
{
    ar.writeI32(size());
    for (const auto& item : m_items) {
        ar.writeI32(item->itemType);
        item->store(ar, version);
    }
}

void CFormItemList::load(CArchive& ar, int version)
{
    m_items.clear();
    const qint64 countOffset = ar.position();
    const qint32 count = ar.readI32();
    if (!ar.ok())
        return;
    // Every record takes at least MinimumStoredSize bytes, so a count whose total minimum exceeds
    // the remaining bytes cannot be real and is refused before any allocation.
    if (count < 0 || qint64(count) * CMMI_Item::MinimumStoredSize > ar.remaining()) {
        ar.fail(
            QStringLiteral("item count %1 at offset %2 does not fit the data").arg(count).arg(countOffset));
        return;
    }
    if (count > MaxItems) {
        ar.fail(QStringLiteral("item count %1 at offset %2 is more than a form holds (at most %3)")
                    .arg(count)
                    .arg(countOffset)
                    .arg(MaxItems));
        return;
    }
    for (qint32 i = 0; i < count; ++i) {
        const qint64 kindOffset = ar.position();
        const qint32 kind = ar.readI32();
        if (!ar.ok())
            break;
        auto item = CMMI_Item::create(kind);
        if (!item) {
            ar.fail(QStringLiteral("unknown item kind code %1 at offset %2").arg(kind).arg(kindOffset));
            break;
        }
        item->Archive(ar, version);
        if (!ar.ok())
            break;
        // The code in front of the record chose the class; a different code inside the record must
        // not make the item pass for another kind.
        item->itemType = kind;
        m_items.push_back(std::move(item));
    }
    // A partly read list is dropped rather than kept.
    if (!ar.ok())
        m_items.clear();
}

QJsonArray CFormItemList::toJson(int version) const
{
    QJsonArray list;
    for (const auto& item : m_items)
        list.append(item->toJson(version));
    return list;
}
