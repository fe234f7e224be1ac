/*
 * Builds the Qt window for editing a CArrayDlg and copies the edited fields back into it only when
 * they pass validation. The constructor fills every widget from the model's current fields.
 * accept() reads the widgets into a copy and asks the copy to validate. On failure it warns
 * through the prompter and focuses the offending edit, leaving the caller's model untouched. On
 * success it overwrites the referenced model, so the caller reads the result from the same
 * CArrayDlg it passed in.
 */
#include "display/ArrayDialog.h"

#include "link/Prompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

CArrayDialog::CArrayDialog(CArrayDlg& model, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_model(model)
{
    setWindowTitle(QStringLiteral("Display Definition"));
    auto* form = new QFormLayout;
    m_connection = new QComboBox;
    // connectionIndex may be -1 when the document's connection is missing from the list, which
    // leaves the combo box with no selection.
    m_connection->addItems(m_model.connections);
    m_connection->setCurrentIndex(m_model.connectionIndex);
    form->addRow(QStringLiteral("Connection:"), m_connection);

    auto* data = new QGroupBox(QStringLiteral("Modbus Data "));
    auto* dataForm = new QFormLayout(data);
    m_slave = new QLineEdit(m_model.slave);
    dataForm->addRow(QStringLiteral("Slave Address:"), m_slave);
    m_pointType = new QComboBox;
    m_pointType->addItems({QStringLiteral("01 COIL STATUS"), QStringLiteral("02 INPUT STATUS"),
                           QStringLiteral("03 HOLDING REGISTER"), QStringLiteral("04 INPUT REGISTER")});
    // The four items are in function-code order, so index 0 to 3 stands for codes 1 to 4, as
    // open() and apply() convert.
    m_pointType->setCurrentIndex(m_model.pointTypeIndex);
    dataForm->addRow(QStringLiteral("Point Type:"), m_pointType);
    m_address = new QLineEdit(m_model.address);
    dataForm->addRow(QStringLiteral("Point Address:"), m_address);
    m_length = new QLineEdit(m_model.length);
    dataForm->addRow(QStringLiteral("Length:"), m_length);
    // For a custom form only the Modbus block fields are locked; connection and scan rate stay
    // editable.
    for (QWidget* w : {static_cast<QWidget*>(m_slave), static_cast<QWidget*>(m_pointType),
                       static_cast<QWidget*>(m_address), static_cast<QWidget*>(m_length)})
        w->setEnabled(m_model.definitionEnabled);

    m_rate = new QLineEdit(m_model.scanRate);
    m_rate->setAccessibleName(QStringLiteral("Scan Rate"));
    // Both radio buttons end up as children of the dialog, so Qt's default auto-exclusivity lets
    // only one be checked; accept() reads only m_seconds.
    m_ms = new QRadioButton(QStringLiteral("Milliseconds"));
    m_seconds = new QRadioButton(QStringLiteral("Seconds"));
    (m_model.seconds ? m_seconds : m_ms)->setChecked(true);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(m_rate);
    rateRow->addWidget(m_ms);
    rateRow->addWidget(m_seconds);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CArrayDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Giving the top layout this dialog as parent installs it, and Qt reparents every widget in
    // the nested layouts to the dialog, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(data);
    auto* rateForm = new QFormLayout;
    rateForm->addRow(QStringLiteral("Scan Rate:"), rateRow);
    layout->addLayout(rateForm);
    layout->addWidget(buttons);
}

void CArrayDialog::accept()
{
    // Editing a copy keeps m_model unchanged when validation fails and the dialog stays open.
    CArrayDlg edited = m_model;
    edited.connectionIndex = m_connection->currentIndex();
    edited.slave = m_slave->text();
    edited.pointTypeIndex = m_pointType->currentIndex();
    edited.address = m_address->text();
    edited.length = m_length->text();
    edited.scanRate = m_rate->text();
    edited.seconds = m_seconds->isChecked();
    QString message;
    CArrayDlg::Field field = CArrayDlg::None;
    if (!edited.validate(message, field)) {
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning);
        // ScanRate and the fallback both map to the rate edit; validate() reports None only on
        // success, so the fallback is never reached from a failure.
        QLineEdit* focus = field == CArrayDlg::Slave     ? m_slave
                           : field == CArrayDlg::Address ? m_address
                           : field == CArrayDlg::Length  ? m_length
                                                         : m_rate;
        focus->setFocus();
        focus->selectAll();
        return;
    }
    // m_model is a reference, so this assignment is how the caller sees the edits; it must outlive
    // the dialog.
    m_model = edited;
    QDialog::accept();
}
