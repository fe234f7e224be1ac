#pragma once

#include <QString>

// The status text of a completion code, as the status line, message boxes, capture files, the
// print-out and the automation results show it. Codes without a text give the empty string.
namespace StatusText {

QString text(qint32 completionCode);

} // namespace StatusText
