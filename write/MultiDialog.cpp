/*
 * Shows the slave, address and point-count form of a CMultiDlg under the model's caption. accept()
 * writes the three texts back into the model and runs its validation. On refusal it warns through
 * the prompter and puts focus and selection on the field the model named, leaving the dialog open.
 */
#include "write/MultiDialog.h"

#include "link/Prompter.h"
#include "write/ReturnConfirms.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CMultiDialog::CMultiDialog(CMultiDlg& model, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    setWindowTitle(m_model.caption);
    auto* form = new QFormLayout;
    m_slave = new QLineEdit(m_model.slaveText);
    m_address = new QLineEdit(m_model.addressText);
    m_count = new QLineEdit(m_model.countText);
    form->addRow(QStringLiteral("Slave Device:"), m_slave);
    form->addRow(QStringLiteral("Address:"), m_address);
    form->addRow(QStringLiteral("Number of Points:"), m_count);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMultiDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Confirming from any of the three edits goes through this class's accept(), so it gets the
    // same checks as OK.
    auto* returnKey = new CReturnConfirms([this] { accept(); }, this);
    for (QLineEdit* edit : {m_slave, m_address, m_count})
        returnKey->watch(edit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CMultiDialog::accept()
{
    m_model.slaveText = m_slave->text();
    m_model.addressText = m_address->text();
    m_model.countText = m_count->text();
    QString message;
    CMultiDlg::Field field = CMultiDlg::Field::None;
    if (!m_model.validate(message, field)) {
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning, CPrompter::Ok);
        // Field::None and Field::Count both land on the count edit, so a refusal without a named
        // field still focuses something.
        QLineEdit* edit = field == CMultiDlg::Field::Slave     ? m_slave
                          : field == CMultiDlg::Field::Address ? m_address
                                                               : m_count;
        edit->setFocus();
        edit->selectAll();
        return;
    }
    QDialog::accept();
}
