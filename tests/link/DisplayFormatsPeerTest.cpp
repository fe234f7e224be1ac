// Every format of more than one register against the registers pymodbus's payload builder writes for
// the same values in each byte and word order (tests/peers/payload_words.py): registers to value and
// value to registers.
#include "link/DisplayFormats.h"

#include "peers/Subprocess.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <set>

TEST(DisplayFormatsPeer, EveryOrderMatchesPymodbusPayloadBuilder)
{
    QProcess script;
    script.start(QString::fromStdString(peers::python()),
                 {QString::fromStdString(peers::peerScript("payload_words.py"))});
    // The peer script runs under the Python that peers::python() finds, with sixty seconds to
    // finish; a nonzero exit fails the test and shows the script's standard error.
    ASSERT_TRUE(script.waitForFinished(60000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    // Each output line is a format name, the value as text, then one hex word per register, so a
    // line for a four-register format has six fields.
    const QStringList lines =
        QString::fromLatin1(script.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());

    // Codes of the formats the script printed, checked after the loop so that every format of more
    // than one register was covered.
    std::set<int> seen;
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(' '));
        ASSERT_GE(f.size(), 4) << line.toStdString();
        const int code = DisplayFormat::fromName(f[0]);
        ASSERT_GE(code, 0) << line.toStdString();
        const DisplayFormat::Info& info = DisplayFormat::info(code);
        ASSERT_EQ(f.size(), 2 + info.registers) << line.toStdString();
        seen.insert(code);
        std::vector<quint16> words;
        for (int k = 0; k < info.registers; ++k)
            words.push_back(quint16(f[2 + k].toUInt(nullptr, 16)));

        // The value's bits as the format holds them.
        const QByteArray value = f[1].toLatin1();
        quint64 bits = 0;
        switch (info.value) {
        case DisplayFormat::Value::Float:
            // A four-register float is a double and keeps all 64 bits; a two-register float is
            // parsed as a float and its 32 bits are widened, so the upper half stays zero.
            bits = info.registers == 4 ? std::bit_cast<quint64>(std::strtod(value.constData(), nullptr))
                                       : std::bit_cast<quint32>(std::strtof(value.constData(), nullptr));
            break;
        case DisplayFormat::Value::Signed:
            bits = quint64(std::strtoll(value.constData(), nullptr, 10));
            // strtoll sign-extends a negative value through all 64 bits. The mask keeps the low 32
            // bits for a two-register format, so -2 becomes 0xFFFFFFFE, which is what join gives
            // back.
            if (info.registers == 2)
                bits &= 0xFFFFFFFFu;
            break;
        default:
            bits = std::strtoull(value.constData(), nullptr, 10);
            break;
        }

        EXPECT_EQ(DisplayFormat::join(code, words.data()), bits) << line.toStdString();
        std::vector<quint16> back(words.size());
        DisplayFormat::split(code, bits, back.data());
        EXPECT_EQ(back, words) << line.toStdString();
        // The value of a 32-bit float is rounded to float precision, so it can differ from strtod
        // of the same text; every other format compares exactly.
        if (info.value != DisplayFormat::Value::Float || info.registers == 4) {
            EXPECT_EQ(DisplayFormat::number(code, bits), std::strtod(value.constData(), nullptr))
                << line.toStdString();
        }
    }
    // Every multi-register format was among them.
    for (const DisplayFormat::Info& f : DisplayFormat::kFormats) {
        if (f.registers > 1) {
            EXPECT_TRUE(seen.count(f.code)) << f.name;
        }
    }
}
