#pragma once

#include "items/FormValue.h"
#include "link/DialogModel.h"

#include <QString>
#include <QStringList>

#include <vector>

class CFontRecord;
class CModbusMsg;
class CPrompter;

// What an item property dialog needs from around it: the prompter (choosers, message boxes and the
// dialogs it opens: range, pen, enumeration entry, value lists), and the names of the open connections
// in the connection list's order.
struct CPropertyContext
{
    CPrompter& prompter;
    QStringList connections;
};

// A modal dialog of the form editor without its window: its controls with their texts, states and
// enabled flags, what a click on a control does at once, and the checks and writes of OK ("&Update").
// Cancel is "&Delete": it leaves the item as the controls that act at once left it.
//
// The window (CPropertyDialog) builds one widget per control, copies the person's typing into the
// model, forwards clicks and shows the model again after each one. Tests drive the model directly.
class CPropertyDlg : public CDialogModel
{
public:
    enum class Type
    {
        Edit,   // a line edit; its text is read on OK
        Check,  // a check box
        Radio,  // a radio button of a group
        Combo,  // a drop-down list
        List,   // a list box
        Button, // a push button
    };

    // Controls that several dialogs share.
    enum CommonId : int
    {
        DisplayStringId = 1043,
        FontSelectId = 1044,
        ColourSelectId = 1045,
        BackSelectId = 1046,
        RangeId = 1047,
        UseDefaultFontId = 1048,
        TransparentId = 1049,
        SlaveId = 1050,
        PointAddressId = 1025,
        FormatId = 1054,
        HeightId = 1058,
        WidthId = 1059,
        LineWidthId = 1060,
        WriteEnabledId = 1063,
        ConnectionId = 1112,
        // The point type radio buttons where a dialog has no numbers of its own for them.
        CoilStatusId = 2001,
        InputStatusId = 2002,
        HoldingRegisterId = 2003,
        InputRegisterId = 2004,
    };

    struct Control
    {
        int id = 0;
        Type type = Type::Edit;
        QString label;     // the control's own text, or the label beside an edit, combo or list
        QString box;       // the group box it stands in; empty for none
        QString text;      // an edit's text
        QStringList items; // a combo's or list's entries
        int current = -1;  // a combo's or list's selection
        bool checked = false;
        bool enabled = true;
        int group = 0;     // radio buttons of one group share it
        int maxLength = 0; // an edit's longest text; 0 for no limit
    };

    explicit CPropertyDlg(const CPropertyContext& context) : m_context(context) {}
    virtual ~CPropertyDlg() = default;
    CPropertyDlg(const CPropertyDlg&) = delete;
    CPropertyDlg& operator=(const CPropertyDlg&) = delete;

    virtual QString caption() const = 0;
    static QString okText() { return QStringLiteral("&Update"); }
    static QString cancelText() { return QStringLiteral("&Delete"); }

    const std::vector<Control>& controls() const { return m_controls; }
    bool has(int id) const { return find(id) != nullptr; }
    // The control of that id; asking for one the dialog does not have is a programming error.
    const Control& control(int id) const;
    QString text(int id) const { return control(id).text; }
    bool isChecked(int id) const { return control(id).checked; }
    bool isEnabled(int id) const { return control(id).enabled; }
    int current(int id) const { return control(id).current; }

    // --- the person's input
    // Typing into an edit (the text is cut to the edit's limit).
    void setText(int id, const QString& text);
    // A click on a button, a check box (which toggles) or a radio button (which is chosen); a disabled
    // control takes no click.
    void click(int id);
    // A choice in a combo or a list.
    void select(int id, int index);
    // A double-click on the list's selected entry.
    void doubleClick(int id);

    // "&Update": reads the edits into the item. False with the message to show and the control to
    // give the focus to when an entry is refused; the dialog then stays open and nothing is written.
    bool accept(QString& message);
    int failedControl() const { return m_failed; }

    // The standard range messages of number fields.
    static QString integerRangeMessage(qint64 low, qint64 high);
    static QString numberMessage();
    // The display format lists: the bar graph, dial and pen dialogs', and the register value dialog's
    // (the last two texts in the other order).
    static QStringList formatTexts();
    static QStringList registerFormatTexts();
    // A decimal number as the limit and sweep fields show it.
    static QString decimalText(double v);

protected:
    // What the dialog does when a control is clicked or a choice is made; the control's own state has
    // already changed.
    virtual void clicked(int /*id*/) {}
    virtual void selected(int /*id*/) {}
    virtual void doubleClicked(int /*id*/) {}
    // Reads the edits and writes the item; refuse() a field to keep the dialog open.
    virtual bool apply() = 0;

    Control& add(int id, Type type, const QString& label, const QString& box = QString());
    Control& addEdit(int id, const QString& label, const QString& text, const QString& box = QString(),
                     int maxLength = 0);
    Control& addCheck(int id, const QString& label, bool checked, const QString& box = QString());
    Control& addRadio(int id, const QString& label, int group, bool checked, const QString& box = QString());
    Control& addCombo(int id, const QString& label, const QStringList& items, int current,
                      const QString& box = QString());
    Control& addButton(int id, const QString& label, const QString& box = QString());
    Control& get(int id);
    const Control* find(int id) const;
    void setEnabled(int id, bool enabled);
    void setChecked(int id, bool checked);

    // Field readers of OK: false after refusing the field with the standard message.
    bool readInteger(int id, qint64 low, qint64 high, qint64& value);
    bool readDecimal(int id, float& value);
    // Any whole number the field can hold, of which the caller keeps the bits it stores.
    bool readWhole(int id, qint64& value);
    bool refuse(int id, const QString& message);

    // --- groups of controls that several dialogs share
    // "Connection:" with the open connections; an item bound to a connection that is not open keeps
    // its name in the list so that editing it does not lose the binding.
    void addConnection(const QString& current);
    QString chosenConnection() const;
    // "Slave Address:" and "Point Address:".
    void addPoint(const CModbusMsg& request);
    bool readPoint(CModbusMsg& request);
    // The two point type radio buttons; the writable one is chosen when `function` equals it.
    void addPointType(int writableId, const QString& writable, int writableFunction, int inputId,
                      const QString& input, int function);
    int chosenFunction() const;
    // "Write Enabled", usable only with the writable point type.
    void addWriteEnabled(bool on);
    // A click on a point type radio: the writable type enables "Write Enabled", the input type clears
    // and disables it and clears the item's flag at once (through `clearItemFlag`). True when the click
    // was one of them.
    bool pointTypeClicked(int id, qint32& itemWriteEnabled, bool clearOnWritable = false);
    // "Use Default" and the font "Select".
    void addFontGroup(bool useDefault);
    // Font "Select": the font chooser, the choice written into the record at once.
    void chooseFont(CFontRecord& font);
    // A colour "Select": the colour chooser, the choice written at once.
    void chooseColour(quint32& colour);
    // The text controls of the value items: the text and background colour "Select", the font "Select",
    // "Transparent" and "Use Default". True when the click was one of them.
    bool textStyleClicked(int id, quint32& textColour, quint32& backColour, CFontRecord& font);
    // "Height" and "Width" from a box's size; OK moves right and bottom.
    void addSize(int height, int width);
    bool readSize(int& height, int& width);
    // The format combo with "Range", and the range dialogs it opens for `value`.
    void addFormat(const QStringList& texts, qint32 format);
    void updateRangeButton();
    // Runs the range dialog of the format on a copy of `value`; true when confirmed and copied back.
    bool runRange(CFormValue& value);
    // "Range" of an item (or a trend pen) with value scaling: the range dialog on its value, the
    // confirmed limits written back into it.
    template <class Scaled> void editRange(Scaled& item)
    {
        CFormValue value = item.value();
        if (!runRange(value))
            return;
        item.lowRange = value.lowRange;
        item.highRange = value.highRange;
        item.rawLow = value.rawLow;
        item.rawHigh = value.rawHigh;
    }
    // A file chooser for bitmaps; the chosen path goes into the edit.
    void browseBitmap(int editId);

    CPropertyContext m_context;

private:
    std::vector<Control> m_controls;
    int m_failed = 0;
    QString m_message;
    bool m_pointTypeWritable = false;
    int m_writableId = 0;
    int m_inputId = 0;
    int m_writableFunction = 0;
    int m_inputFunction = 0;
};
