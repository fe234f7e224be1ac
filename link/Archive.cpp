/*
 * Reads and writes a little-endian binary stream. An archive either stores by appending to an
 * empty buffer, or loads from a given byte array at a read position. Every read checks with take
 * that enough bytes remain. The first failure records a message, after which reads return zero or
 * empty values, so a caller can read a whole record and test ok() once. Strings carry a 1, 3 or 7
 * byte length prefix and are Latin-1; tagged records pair a tag with a length-prefixed body.
 */
#include "link/Archive.h"

#include <bit>
#include <cstring>

CArchive::CArchive() : m_mode(Storing) {}

CArchive::CArchive(const QByteArray& data) : m_mode(Loading), m_data(data) {}

void CArchive::fail(const QString& reason)
{
    // Only the first reason is kept, and an empty reason becomes "invalid data".
    if (m_error.isEmpty())
        m_error = reason.isEmpty() ? QStringLiteral("invalid data") : reason;
}

bool CArchive::take(qint64 n, const char* what)
{
    if (!ok())
        return false;
    // A negative count fails as well, so a corrupt length never moves the position backwards.
    if (n < 0 || n > remaining()) {
        fail(QStringLiteral("unexpected end of data reading %1 at offset %2")
                 .arg(QLatin1String(what))
                 .arg(m_pos));
        return false;
    }
    return true;
}

quint8 CArchive::readU8()
{
    if (!take(1, "a byte"))
        return 0;
    return static_cast<quint8>(m_data[m_pos++]);
}

quint16 CArchive::readU16()
{
    if (!take(2, "a 16-bit value"))
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + m_pos);
    m_pos += 2;
    // Example: bytes 0x34 0x12 give 0x1234.
    return static_cast<quint16>(p[0] | (p[1] << 8));
}

qint16 CArchive::readI16()
{
    return static_cast<qint16>(readU16());
}

quint32 CArchive::readU32()
{
    if (!take(4, "a 32-bit value"))
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + m_pos);
    m_pos += 4;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

qint32 CArchive::readI32()
{
    return static_cast<qint32>(readU32());
}

quint64 CArchive::readU64()
{
    // The low word comes first, matching writeU64. If the first read fails, the second returns 0
    // too.
    const quint64 low = readU32();
    const quint64 high = readU32();
    return low | (high << 32);
}

float CArchive::readFloat()
{
    // Reinterprets the stored bit pattern; no numeric conversion takes place.
    return std::bit_cast<float>(readU32());
}

double CArchive::readDouble()
{
    return std::bit_cast<double>(readU64());
}

QByteArray CArchive::readBytes(qint64 n)
{
    if (!take(n, "a block"))
        return {};
    QByteArray out = m_data.mid(m_pos, n);
    m_pos += n;
    return out;
}

bool CArchive::skip(qint64 n)
{
    if (!take(n, "a block"))
        return false;
    m_pos += n;
    return true;
}

QByteArray CArchive::readStringBytes()
{
    // Example prefixes: length 10 is the byte 0x0A; 300 is FF then 2C 01; 70000 is FF, FF FF, then
    // four length bytes.
    qint64 length = readU8();
    if (length == 0xFF) {
        length = readU16();
        if (length == 0xFFFF)
            length = readU32();
    }
    if (!ok())
        return {};
    // Checked here so the message names a string and its offset; readBytes alone would report only
    // a block.
    if (length > remaining()) {
        fail(QStringLiteral("string of %1 bytes at offset %2 runs past the end of the data")
                 .arg(length)
                 .arg(m_pos));
        return {};
    }
    return readBytes(length);
}

QString CArchive::readString()
{
    // Each byte becomes one Latin-1 character. On writing, toLatin1 cannot keep characters outside
    // that set.
    return QString::fromLatin1(readStringBytes());
}

void CArchive::writeU8(quint8 v)
{
    m_data.append(static_cast<char>(v));
}

void CArchive::writeU16(quint16 v)
{
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    m_data.append(b, 2);
}

void CArchive::writeU32(quint32 v)
{
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    m_data.append(b, 4);
}

void CArchive::writeU64(quint64 v)
{
    writeU32(static_cast<quint32>(v));
    writeU32(static_cast<quint32>(v >> 32));
}

void CArchive::writeFloat(float v)
{
    writeU32(std::bit_cast<quint32>(v));
}

void CArchive::writeDouble(double v)
{
    writeU64(std::bit_cast<quint64>(v));
}

void CArchive::writeBytes(const QByteArray& bytes)
{
    m_data.append(bytes);
}

void CArchive::writeBytes(const void* bytes, qint64 n)
{
    m_data.append(static_cast<const char*>(bytes), n);
}

void CArchive::writeStringBytes(const QByteArray& text)
{
    const qint64 length = text.size();
    // Example boundaries: 254 takes the one-byte form, 255 to 0xFFFD the three-byte form, and
    // 0xFFFE upward the seven-byte form. The reader accepts each of them.
    if (length < 0xFF) {
        writeU8(static_cast<quint8>(length));
    } else if (length < 0xFFFE) {
        writeU8(0xFF);
        writeU16(static_cast<quint16>(length));
    } else {
        writeU8(0xFF);
        writeU16(0xFFFF);
        writeU32(static_cast<quint32>(length));
    }
    m_data.append(text);
}

void CArchive::writeString(const QString& text)
{
    writeStringBytes(text.toLatin1());
}

void CArchive::writeTaggedRecord(const QString& tag, const QByteArray& body)
{
    writeString(tag);
    // The body length is a 32-bit count written before the body, which lets a reader take or pass
    // over the whole record.
    writeU32(static_cast<quint32>(body.size()));
    writeBytes(body);
}

bool CArchive::readTaggedRecord(QString& tag, QByteArray& body)
{
    // Returns false at the end without failing, so a loop over records stops cleanly.
    if (!ok() || atEnd())
        return false;
    // Read on a copy: a cut or damaged record leaves this archive where it was, and not failed.
    CArchive probe = *this;
    const QString t = probe.readString();
    const quint32 length = probe.readU32();
    // A length past the remaining data is refused before any body is read.
    if (!probe.ok() || qint64(length) > probe.remaining())
        return false;
    body = probe.readBytes(length);
    if (!probe.ok())
        return false;
    // The tag is set and the position advanced only after the whole record was read.
    tag = t;
    m_pos = probe.m_pos;
    return true;
}
