#pragma once

#include <QString>
#include <QStringList>

// One parsed line of a test script: the request to send and how its answer is to be judged.
class CScriptEntry
{
public:
    enum class ControlKind
    {
        Unset,        // nothing parsed yet (a line that failed before its control field was read)
        Normal,       // the answer must equal the expected frame (or lie within the tolerance)
        NoResponse,   // R: no answer expected
        BadChecksum,  // C: the request goes out with a corrupted checksum; no answer expected
        QuantityOnly, // D: only the length of the answer counts
        Exception1,
        Exception2,
        Exception3,
        Exception4,
        Exception6,
    };

    // Exception code of an exception kind, 0 for every other kind.
    static int exceptionCode(ControlKind kind);
    // Functions whose entry shows and logs a quantity.
    static bool showsQuantity(int functionCode);

    // Text of the "Control Code" box ("R", "E02", "%10", "" ... "??" for an unset kind).
    QString controlCodeText() const;
    // Text of the "Expected:" box: a description of the kind, or the expected data fields.
    QString expectedText() const;
    // Text of the "Data:" box: the command data fields.
    QString commandText() const { return commandData.join(QLatin1Char(',')); }
    // "Address" or "SubFunc" box, as shown.
    QString addressText() const;
    QString quantityText() const;

    QString description;
    qint32 node = 0;
    qint32 functionCode = 0;
    qint32 subFunction = 0;
    quint16 address = 0;     // low 16 bits of the address field (function 67: the start unchanged)
    qint32 addressValue = 0; // the address field's full value, kept across entries
    qint32 quantity = 0;
    ControlKind controlKind = ControlKind::Unset;
    qint32 tolerance = 0;     // percent, functions 3 and 4 only
    QStringList commandData;  // unconverted fields
    QStringList expectedData; // unconverted fields
    QString parseError;       // empty, or the first parse error
};
