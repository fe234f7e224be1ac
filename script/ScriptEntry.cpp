/*
 * Derives the texts an entry shows from its parsed fields: the control code and expected boxes
 * switch on the control kind, the address box on the function code, and the quantity box on
 * showsQuantity, which the failure log also consults.
 */
#include "script/ScriptEntry.h"

int CScriptEntry::exceptionCode(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Exception1:
        return 1;
    case ControlKind::Exception2:
        return 2;
    case ControlKind::Exception3:
        return 3;
    case ControlKind::Exception4:
        return 4;
    case ControlKind::Exception6:
        return 6;
    default:
        return 0;
    }
}

bool CScriptEntry::showsQuantity(int functionCode)
{
    return (functionCode >= 1 && functionCode <= 4) || functionCode == 15 || functionCode == 16 ||
           functionCode == 67;
}

QString CScriptEntry::controlCodeText() const
{
    switch (controlKind) {
    case ControlKind::NoResponse:
        return QStringLiteral("R");
    case ControlKind::BadChecksum:
        return QStringLiteral("C");
    case ControlKind::QuantityOnly:
        return QStringLiteral("D");
    case ControlKind::Normal:
        // The first % stays as text and %1 takes the value, so a tolerance of 10 gives "%10"; a
        // zero tolerance shows nothing.
        return tolerance > 0 ? QStringLiteral("%%1").arg(tolerance) : QString();
    case ControlKind::Unset:
        return QStringLiteral("??");
    default:
        // Only the exception kinds reach here, padded to two digits, e.g. Exception2 gives "E02".
        return QStringLiteral("E%1").arg(exceptionCode(controlKind), 2, 10, QLatin1Char('0'));
    }
}

QString CScriptEntry::expectedText() const
{
    switch (controlKind) {
    case ControlKind::NoResponse:
    case ControlKind::BadChecksum:
        return QStringLiteral("No Response Expected");
    case ControlKind::QuantityOnly:
        return QStringLiteral("Ignore Actual Data (Confirm Quantity Only)");
    case ControlKind::Normal:
    case ControlKind::Unset:
        return expectedData.join(QLatin1Char(','));
    default:
        return QStringLiteral("Exception %1 Response")
            .arg(exceptionCode(controlKind), 2, 10, QLatin1Char('0'));
    }
}

QString CScriptEntry::addressText() const
{
    // Function 67 shows `address` because its parse never sets `addressValue`, which still holds
    // an earlier entry's address.
    if (functionCode == 8)
        return QString::number(subFunction);
    if (functionCode == 17)
        return QString();
    if (functionCode == 67)
        return QString::number(address);
    return QString::number(addressValue);
}

QString CScriptEntry::quantityText() const
{
    return showsQuantity(functionCode) ? QString::number(quantity) : QString();
}
