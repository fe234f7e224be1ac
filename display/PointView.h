#pragma once

#include "display/DefinitionEdits.h"
#include "scan/DocumentView.h"

#include <QWidget>

class CQuorvel64Doc;
class QComboBox;
class QLineEdit;
class QPushButton;

// The definition bar above a scan window's data: device id, address and length edits, the point type
// list, the two counters and "Reset Ctrs". Every valid keystroke takes effect at once.
class CPointView : public QWidget, public CDocumentView
{
    Q_OBJECT

public:
    explicit CPointView(CQuorvel64Doc& doc, QWidget* parent = nullptr);
    ~CPointView() override;

    void onUpdate(int hint) override;

    QLineEdit* slaveEdit() const { return m_slave; }
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* lengthEdit() const { return m_length; }
    QComboBox* pointTypeList() const { return m_pointType; }
    QPushButton* resetButton() const { return m_reset; }

    // Wide enough for the counters beside the definition; narrower bars put them in a second row.
    static constexpr int WideColumns = 78;
    bool hasTwoRows() const { return m_twoRows; }
    // Where the counters are drawn.
    QRect countersRect() const;

    QSize sizeHint() const override;
    // The height the controls need: the bar is never made lower.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Field = DefinitionEdits::Field;
    QLineEdit* edit(Field field) const;
    QString storedText(Field field) const;
    void apply(Field field, const QString& text);
    void edited(Field field, const QString& text);
    // An entry out of range is marked (and its range message shown as its tip) until it is valid again
    // or the field is left.
    void markInput(Field field, bool valid);
    // Marks the field when the value the document holds is out of its range.
    void markStored(Field field);
    void showDefinition();
    void placeCounters();

    CQuorvel64Doc& m_doc;
    int m_cw = 8;
    int m_ch = 16;
    bool m_twoRows = false;
    bool m_applying = false; // the bar itself is changing the definition
    QLineEdit* m_slave;
    QLineEdit* m_address;
    QLineEdit* m_length;
    QComboBox* m_pointType;
    QPushButton* m_reset;
    QString m_before[3]; // each field's stored text when its edit began
};
