#pragma once

#include "link/DialogModel.h"

#include <QByteArray>
#include <QString>

class CWriteCommands;

// The "User Defined Command String" dialog without its window: slave, function and data of a hand-built
// frame, the checksum as the user types, the frame that "Send" transmits and the raw answer. On an ASCII
// line the data is typed as the frame's text and the frame carries an LRC; everywhere else the data is
// typed as byte values and the frame carries a CRC.
class CUserCmdDlg : public CDialogModel
{
public:
    static constexpr int MaxDataBytes = 512;
    static constexpr int MaxDataText = 511;
    static constexpr int MaxResponse = 516;
    static constexpr int MaxTypedCharacters = 1000;

    // `protocol` is that of the scan window's connection (Protocol::None when there is none); `tcp` tells
    // a modbus/TCP connection. Hexadecimal display for the binary and hex display formats.
    void open(const QString& connectionName, int protocol, bool tcp, int displayFormat, quint8 slave);

    const QString& connectionName() const { return m_connection; }
    bool byteEntry() const { return !m_textEntry; }
    bool hexDisplay() const { return m_hex; }
    // "Decimal" / "Hex": the data bytes stay as they are.
    void setHexDisplay(bool hex) { m_hex = hex; }

    // The boxes as they are shown.
    QString slaveText() const;
    QString functionText() const;
    QString dataText() const;
    QString checksumText() const;
    QString responseText() const;
    bool responseEnabled() const { return !m_response.isEmpty(); }

    // A box losing the focus. False with the error text ("Invalid Slave Address", "Invalid Function";
    // for the data "Invalid Character in String" or "Value Too Large", shown under the caption
    // dataErrorCaption()). A refused slave or function keeps its value; refused data keeps the bytes
    // read before the error.
    bool editSlave(const QString& text, QString& error);
    bool editFunction(const QString& text, QString& error);
    bool editData(const QString& text, QString& error);
    static QString dataErrorCaption() { return QStringLiteral("PARSING ERROR IN DATA STRING"); }
    static QString failureText() { return QStringLiteral("Custom Cmd Write Failure"); }

    // The longest command (slave, function and data bytes) that goes out whole on a link of this kind
    // (`protocol` and `tcp` as for open()): modbus/TCP carries the unit id and one PDU of 253 bytes; an
    // ASCII line the data as hex digits within the frame's text; other lines the data bytes.
    static int maxCommandBytes(int protocol, bool tcp);
    // What a raw answer tells of itself: 0, the slave's exception code, or InvalidResponse for an
    // exception answer without its code or with bytes beyond it. Serial answers carry their checksum,
    // modbus/TCP ones (unit id and PDU) none; an ASCII line's answer is the frame's text.
    static qint32 answerCode(const QByteArray& answer, int protocol, bool tcp);

    // The whole command as bytes (slave, function, data): the headless raw command.
    void setCommand(const QByteArray& bytes);

    quint8 slave() const { return m_slave; }
    quint8 function() const { return m_function; }
    const QByteArray& data() const { return m_data; }
    // The frame that "Send" transmits, checksum included.
    QByteArray frame() const;
    // "Send": the response is cleared until the answer arrives.
    void clearResponse() { m_response.clear(); }
    void setResponse(const QByteArray& bytes) { m_response = bytes.left(MaxResponse); }
    const QByteArray& response() const { return m_response; }

    // The scan window's write commands that "Send" goes through while the dialog is open.
    CWriteCommands* sender = nullptr;

private:
    bool editByte(const QString& text, quint8& target);
    quint16 crc() const;
    quint8 lrc() const;

    QString m_connection;
    bool m_textEntry = false;
    bool m_hex = true;
    quint8 m_slave = 1;
    quint8 m_function = 0;
    QByteArray m_data;
    QByteArray m_response;
};
