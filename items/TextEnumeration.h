#pragma once

#include <QString>

// One value/text pair of a text enumeration item. The value is entered and compared as an unsigned
// number but stored as int32.
class CTextEnumeration
{
public:
    bool operator==(const CTextEnumeration& other) const = default;

    qint32 value = 0;
    QString text;
};
