/*
 * Builds the mask-write window over a CMaskWriteDlg, with node and address edits plus AND and OR
 * bit groups preloaded from the model's masks. accept() copies every widget back into the model
 * before validating, so a refused entry stays in the model and the dialog stays open after the
 * prompter's warning; only a valid model closes it.
 */
#include "write/MaskWriteDialog.h"

#include "link/Prompter.h"
#include "write/BitBoxes.h"
#include "write/ReturnConfirms.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CMaskWriteDialog::CMaskWriteDialog(CMaskWriteDlg& model, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Mask Write Register"));
    auto* form = new QFormLayout;
    m_node = new QLineEdit(m_model.node);
    m_address = new QLineEdit(m_model.address);
    form->addRow(QStringLiteral("Node:"), m_node);
    form->addRow(QStringLiteral("Address:"), m_address);
    m_and = new CBitBoxes(QStringLiteral("AND Mask"));
    m_and->setMask(m_model.andMask);
    m_or = new CBitBoxes(QStringLiteral("OR Mask"));
    m_or->setMask(m_model.orMask);
    auto* buttons = new QDialogButtonBox;
    QPushButton* update = buttons->addButton(QStringLiteral("&Update"), QDialogButtonBox::AcceptRole);
    update->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMaskWriteDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The watched edits call this class's accept() rather than QDialog's, so that path meets the
    // same validation as Update.
    auto* returnKey = new CReturnConfirms([this] { accept(); }, this);
    for (QLineEdit* edit : {m_node, m_address})
        returnKey->watch(edit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_and);
    layout->addWidget(m_or);
    layout->addWidget(buttons);
}

void CMaskWriteDialog::accept()
{
    m_model.node = m_node->text();
    m_model.address = m_address->text();
    m_model.andMask = m_and->mask();
    m_model.orMask = m_or->mask();
    QString message;
    // Only the node and address texts can refuse here: any 16-bit pattern in either mask is valid.
    if (!m_model.validate(message)) {
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning, CPrompter::Ok);
        return;
    }
    QDialog::accept();
}
