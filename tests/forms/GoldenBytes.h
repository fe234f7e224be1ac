#pragma once

// Builds expected file bytes field by field, little-endian, independently of the archive class, so
// that tests compare what the code writes with the documented layouts.

#include <QByteArray>
#include <QString>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

class GoldenBytes
{
public:
    GoldenBytes& u8(quint8 v)
    {
        m_bytes.append(char(v));
        return *this;
    }
    GoldenBytes& u16(quint16 v) { return u8(v & 0xFF).u8(v >> 8); }
    GoldenBytes& u32(quint32 v) { return u16(v & 0xFFFF).u16(v >> 16); }
    GoldenBytes& i32(qint32 v) { return u32(quint32(v)); }
    GoldenBytes& f32(float v) { return u32(std::bit_cast<quint32>(v)); }
    GoldenBytes& raw(const QByteArray& b)
    {
        m_bytes.append(b);
        return *this;
    }
    // Archived string with a one-byte length (all strings in these tests are shorter than 255).
    GoldenBytes& str(const char* text)
    {
        const QByteArray t(text);
        return u8(quint8(t.size())).raw(t);
    }
    GoldenBytes& rect(qint32 l, qint32 t, qint32 r, qint32 b) { return i32(l).i32(t).i32(r).i32(b); }
    // The 60-byte font record.
    GoldenBytes& font(qint32 height, qint32 weight, quint8 italic, const char* face)
    {
        i32(height).i32(0).i32(0).i32(0).i32(weight);
        u8(italic).u8(0).u8(0).u8(0).u8(1).u8(2).u8(1).u8(0x31);
        QByteArray f(face);
        f.resize(32, '\0');
        return raw(f);
    }
    GoldenBytes& defaultFont() { return font(-13, 400, 0, "Courier"); }
    // A request record's archive form for a file version.
    GoldenBytes& request(int version, quint8 slave, quint8 function, quint16 address,
                         std::vector<quint16> words, const char* name)
    {
        u8(slave).u8(function).u16(address).u16(quint16(words.size()));
        if (version >= 8)
            for (quint16 w : words)
                u16(w);
        if (version >= 10)
            str(name);
        return *this;
    }

    const QByteArray& bytes() const { return m_bytes; }
    operator QByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
