#pragma once

#include "link/DialogModel.h"
#include "write/PatternFile.h"
#include "write/WriteRequest.h"

#include <QString>

#include <array>
#include <vector>

class CModbusMsg;

// The value lists of the multiple writes without their windows: the coil list of "Force Coils", the
// 16-bit register list and the floating-point list of "Preset Regs". Each holds up to 128 entries
// pre-filled from the last poll, shows 8 rows from `top`, checks what is typed into a row and builds
// the request of "&Update". The register lists load and save pattern files.
class CValueListDlg : public CDialogModel
{
public:
    enum class Kind
    {
        Coils,
        Registers, // 16-bit values
        Floats,    // single-precision values
    };
    // How the 16-bit register list shows and reads its values.
    enum class Mode
    {
        Hex,
        Signed,
        Unsigned,
    };
    static constexpr int Capacity = 128;
    static constexpr int Rows = 8;

    // Force multiple coils: `count` coils from `address`.
    void openCoils(const CModbusMsg& definition, int slave, int address, int count);
    // Preset multiple registers: the list is chosen by the connection's protocol (Protocol::None
    // without one) and the window's display format.
    void openRegisters(const CModbusMsg& definition, int protocol, int displayFormat, int slave, int address,
                       int count);

    Kind kind() const { return m_kind; }
    Mode mode() const { return m_mode; }
    QString caption() const;
    // A list opened outside a scan window's write commands may name itself ("Write Coil Values").
    void setCaption(const QString& caption) { m_caption = caption; }
    // The window shows addresses in hexadecimal: the labels do too. Set after opening.
    void setHexAddresses(bool hex) { m_hexAddresses = hex; }
    QString addressLabel() const; // "Address: 40100", as the scan window labels the point
    QString lengthLabel() const;  // "Length: 0002": the number of values shown
    bool hasPatternButtons() const { return m_kind != Kind::Coils; }
    bool hexLabelsVisible() const { return m_kind == Kind::Registers && m_mode == Mode::Hex; }
    QString failureText() const;

    // Values shown: the count of points, or for the floating-point list the number of values.
    int entryCount() const { return m_entries; }
    // Row r (0 to 7) shows entry top + r when there is one.
    bool rowVisible(int row) const { return m_top + row < m_entries; }
    QString rowLabel(int row) const; // "40105:", the scan window's label of the row's first point
    QString rowText(int row) const;  // register and floating-point lists
    bool rowOn(int row) const;       // coil list
    int top() const { return m_top; }

    bool scrollEnabled() const { return m_entries > Rows; }
    int scrollMaximum() const { return scrollEnabled() ? m_entries - Rows : 0; }
    // Line (±1) and page (±8) steps, and a released thumb; clamped; returns the new top.
    int scrollBy(int delta);
    int scrollTo(int position);

    // A click on "On" or "Off" in a row of the coil list.
    void setCoil(int row, bool on);
    // The text of a row's edit as it loses the focus (also before scrolling and "&Update"): checked and
    // stored. False with the message box's caption and text when it is refused; the entry is unchanged.
    bool takeRowText(int row, const QString& text, QString& caption, QString& message);

    // Paste: lines of text fill the entries from row `row` on, one value a line. A line may be what Copy
    // writes ("40001<TAB>00012"): its last tab-separated field is the value; blank lines are skipped.
    // Every line is checked first, as a typed entry is: one that is refused leaves the list as it was,
    // with the message box's caption and text naming the line. Lines past the last entry are left over.
    // Returns the number of entries filled, -1 when refused. The coil list takes nothing.
    int pasteLines(int row, const QString& text, QString& caption, QString& message);

    // "To File" and "From File": the pattern record of this list's kind; a record of the other kind is
    // refused.
    CPatternFile pattern() const;
    bool takePattern(const CPatternFile& file);
    CPatternFile::Kind patternKind() const
    {
        return m_kind == Kind::Floats ? CPatternFile::Floats : CPatternFile::Words;
    }

    // "&Update": function 15 or 16 with the entries.
    CWriteRequest request() const;

    // Entry values (for tests and the widgets).
    quint16 word(int entry) const { return m_words.at(entry); }
    float value(int entry) const { return m_values.at(entry); }

private:
    int clampTop(int top) const;
    // Checks the text of one entry and stores it into `word` (16-bit lists) or `value` (float list).
    // The float list leaves a text that is no number alone (returns true) unless `strict`.
    bool readEntry(const QString& text, bool strict, quint16& word, float& value, QString& caption,
                   QString& message) const;
    QString pointLabel(qint64 address) const;

    Kind m_kind = Kind::Registers;
    Mode m_mode = Mode::Unsigned;
    int m_slave = 1;
    int m_address = 1;
    int m_count = 1;   // points (registers or coils) of the request
    int m_entries = 1; // values shown
    int m_step = 1;    // registers per value in the row labels
    int m_top = 0;
    bool m_hexAddresses = false;
    int m_format = 0; // the float format whose byte and register order the values take
    bool m_double = false;
    bool m_longRegisters = false; // each entry is one 32-bit register of a Daniel/Enron/Omni link
    std::array<quint16, Capacity> m_words{};
    std::array<float, Capacity> m_values{};
    std::vector<quint16> m_prefilled; // the floating-point list's registers as polled
    QString m_caption;                // empty: the caption of the list's kind
};
