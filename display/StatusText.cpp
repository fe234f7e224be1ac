#include "display/StatusText.h"

#include "link/ModbusTypes.h"

namespace StatusText {

QString text(qint32 completionCode)
{
    return Completion::text(completionCode);
}

} // namespace StatusText
