#include "display/StatusText.h"

namespace StatusText {

QString text(qint32 completionCode)
{
    if (completionCode < 0 || (completionCode >= 1 && completionCode <= 256))
        return QStringLiteral("** MODBUS Exception Response from Slave Device **");
    switch (completionCode) {
    case 257:
        return QStringLiteral("** MODBUS Message Overrun **");
    case 258:
        return QStringLiteral("** Invalid Address Selection **");
    case 259:
        return QStringLiteral("** Invalid Slave Id **");
    case 260:
        return QStringLiteral("** Invalid Data Length Specified **");
    case 261:
        return QStringLiteral("** Invalid Point Type Selection **");
    case 262:
        return QStringLiteral("** MODBUS DLL Out-Of-Memory **");
    case 263:
        return QStringLiteral("** MODBUS Message TIME-OUT **");
    case 264:
        return QStringLiteral("** MODBUS Invalid Protocol Selection**");
    case 265:
        return QStringLiteral("** Checksum Error in Response Message **");
    case 266:
        return QStringLiteral("** Device NOT CONNECTED! **");
    case 267:
        return QStringLiteral("** Received Invalid Response to MODBUS Query**");
    case 268:
        return QStringLiteral("** MODBUS Write Failure-DATA NOT UPDATED! **");
    case 269:
        return QStringLiteral("** MODBUS Network Server NOT AVAILABLE! **");
    case 270:
        return QStringLiteral("** Data Uninitialized **");
    default:
        return QString();
    }
}

} // namespace StatusText
