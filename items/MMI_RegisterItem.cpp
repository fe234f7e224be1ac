/*
 * Keeps a register item's settings and stores them to the binary archive and to JSON. It also
 * turns the polled request into shown text and user writes. Each conversion goes through the
 * CFormValue built by value() from the format, decimal places and ranges. A user write passes from
 * CreateWriteRequest through the format's limits and a value dialog to writeRequestFor, which
 * fills a record made by newWrite.
 */
#include "items/MMI_RegisterItem.h"

#include "items/FormValueDlg.h"
#include "items/ItemArchive.h"
#include "link/Prompter.h"

using ItemArchive::io;

CMMI_RegisterItem::CMMI_RegisterItem(const CFontRecord& defaultFont) : logFont(defaultFont)
{
    itemType = RegisterKind;
    request.slave = 0;
    request.functionCode = 0;
    request.address = 0;
    request.quantity = 0;
}

void CMMI_RegisterItem::ArchiveRegisterFields(CArchive& ar, int version)
{
    ArchiveCommon(ar);
    io(ar, useDefaultFont);
    io(ar, transparent);
    io(ar, displayFormat);
    io(ar, lowRange);
    io(ar, highRange);
    io(ar, textColor);
    io(ar, backColor);
    io(ar, logFont);
    io(ar, writeEnabled);
    io(ar, decimalPlaces);
    // When an older file is loaded, the raw range is not read, so the fields keep what they held:
    // 0 and 65535 for a new item. Formats 0 and 8 then get their decimal places reset to 0.
    if (version >= 4) {
        io(ar, rawLow);
        io(ar, rawHigh);
    } else if (ar.isLoading() && (displayFormat == 0 || displayFormat == 8)) {
        decimalPlaces = 0;
    }
}

void CMMI_RegisterItem::Archive(CArchive& ar, int version)
{
    // The field block comes before the request in both directions, so storing and loading must
    // keep this order.
    ArchiveRegisterFields(ar, version);
    io(ar, request, version);
}

void CMMI_RegisterItem::insertRegisterJson(QJsonObject& o) const
{
    o.insert(QStringLiteral("useDefaultFont"), useDefaultFont);
    o.insert(QStringLiteral("transparent"), transparent);
    o.insert(QStringLiteral("displayFormat"), displayFormat);
    o.insert(QStringLiteral("lowRange"), ItemArchive::json(lowRange));
    o.insert(QStringLiteral("highRange"), ItemArchive::json(highRange));
    o.insert(QStringLiteral("textColor"), qint64(textColor));
    o.insert(QStringLiteral("backColor"), qint64(backColor));
    o.insert(QStringLiteral("logFont"), ItemArchive::json(logFont));
    o.insert(QStringLiteral("writeEnabled"), writeEnabled);
    o.insert(QStringLiteral("decimalPlaces"), decimalPlaces);
    // The raw range is written to JSON whatever the version; only the request is
    // version-dependent.
    o.insert(QStringLiteral("rawLow"), rawLow);
    o.insert(QStringLiteral("rawHigh"), rawHigh);
}

QJsonObject CMMI_RegisterItem::toJson(int version) const
{
    QJsonObject o = commonJson();
    insertRegisterJson(o);
    o.insert(QStringLiteral("request"), ItemArchive::json(request, version));
    return o;
}

CFormValue CMMI_RegisterItem::value() const
{
    CFormValue v;
    v.displayFormat = displayFormat;
    v.decimalPlaces = decimalPlaces;
    v.lowRange = lowRange;
    v.highRange = highRange;
    v.rawLow = rawLow;
    v.rawHigh = rawHigh;
    return v;
}

QString CMMI_RegisterItem::shownText() const
{
    // Any completion other than Success shows "?", so a failed poll never shows a stale or zero
    // value.
    if (request.completionCode != Completion::Success)
        return QStringLiteral("?");
    return FormatValue();
}

std::unique_ptr<CModbusMsg> CMMI_RegisterItem::newWrite() const
{
    auto write = std::make_unique<CModbusMsg>();
    // The write targets the same slave, connection and address the item polls, as one register.
    write->slave = request.slave;
    write->connectionName = request.connectionName;
    write->address = request.address;
    write->functionCode = FunctionCode::WriteSingleRegister;
    write->quantity = 1;
    return write;
}

std::unique_ptr<CModbusMsg> CMMI_RegisterItem::writeRequestFor(double x) const
{
    auto write = newWrite();
    // fillWrite refuses a format that cannot be written; the record is then dropped and no write
    // is made.
    if (!value().fillWrite(*write, x))
        return nullptr;
    return write;
}

std::unique_ptr<CModbusMsg> CMMI_RegisterItem::CreateWriteRequest(CPrompter& prompter)
{
    if (!writeEnabled)
        return nullptr;
    double low = 0.0, high = 0.0;
    // A format without write limits is not writable, so no dialog is shown.
    if (!value().writeLimits(low, high))
        return nullptr;
    // The dialog starts at the current scaled value and is bounded by the format's limits.
    CFormValueDlg dlg(double(ScaledValue()), low, high);
    if (!prompter.runDialog(dlg))
        return nullptr;
    // A cancelled dialog returned nullptr above; the entered value is converted back through the
    // same format as the display.
    return writeRequestFor(dlg.value());
}
