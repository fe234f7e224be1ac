#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

// What a slave tells of itself: the objects of Read Device Identification (function 43, MEI type 14)
// and the answer to Report Slave ID (function 17). Builds the request PDUs and reads the answers; the
// bytes come from the slave, so every length is checked before it is used.
class CDeviceIdent
{
public:
    // Read Device ID codes: the object categories a request asks for.
    enum ReadCode : quint8
    {
        Basic = 1,    // VendorName, ProductCode, MajorMinorRevision
        Regular = 2,  // and VendorUrl ... UserApplicationName
        Extended = 3, // and the private objects 0x80-0xFF
    };

    // One answer PDU of function 43/14.
    struct Page
    {
        quint8 readCode = 0;
        quint8 conformity = 0;
        bool moreFollows = false;
        quint8 nextObject = 0;
        std::map<int, QByteArray> objects;
    };

    // Function, MEI type, read code, object id.
    static QByteArray identRequest(quint8 readCode, quint8 objectId);
    static QByteArray slaveIdRequest() { return QByteArray(1, char(0x11)); }
    // Reads an answer PDU (function code first, no slave, no checksum). False with a reason for a PDU
    // that is not a well-formed answer of that function (an exception answer is told by the caller).
    static bool readIdentAnswer(const QByteArray& pdu, Page& out, QString& error);
    static bool readSlaveIdAnswer(const QByteArray& pdu, QByteArray& data, QString& error);

    // "VendorName" ... "UserApplicationName" for the standard objects, "0x80" and the like for others.
    static QString objectName(int id);

    // The objects gathered over every page.
    std::map<int, QByteArray> objects;
    int conformity = -1; // the conformity level the slave reported; -1 before any answer
    qint32 identCode =
        -1;             // how 43/14 ended: 0 answered, the exception code, or a completion code; -1 not asked
    QByteArray slaveId; // the data of Report Slave ID (after the byte count)
    qint32 slaveIdCode = -1; // as identCode, for function 17

    bool hasIdentification() const { return identCode == 0; }
    bool hasSlaveId() const { return slaveIdCode == 0; }
    // The value of an object as text: standard objects as their characters (control characters shown as
    // escapes), private ones in hexadecimal.
    static QString valueText(int id, const QByteArray& value);
    // One line per object, "VendorName: Pymodbus", in object order; then "SlaveId: ..." when answered.
    QStringList lines() const;
    // The short form for a table cell: vendor, product code and revision, or the slave id text.
    QString summary() const;
    // The identification as one JSON object: {"VendorName":"...","0x80":"0A0B",...,"slaveId":"..."}.
    QByteArray json() const;
    // Report Slave ID's data decoded as far as it can be told: its bytes in hex, its printable text and,
    // where the second byte is the run indicator of the usual layout, whether the device runs.
    static QString slaveIdText(const QByteArray& data);
};
