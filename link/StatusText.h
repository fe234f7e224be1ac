#pragma once

#include <QString>

// The status text of a completion code, as the status line, message boxes, capture files, the
// print-out and the automation results show it. Codes without a text give the empty string.
namespace StatusText {

// A slave's exception answer also names the code and its meaning:
// "... ** (exception code 02: illegal data address)".
QString text(qint32 completionCode);

// The meaning the Modbus application protocol gives an exception code ("illegal data address"); empty
// for a code it gives none.
QString exceptionMeaning(int code);

} // namespace StatusText
