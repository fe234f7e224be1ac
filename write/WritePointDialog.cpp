/*
 * Builds the Qt dialog for writing one point on top of a CWritePointDlg model. The model must
 * already be opened, because the constructor reads its kind once and creates only that kind's
 * controls: radio buttons for a coil, bit boxes for a bit pattern, otherwise a value edit. The
 * edits start with the model's texts. accept() copies them back with takeFields(), runs the
 * model's validate(), and either closes the dialog or shows the message through the prompter and
 * focuses the failing field. Hexadecimal edits are also checked by checkHex() each time they lose
 * the focus.
 */
#include "write/WritePointDialog.h"

#include "link/Prompter.h"
#include "write/BitBoxes.h"
#include "write/ReturnConfirms.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CWritePointDialog::CWritePointDialog(CWritePointDlg& model, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    setWindowTitle(m_model.caption());
    auto* form = new QFormLayout;
    m_node = new QLineEdit(m_model.node);
    m_address = new QLineEdit(m_model.address);
    form->addRow(QStringLiteral("Node:"), m_node);
    // Beside the address, the point as the scan window labels it (40021 for address 21).
    auto* addressRow = new QHBoxLayout;
    auto* windowLabel = new QLabel(m_model.windowLabel(m_model.address));
    windowLabel->setObjectName(QStringLiteral("windowLabel"));
    addressRow->addWidget(m_address);
    addressRow->addWidget(windowLabel);
    // The label names the address field for the keyboard and screen readers, not the row around it.
    auto* addressLabel = new QLabel(QStringLiteral("Address:"));
    addressLabel->setBuddy(m_address);
    form->addRow(addressLabel, addressRow);
    // The label follows every keystroke; windowLabel() returns an empty text for anything outside
    // 1 to 65536, so the label goes blank while the address is unfinished or invalid.
    connect(m_address, &QLineEdit::textChanged, windowLabel,
            [this, windowLabel](const QString& text) { windowLabel->setText(m_model.windowLabel(text)); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Exactly one of m_on, m_bits and m_value is created here, and the other two stay null;
    // takeFields() and accept() test them before use.
    switch (m_model.kind()) {
    case CWritePointDlg::Kind::Coil: {
        auto* group = new QGroupBox(QStringLiteral("Value"));
        auto* row = new QHBoxLayout(group);
        auto* off = new QRadioButton(QStringLiteral("Off"));
        m_on = new QRadioButton(QStringLiteral("On"));
        row->addWidget(off);
        row->addWidget(m_on);
        (m_model.on ? m_on : off)->setChecked(true);
        layout->addWidget(group);
        break;
    }
    case CWritePointDlg::Kind::Binary:
        m_bits = new CBitBoxes(QStringLiteral("Bit Pattern"));
        m_bits->setMask(m_model.bits);
        layout->addWidget(m_bits);
        break;
    default:
        m_value = new QLineEdit(m_model.value);
        form->addRow(m_model.valueLabel(), m_value);
        // Only the hexadecimal kinds are checked as soon as the edit loses the focus; every other
        // kind is checked only when Update runs validate().
        if (m_model.kind() == CWritePointDlg::Kind::Hex || m_model.kind() == CWritePointDlg::Kind::LongHex)
            connect(m_value, &QLineEdit::editingFinished, this, &CWritePointDialog::checkHex);
        break;
    }

    auto* buttons = new QDialogButtonBox;
    QPushButton* update = buttons->addButton(QStringLiteral("&Update"), QDialogButtonBox::AcceptRole);
    update->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CWritePointDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Return pressed in any watched edit runs this dialog's accept(), so it goes through the same
    // checks as the Update button.
    auto* returnKey = new CReturnConfirms([this] { accept(); }, this);
    for (QLineEdit* edit : {m_node, m_address, m_value})
        returnKey->watch(edit);
    // The value edit gets the focus with its text selected, so typing replaces the old value; the
    // coil and bit dialogs have no value edit and keep the default focus.
    if (m_value) {
        m_value->setFocus();
        m_value->selectAll();
    }
}

// Copies each existing control back into the model's public fields; a control the kind did not
// create leaves its field unchanged.
void CWritePointDialog::takeFields()
{
    m_model.node = m_node->text();
    m_model.address = m_address->text();
    if (m_value)
        m_model.value = m_value->text();
    if (m_on)
        m_model.on = m_on->isChecked();
    if (m_bits)
        m_model.bits = m_bits->mask();
}

// Comparing with the model's last text stops a second check when the edit loses the focus again,
// and also skips an unchanged text. On a bad text, the model has already reset value to the last
// good number, and the edit shows that before the warning appears.
void CWritePointDialog::checkHex()
{
    // editingFinished also comes when the edit loses the focus to a message box of its own.
    if (!m_value || m_model.value == m_value->text())
        return;
    m_model.value = m_value->text();
    QString caption, message;
    if (!m_model.checkHexValue(caption, message)) {
        m_value->setText(m_model.value);
        m_prompter.messageBox(message, caption, CPrompter::Warning, CPrompter::Ok);
        m_value->setFocus();
        m_value->selectAll();
    }
}

void CWritePointDialog::accept()
{
    // The fields must be copied first, because validate() reads only the model's texts.
    takeFields();
    QString message, caption;
    CWritePointDlg::Field field = CWritePointDlg::Field::None;
    if (!m_model.validate(message, field, &caption)) {
        // The value edit is refreshed because validate()'s hexadecimal check may have reset the
        // model's value to the last good number.
        if (m_value)
            m_value->setText(m_model.value);
        m_prompter.messageBox(message, caption.isEmpty() ? windowTitle() : caption, CPrompter::Warning,
                              CPrompter::Ok);
        // Field::Value and Field::None both map to the value edit, which is null for coil and bit
        // dialogs, so those dialogs move no focus.
        QLineEdit* edit = field == CWritePointDlg::Field::Node      ? m_node
                          : field == CWritePointDlg::Field::Address ? m_address
                                                                    : m_value;
        if (edit) {
            edit->setFocus();
            edit->selectAll();
        }
        return;
    }
    // The dialog closes only when every check has passed, so request() then reflects the committed
    // fields.
    QDialog::accept();
}
