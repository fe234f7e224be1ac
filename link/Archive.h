#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A little-endian byte stream for the system's binary files, either loading from bytes or storing into
// a growing buffer. Loading never reads past the end: the first short read, oversized length prefix or
// bad value puts the archive into a failed state with a reason, after which every read yields zeros.
// Readers check ok() where it matters and at the end.
class CArchive
{
public:
    enum Mode
    {
        Storing,
        Loading
    };

    CArchive();                                // storing
    explicit CArchive(const QByteArray& data); // loading

    bool isLoading() const { return m_mode == Loading; }
    bool isStoring() const { return m_mode == Storing; }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // Records the first failure; later calls keep the first reason.
    void fail(const QString& reason);

    qint64 position() const { return m_pos; }
    qint64 remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return remaining() <= 0; }
    const QByteArray& data() const { return m_data; }

    quint8 readU8();
    quint16 readU16();
    qint16 readI16();
    quint32 readU32();
    qint32 readI32();
    quint64 readU64();
    float readFloat();
    double readDouble();
    // Reads n bytes; fails (and returns an empty array) when fewer remain.
    QByteArray readBytes(qint64 n);
    bool skip(qint64 n);
    // Archived string: length prefix (u8 below 255; else 255 + u16 below 65534; else 255, 65535 + u32),
    // then single-byte characters without terminator. The length is checked against what remains
    // before anything is allocated.
    QString readString();
    QByteArray readStringBytes();

    void writeU8(quint8 v);
    void writeU16(quint16 v);
    void writeI16(qint16 v) { writeU16(static_cast<quint16>(v)); }
    void writeU32(quint32 v);
    void writeI32(qint32 v) { writeU32(static_cast<quint32>(v)); }
    void writeU64(quint64 v);
    void writeFloat(float v);
    void writeDouble(double v);
    void writeBytes(const QByteArray& bytes);
    void writeBytes(const void* bytes, qint64 n);
    void writeString(const QString& text);
    void writeStringBytes(const QByteArray& text);

    // Tagged records, for what a file carries beyond its fixed layout: a tag (archived string), the
    // length of the body (u32), then the body. Each says what it is and how long it is, so records of
    // different writers follow one another and a reader passes over the tags it does not know.
    void writeTaggedRecord(const QString& tag, const QByteArray& body);
    // The next record; false at the end of the data or where the rest is no whole record (the archive
    // is not failed by that: what came before stands).
    bool readTaggedRecord(QString& tag, QByteArray& body);

private:
    bool take(qint64 n, const char* what);

    Mode m_mode;
    QByteArray m_data;
    qint64 m_pos = 0;
    QString m_error;
};
