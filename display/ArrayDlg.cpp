/*
 * Moves the Display Definition settings between the document and text fields. open() fills them,
 * validate() range-checks what the user typed, and apply() writes confirmed values back. It is
 * meant to be called in that order.
 */
#include "display/ArrayDlg.h"

#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "scan/Quorvel64Doc.h"

#include <algorithm>

namespace {

// Parses trimmed decimal text, so " 12 " passes while "0x10" or "" fail; on failure value is left
// untouched.
bool inRange(const QString& text, int low, int high, int& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    value = v;
    return true;
}

QString rangeMessage(int low, int high)
{
    return QStringLiteral("Enter an integer between %1 and %2.").arg(low).arg(high);
}

} // namespace

void CArrayDlg::open(const CQuorvel64Doc& doc, const CConnectionList& list)
{
    connections.clear();
    for (const auto& c : list.connections())
        connections << c->name();
    // indexOf yields -1 when the name is not in the list, the same "none" as an empty name.
    connectionIndex = doc.connectionName().isEmpty() ? -1 : int(connections.indexOf(doc.connectionName()));
    const CModbusMsg& d = doc.definition();
    slave = QString::number(d.slave);
    // Function codes 1 to 4 become indices 0 to 3, for example 3 gives 2 ("03 HOLDING REGISTER");
    // any other code is clamped into that range.
    pointTypeIndex = std::clamp(int(d.functionCode) - 1, 0, 3);
    address = QString::number(d.address);
    length = QString::number(d.quantity);
    // Rates above 5000 ms are shown in whole seconds, for example 6000 gives "6" with seconds set,
    // while 5000 stays "5000" ms.
    seconds = doc.scanRate() >= 5001;
    scanRate = QString::number(seconds ? doc.scanRate() / 1000 : doc.scanRate());
    definitionEnabled = !doc.isCustomForm();
}

bool CArrayDlg::validate(QString& message, Field& field) const
{
    int v = 0;
    if (!inRange(slave, 1, 247, v)) {
        message = rangeMessage(1, 247);
        field = Slave;
        return false;
    }
    if (!inRange(address, 1, 65535, v)) {
        message = rangeMessage(1, 65535);
        field = Address;
        return false;
    }
    if (!inRange(length, 1, 128, v)) {
        message = rangeMessage(1, 128);
        field = Length;
        return false;
    }
    if (!inRange(scanRate, 5, 10000, v)) {
        message = rangeMessage(5, 10000);
        field = ScanRate;
        return false;
    }
    field = None;
    return true;
}

void CArrayDlg::apply(CQuorvel64Doc& doc) const
{
    // Plain toInt relies on validate() having passed, so each value fits its cast;
    // connections.value returns an empty name for index -1.
    const int rate = scanRate.trimmed().toInt();
    doc.setDefinition(connections.value(connectionIndex), static_cast<quint8>(slave.trimmed().toInt()),
                      static_cast<quint8>(pointTypeIndex + 1),
                      static_cast<quint16>(address.trimmed().toInt()),
                      static_cast<quint16>(length.trimmed().toInt()), seconds ? rate * 1000 : rate);
}
