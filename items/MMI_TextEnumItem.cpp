/*
 * A register item that maps the polled value to one of a list of value/text pairs. Archive and
 * toJson write the shared register fields, then the entries, then the request, in that order.
 * shownText gives "?" on a bad answer and otherwise looks the scaled value up. CreateWriteRequest
 * lets the user pick an entry whose number is written as a register.
 */
#include "items/MMI_TextEnumItem.h"

#include "items/EnumChoiceDlg.h"
#include "items/ItemArchive.h"
#include "link/Prompter.h"

#include <QJsonArray>

using ItemArchive::io;

CMMI_TextEnumItem::CMMI_TextEnumItem(const CFontRecord& defaultFont) : CMMI_RegisterItem(defaultFont)
{
    itemType = TextEnumKind;
    // A new enumeration polls a single register.
    request.quantity = 1;
}

void CMMI_TextEnumItem::Archive(CArchive& ar, int version)
{
    ArchiveRegisterFields(ar, version);
    if (ar.isStoring()) {
        // The entry count is an int32, followed by each entry's value and string.
        ar.writeI32(static_cast<qint32>(entries.size()));
        for (const CTextEnumeration& e : entries) {
            ar.writeI32(e.value);
            ar.writeString(e.text);
        }
    } else {
        // Cleared first, so a failed load keeps only what was read before the failure.
        entries.clear();
        const qint32 count = ar.readI32();
        if (!ar.ok())
            return;
        // An entry is at least its value and a one-byte string length.
        constexpr qint64 minimumEntry = 4 + 1;
        // Example: a count of 1000 needs at least 5000 bytes; with 200 left it fails before
        // reserving. A negative count fails too. Offset minus 4 points back at the count itself.
        if (count < 0 || qint64(count) * minimumEntry > ar.remaining()) {
            ar.fail(QStringLiteral("text enumeration count %1 at offset %2 does not fit the data")
                        .arg(count)
                        .arg(ar.position() - 4));
            return;
        }
        entries.reserve(static_cast<size_t>(count));
        // Once the archive fails, the loop stops after adding the entry being read.
        for (qint32 i = 0; i < count && ar.ok(); ++i) {
            CTextEnumeration e;
            e.value = ar.readI32();
            e.text = ar.readString();
            entries.push_back(std::move(e));
        }
    }
    io(ar, request, version);
}

QJsonObject CMMI_TextEnumItem::toJson(int version) const
{
    QJsonObject o = commonJson();
    insertRegisterJson(o);
    QJsonArray list;
    for (const CTextEnumeration& e : entries)
        list.append(QJsonObject{{QStringLiteral("value"), e.value}, {QStringLiteral("text"), e.text}});
    o.insert(QStringLiteral("entries"), list);
    o.insert(QStringLiteral("request"), ItemArchive::json(request, version));
    return o;
}

QString CMMI_TextEnumItem::enumerationText() const
{
    const float v = ScaledValue();
    for (const CTextEnumeration& e : entries) {
        // The stored value is compared as unsigned, so -1 matches 4294967295.0 and 2 matches 2.0.
        // The first match wins when values repeat.
        if (float(quint32(e.value)) == v)
            return e.text;
    }
    return QStringLiteral("Undefined");
}

QString CMMI_TextEnumItem::shownText() const
{
    if (request.completionCode != Completion::Success)
        return QStringLiteral("?");
    return enumerationText();
}

std::unique_ptr<CModbusMsg> CMMI_TextEnumItem::CreateWriteRequest(CPrompter& prompter)
{
    // Neither a read-only item nor an empty list opens the dialog.
    if (!writeEnabled || entries.empty())
        return nullptr;
    QStringList texts;
    for (const CTextEnumeration& e : entries)
        texts << e.text;
    CEnumChoiceDlg choice(texts);
    if (!prompter.runDialog(choice))
        return nullptr;
    const int index = choice.index;
    // An index outside the list gives no write.
    if (index < 0 || index >= int(entries.size()))
        return nullptr;
    auto write = newWrite();
    // A default CFormValue is used, not value(), so the item's format and ranges play no part in
    // the written number.
    CFormValue asUnsigned;
    asUnsigned.fillWrite(*write, double(quint32(entries[size_t(index)].value)));
    return write;
}
