#pragma once

#include <QString>

// The status text of a completion code, as the status line, message boxes, capture files, the
// print-out and the automation results show it. Codes without a text give the empty string.
namespace StatusText {

QString text(qint32 completionCode);
// The same, followed by the slave's exception code when it sent one: "** MODBUS Exception Response from
// Slave Device ** (exception code 02)". Terminal output and the write messages use this.
QString withExceptionCode(qint32 completionCode);

} // namespace StatusText
