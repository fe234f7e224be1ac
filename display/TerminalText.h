#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Text from files and slaves on its way to a terminal, a report or a log that people read: control
// characters (C0, DEL and C1) become visible escapes "\xNN", so that a NUL cannot cut a line, an escape
// sequence cannot drive the terminal and a line break cannot split one line in two.
namespace TerminalText {

// `text` with every control character escaped; with `keepLineBreaks` LF (and CR LF) stay as they are
// and tabs too, for texts of several lines.
QString escaped(const QString& text, bool keepLineBreaks = false);

// `object` as indented JSON text with every control character escaped in its strings: C0 as
// QJsonDocument does (save NUL, which it writes wrongly), DEL and C1 as well.
QByteArray json(const QJsonObject& object);

} // namespace TerminalText
