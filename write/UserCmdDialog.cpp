#include "write/UserCmdDialog.h"

#include "app/Prompter.h"
#include "write/WriteCommands.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CUserCmdDialog::CUserCmdDialog(CUserCmdDlg& model, CWriteCommands& commands, CPrompter& prompter,
                               QWidget* parent)
    : QDialog(parent), m_model(model), m_commands(commands), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("User Defined Command String"));
    auto* form = new QFormLayout;
    m_slave = new QLineEdit;
    m_function = new QLineEdit;
    m_data = new QLineEdit;
    m_data->setMaxLength(CUserCmdDlg::MaxTypedCharacters);
    m_data->setMinimumWidth(360);
    m_checksum = new QLineEdit;
    m_checksum->setReadOnly(true);
    form->addRow(QStringLiteral("Slave Address:"), m_slave);
    form->addRow(QStringLiteral("Function:"), m_function);
    form->addRow(QStringLiteral("Send Data:"), m_data);
    form->addRow(QStringLiteral("Checksum:"), m_checksum);

    m_responseGroup = new QGroupBox(QStringLiteral("Response Buffer"));
    m_response = new QLineEdit;
    m_response->setReadOnly(true);
    m_response->setAccessibleName(m_responseGroup->title());
    (new QVBoxLayout(m_responseGroup))->addWidget(m_response);

    m_showGroup = new QGroupBox(QStringLiteral("Show Data in"));
    m_decimal = new QRadioButton(QStringLiteral("Decimal"));
    m_hex = new QRadioButton(QStringLiteral("Hex"));
    auto* radios = new QHBoxLayout(m_showGroup);
    radios->addWidget(m_decimal);
    radios->addWidget(m_hex);
    (m_model.hexDisplay() ? m_hex : m_decimal)->setChecked(true);
    m_showGroup->setEnabled(m_model.byteEntry());

    auto* buttons = new QDialogButtonBox;
    QPushButton* sendButton = buttons->addButton(QStringLiteral("Send"), QDialogButtonBox::ActionRole);
    sendButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(sendButton, &QPushButton::clicked, this, &CUserCmdDialog::send);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(m_slave, &QLineEdit::editingFinished, this, [this] { takeSlave(true); });
    connect(m_function, &QLineEdit::editingFinished, this, [this] { takeFunction(true); });
    connect(m_data, &QLineEdit::editingFinished, this, [this] { takeData(true); });
    connect(m_decimal, &QRadioButton::clicked, this, [this] {
        m_model.setHexDisplay(false);
        showBoxes();
    });
    connect(m_hex, &QRadioButton::clicked, this, [this] {
        m_model.setHexDisplay(true);
        showBoxes();
    });
    connect(&m_commands, &CWriteCommands::userCommandAnswered, this, &CUserCmdDialog::showBoxes);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_responseGroup);
    layout->addWidget(m_showGroup);
    layout->addWidget(buttons);
    showBoxes();
}

void CUserCmdDialog::showBoxes()
{
    m_slave->setText(m_model.slaveText());
    m_function->setText(m_model.functionText());
    m_data->setText(m_model.dataText());
    m_checksum->setText(m_model.checksumText());
    m_response->setText(m_model.responseText());
    m_responseGroup->setEnabled(m_model.responseEnabled());
}

bool CUserCmdDialog::takeSlave(bool redraw)
{
    QString error;
    const bool ok = m_model.editSlave(m_slave->text(), error);
    if (!ok) {
        m_prompter.messageBox(error, windowTitle(), CPrompter::Warning, CPrompter::Ok);
        m_slave->setText(m_model.slaveText());
    }
    if (redraw)
        showBoxes();
    return ok;
}

bool CUserCmdDialog::takeFunction(bool redraw)
{
    QString error;
    const bool ok = m_model.editFunction(m_function->text(), error);
    if (!ok) {
        m_prompter.messageBox(error, windowTitle(), CPrompter::Warning, CPrompter::Ok);
        m_function->setText(m_model.functionText());
    }
    if (redraw)
        showBoxes();
    return ok;
}

bool CUserCmdDialog::takeData(bool redraw)
{
    QString error;
    if (!m_model.editData(m_data->text(), error)) {
        // The boxes keep what was typed, so that it can be corrected.
        m_prompter.messageBox(error, CUserCmdDlg::dataErrorCaption(), CPrompter::Critical, CPrompter::Ok);
        return false;
    }
    if (redraw)
        showBoxes();
    return true;
}

void CUserCmdDialog::send()
{
    // A "Send" from the keyboard takes what every box holds; the boxes are redrawn once all are read.
    const bool slaveOk = takeSlave(false);
    const bool functionOk = takeFunction(false);
    if (!takeData(false))
        return;
    showBoxes();
    if (slaveOk && functionOk)
        m_commands.sendUserCommand(m_model);
    showBoxes();
}
