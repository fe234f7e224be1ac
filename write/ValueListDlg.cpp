/*
 * Holds the values of a multiple-write list apart from any widget. openCoils and openRegisters
 * reset the object and pre-fill up to 128 entries from the definition's polled data. The row
 * accessors format the eight entries from m_top, and takeRowText and pasteLines read text back
 * through readEntry. request turns the entries into a write of function 15 or 16. Coils and 16-bit
 * registers keep one point per m_words entry; a long-register link keeps one 32-bit register per
 * entry. The float list keeps m_step registers of m_prefilled behind each m_values entry.
 */
#include "write/ValueListDlg.h"

#include "link/ModbusMsg.h"
#include "link/ModbusTypes.h"
#include "link/ValueFormat.h"
#include "write/FieldText.h"
#include "write/MultiDlg.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// "%4d" with the blanks of its first three positions turned into '0': 100 is "0100".
QString fourDigits(qint64 v)
{
    // For example 7 prints as "   7" and becomes "0007"; values of four or more digits have no
    // leading blanks and pass unchanged.
    QString s = QString::asprintf("%4lld", static_cast<long long>(v));
    for (int i = 0; i < 3 && i < s.size(); ++i) {
        if (s[i] == QLatin1Char(' '))
            s[i] = QLatin1Char('0');
    }
    return s;
}

// The polled value of the point at address `a` when the definition polls points of that kind and `a`
// lies inside its block; a 32-bit register of a Daniel/Enron/Omni block gives both of its words.
std::optional<quint32> polledValue(const CModbusMsg& d, int protocol, qint64 a, bool registers)
{
    // Registers match any valid non-bit function code and coils only bit codes; a definition of
    // the other kind gives nothing, and the callers then use 0.
    const bool sameKind = registers ? !PointType::isBit(d.functionCode) && PointType::isValid(d.functionCode)
                                    : PointType::isBit(d.functionCode);
    const qint64 start = startAddress(d.address);
    if (!sameKind || a < start || a >= start + d.quantity)
        return std::nullopt;
    const qint64 k = a - start;
    // In a long-register block each point takes two data words, so point k reads words 2k and
    // 2k+1; a point whose second word lies past DataWords gives nothing.
    if (registers && Protocol::isLongRegisterBlock(protocol, d.functionCode, d.address)) {
        if (2 * k + 1 >= CModbusMsg::DataWords)
            return std::nullopt;
        return RegisterWords::join32(&d.data[2 * k], true);
    }
    // One data word per point; points past DataWords give nothing.
    if (k >= CModbusMsg::DataWords)
        return std::nullopt;
    return d.data[k];
}

} // namespace

void CValueListDlg::openCoils(const CModbusMsg& definition, int slave, int address, int count)
{
    *this = CValueListDlg();
    // Assigning a fresh object first clears top, caption, hex addresses and every stored value, so
    // setHexAddresses must come after opening.
    m_kind = Kind::Coils;
    m_slave = slave;
    m_address = address;
    // Clamped to 1..Capacity: 0 opens one coil and 300 opens 128, and the request's quantity is
    // this clamped count.
    m_count = m_entries = std::clamp(count, 1, Capacity);
    // A coil outside the polled block starts Off.
    for (int j = 0; j < m_count; ++j)
        m_words[j] =
            polledValue(definition, Protocol::None, qint64(address) + j, false).value_or(0) != 0 ? 1 : 0;
}

void CValueListDlg::openRegisters(const CModbusMsg& definition, int protocol, int displayFormat, int slave,
                                  int address, int count)
{
    *this = CValueListDlg();
    m_slave = slave;
    m_address = address;
    m_count = m_entries = std::clamp(count, 1, Capacity);
    // Registers outside the polled block start at 0.
    const auto polled = [&](qint64 a) { return polledValue(definition, protocol, a, true).value_or(0); };
    // Binary and Hex displays edit in hex, Integer as signed, and every other format as unsigned.
    const auto sixteenBitMode = [displayFormat] {
        if (displayFormat == DisplayFormat::Binary || displayFormat == DisplayFormat::Hex)
            return Mode::Hex;
        return displayFormat == DisplayFormat::Integer ? Mode::Signed : Mode::Unsigned;
    };

    if (Protocol::hasLongRegisters(protocol)) {
        // The library sends 32-bit registers from 5001 on; the entries follow what it sends.
        m_longRegisters = Protocol::isLongRegisterBlock(protocol, FunctionCode::WriteMultipleRegisters,
                                                        static_cast<quint16>(address & 0xFFFF));
        // From address 7000 on, a long-register list holds floats: each polled 32-bit value is
        // reinterpreted bit for bit as a float, one entry per register.
        if (m_longRegisters && address >= 7000) {
            m_kind = Kind::Floats;
            for (int j = 0; j < m_count; ++j)
                m_values[j] = std::bit_cast<float>(polled(qint64(address) + j));
            return;
        }
        m_kind = Kind::Registers;
        // Other long-register lists edit only the low 16 bits of each polled register, and
        // request() zero-extends them again.
        m_mode = m_longRegisters ? (displayFormat == DisplayFormat::Hex ? Mode::Hex : Mode::Unsigned)
                                 : sixteenBitMode();
        for (int j = 0; j < m_count; ++j)
            m_words[j] = static_cast<quint16>(polled(qint64(address) + j) & 0xFFFF);
        return;
    }

    // Floats are edited as values; integers of every width register by register.
    if (DisplayFormat::isFloat(displayFormat)) {
        m_kind = Kind::Floats;
        // With 2 registers a value and count 5, m_entries is 2 and m_prefilled holds 5 registers;
        // with count 1, m_entries is still 1 and m_prefilled grows to 2, so the single value has
        // both of its registers.
        m_step = DisplayFormat::registers(displayFormat);
        m_double = m_step == 4;
        m_format = displayFormat;
        m_entries = std::max(1, m_count / m_step);
        m_prefilled.resize(std::max(m_count, m_entries * m_step));
        for (std::size_t j = 0; j < m_prefilled.size(); ++j)
            m_prefilled[j] = static_cast<quint16>(polled(qint64(address) + qint64(j)));
        for (int i = 0; i < m_entries; ++i) {
            const quint16* w = m_prefilled.data() + i * m_step;
            // Each value is rebuilt from its registers in the format's order, then narrowed to
            // float, four-register formats included.
            m_values[i] =
                static_cast<float>(DisplayFormat::number(m_format, DisplayFormat::join(m_format, w)));
        }
        return;
    }

    m_kind = Kind::Registers;
    m_mode = sixteenBitMode();
    for (int j = 0; j < m_count; ++j)
        m_words[j] = static_cast<quint16>(polled(qint64(address) + j));
}

QString CValueListDlg::caption() const
{
    if (!m_caption.isEmpty())
        return m_caption;
    switch (m_kind) {
    case Kind::Coils:
        return CMultiDlg::coilsTitle();
    case Kind::Registers:
        return CMultiDlg::registersTitle();
    case Kind::Floats:
        break;
    }
    return QStringLiteral("16:  PRESET MULTIPLE REGISTERS (Floating-Pt)");
}

QString CValueListDlg::pointLabel(qint64 address) const
{
    // The scan window's label ("40100:", " 0064H:"), for the kind of point this list writes.
    const int pointType = m_kind == Kind::Coils ? PointType::CoilStatus : PointType::HoldingRegister;
    // Addresses outside 1..65536 get the plain four-digit form: 0 gives "0000:".
    if (address < 1 || address > 65536)
        return fourDigits(address) + QLatin1Char(':');
    return ValueFormat::addressLabel(pointType, quint16(address & 0xFFFF), 0, m_hexAddresses).trimmed();
}

QString CValueListDlg::addressLabel() const
{
    QString label = pointLabel(m_address);
    label.chop(1); // the colon
    return QStringLiteral("Address: ") + label;
}

QString CValueListDlg::lengthLabel() const
{
    return QStringLiteral("Length: ") + fourDigits(m_entries);
}

QString CValueListDlg::failureText() const
{
    return m_kind == Kind::Coils ? QStringLiteral("Coil Write Failure")
                                 : QStringLiteral("Register Write Failure");
}

QString CValueListDlg::rowLabel(int row) const
{
    // In the float list each row moves on by m_step registers: address 100, step 2, top 3 and row
    // 1 label address 108.
    return pointLabel(qint64(m_address) + qint64(m_top + row) * m_step);
}

QString CValueListDlg::rowText(int row) const
{
    const int entry = m_top + row;
    // Rows with no entry show empty text.
    if (row < 0 || entry >= m_entries)
        return QString();
    // "%3.2f" shows 1.5 as "1.50".
    if (m_kind == Kind::Floats)
        return QString::asprintf("%3.2f", double(m_values[entry]));
    const quint16 w = m_words[entry];
    switch (m_mode) {
    case Mode::Hex:
        // Hex shows 12 as "000C", Signed shows word 65535 as "   -1", and Unsigned shows 42 as
        // "00042".
        return QString::asprintf("%04X", unsigned(w));
    case Mode::Signed:
        return QString::asprintf("%5d", int(static_cast<qint16>(w)));
    case Mode::Unsigned:
        break;
    }
    return QString::asprintf("%05d", int(w));
}

bool CValueListDlg::rowOn(int row) const
{
    const int entry = m_top + row;
    return row >= 0 && entry < m_entries && m_words[entry] != 0;
}

int CValueListDlg::clampTop(int top) const
{
    // With 20 entries the top stays in 0..12; with 8 or fewer it is always 0.
    return std::clamp(top, 0, scrollMaximum());
}

int CValueListDlg::scrollBy(int delta)
{
    m_top = clampTop(m_top + delta);
    return m_top;
}

int CValueListDlg::scrollTo(int position)
{
    m_top = clampTop(position);
    return m_top;
}

void CValueListDlg::setCoil(int row, bool on)
{
    const int entry = m_top + row;
    if (m_kind == Kind::Coils && row >= 0 && entry < m_entries)
        m_words[entry] = on ? 1 : 0;
}

bool CValueListDlg::takeRowText(int row, const QString& text, QString& caption, QString& message)
{
    const int entry = m_top + row;
    // Coil rows and rows with no entry accept any text and change nothing.
    if (m_kind == Kind::Coils || row < 0 || entry >= m_entries)
        return true;
    // Read non-strictly, so a float row whose text is no number keeps its value and counts as
    // accepted.
    return readEntry(text, false, m_words[entry], m_values[entry], caption, message);
}

bool CValueListDlg::readEntry(const QString& text, bool strict, quint16& word, float& value, QString& caption,
                              QString& message) const
{
    const QString t = text.left(20); // at most 20 characters are read
    if (m_kind == Kind::Floats) {
        // A text that is not a number leaves the value as it was.
        bool ok = false;
        const double v = t.trimmed().toDouble(&ok);
        // Text such as "1e39" parses as a double but lies outside float range, so it is not
        // stored.
        if (ok && std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max()) {
            value = static_cast<float>(v);
            return true;
        }
        if (!strict)
            return true;
        caption = QStringLiteral("Invalid Number");
        message = QStringLiteral("Please Enter a Floating Point Value");
        return false;
    }
    switch (m_mode) {
    case Mode::Hex: {
        const std::optional<quint64> v = FieldText::hexDigits(t, 16);
        if (!v) {
            caption = QStringLiteral("Invalid HEX Character");
            message = QStringLiteral("Please Enter a Value between 0000 and ffff");
            return false;
        }
        word = static_cast<quint16>(*v);
        return true;
    }
    case Mode::Signed: {
        const std::optional<qint64> v = FieldText::integer(t);
        // A negative value is stored as its two's-complement word, −1 becoming 0xFFFF.
        if (!v || *v < -32767 || *v > 32767) {
            caption = QStringLiteral("Invalid Character");
            message = QStringLiteral("Please Enter a Value between -32767 and 32767");
            return false;
        }
        word = static_cast<quint16>(static_cast<qint16>(*v));
        return true;
    }
    case Mode::Unsigned:
        break;
    }
    const std::optional<qint64> v = FieldText::integer(t);
    // The whole unsigned 16-bit range, 0 to 65535.
    if (!v || *v < 0 || *v > 65535) {
        caption = QStringLiteral("Invalid Character");
        message = QStringLiteral("Please Enter a Value between 0000 and 65535");
        return false;
    }
    word = static_cast<quint16>(*v);
    return true;
}

int CValueListDlg::pasteLines(int row, const QString& text, QString& caption, QString& message)
{
    // A row below 0 counts as row 0; a coil list, or a start past the last entry, takes nothing
    // and returns 0.
    const int first = m_top + std::max(0, row);
    if (m_kind == Kind::Coils || first >= m_entries)
        return 0;
    // Checked into copies: a refused line changes nothing.
    std::array<quint16, Capacity> words = m_words;
    std::array<float, Capacity> values = m_values;
    int entry = first;
    int lineNumber = 0;
    // Splitting on '\n' leaves the '\r' of CRLF line ends, which trimmed() below removes.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (entry >= m_entries)
            break;
        // The count goes up before the blank check, so a message's line number counts blank lines
        // too.
        ++lineNumber;
        // Only the text after the last tab is read: "40001\t00012" gives "00012", and a line
        // without a tab is read whole.
        QString field = line.mid(line.lastIndexOf(QLatin1Char('\t')) + 1).trimmed().toString();
        if (field.isEmpty())
            continue;
        // Copy writes hexadecimal values as the window shows them, "000CH".
        if (m_kind == Kind::Registers && m_mode == Mode::Hex &&
            field.endsWith(QLatin1Char('H'), Qt::CaseInsensitive))
            field.chop(1);
        if (!readEntry(field, true, words[entry], values[entry], caption, message)) {
            message =
                QStringLiteral("Line %1 (%2): %3").arg(lineNumber).arg(line.trimmed().left(40), message);
            return -1;
        }
        ++entry;
    }
    // Reached only when every line was accepted: three values pasted from row 2 with top 0 fill
    // entries 2..4 and return 3.
    m_words = words;
    m_values = values;
    return entry - first;
}

CPatternFile CValueListDlg::pattern() const
{
    // Both arrays are copied whatever the kind; the record's kind says which one counts.
    CPatternFile file(patternKind());
    std::copy_n(m_words.begin(), CPatternFile::ValueCount, file.words.begin());
    std::copy_n(m_values.begin(), CPatternFile::ValueCount, file.values.begin());
    return file;
}

bool CValueListDlg::takePattern(const CPatternFile& file)
{
    // Coil lists and records of the other kind leave the entries untouched.
    if (m_kind == Kind::Coils || file.kind != patternKind())
        return false;
    if (file.kind == CPatternFile::Floats)
        std::copy_n(file.values.begin(), CPatternFile::ValueCount, m_values.begin());
    else
        std::copy_n(file.words.begin(), CPatternFile::ValueCount, m_words.begin());
    return true;
}

CWriteRequest CValueListDlg::request() const
{
    CWriteRequest r;
    // The slave keeps its low 8 bits and the address its low 16 bits.
    r.slave = static_cast<quint8>(m_slave);
    r.address = static_cast<quint16>(m_address & 0xFFFF);
    r.quantity = static_cast<quint16>(m_count);
    if (m_kind == Kind::Coils) {
        r.functionCode = FunctionCode::WriteMultipleCoils;
        // One word per coil, each 0 or 1.
        r.words.assign(m_words.begin(), m_words.begin() + m_count);
        return r;
    }
    r.functionCode = FunctionCode::WriteMultipleRegisters;
    // quantity stays m_count, the number of 32-bit registers, while words gets what longRegister
    // gives for each of them.
    if (m_longRegisters) {
        // One 32-bit register per entry: a number's bits, or a 16-bit entry zero-extended.
        for (int j = 0; j < m_count; ++j) {
            const quint32 v = m_kind == Kind::Floats ? std::bit_cast<quint32>(m_values[j]) : m_words[j];
            const auto w = RegisterWords::longRegister(v);
            r.words.insert(r.words.end(), w.begin(), w.end());
        }
        return r;
    }
    if (m_kind == Kind::Registers) {
        r.words.assign(m_words.begin(), m_words.begin() + m_count);
        return r;
    }
    // Each edited value goes back into its registers; registers after the last whole value keep their
    // polled values, and only the first `count` registers are sent.
    std::vector<quint16> words = m_prefilled;
    // With count 5 and step 2, words 0..3 are rewritten from the two values and word 4 keeps its
    // polled value; with count 1 and step 2, only the first of the value's two words is sent.
    for (int i = 0; i < m_entries; ++i) {
        quint16* w = words.data() + i * m_step;
        // A double format widens the float to double before its bits are split.
        const quint64 bits = m_double ? std::bit_cast<quint64>(static_cast<double>(m_values[i]))
                                      : std::bit_cast<quint32>(m_values[i]);
        DisplayFormat::split(m_format, bits, w);
    }
    words.resize(m_count);
    r.words = std::move(words);
    return r;
}
