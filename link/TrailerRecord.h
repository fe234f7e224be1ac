#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class CArchive;

// Records after the fixed layout of a file, where older readers have stopped reading: each one its tag
// (an archived string), the length of its body (uint32) and the body. A reader takes the records it
// knows by their tags and steps over the others, so records of several features stand side by side and
// a later writer may add fields at the end of a body.
namespace TrailerRecord {

void write(CArchive& ar, const QString& tag, const QByteArray& body);
// Reads records up to the end of `ar` and hands each body to `take` as an archive of its own. A record
// cut short or longer than what is left ends the reading; the records before it count.
void readAll(CArchive& ar, const std::function<void(const QString& tag, CArchive& body)>& take);

} // namespace TrailerRecord
