/*
 * Builds the window over a CUserCmdDlg model and the window's CWriteCommands. Text typed into the
 * slave, function and data boxes is handed to the model when a box loses the focus or when Send
 * runs. showBoxes() then rewrites every box from the model, so what is shown always comes from the
 * model. Refusals appear through the prompter as a modal message; while it is up, m_refusing stops
 * focus loss from taking the box again. An answer reported by the commands redraws the boxes,
 * which shows the response.
 */
#include "write/UserCmdDialog.h"

#include "link/Prompter.h"
#include "write/ReturnConfirms.h"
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
    // This matches the 1000 characters that editData() reads; anything longer would be cut there
    // anyway.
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
    // In text entry the model shows every box the same way whatever the base, so the choice of
    // base is disabled.
    m_showGroup->setEnabled(m_model.byteEntry());

    auto* buttons = new QDialogButtonBox;
    QPushButton* sendButton = buttons->addButton(QStringLiteral("Send"), QDialogButtonBox::ActionRole);
    sendButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(sendButton, &QPushButton::clicked, this, &CUserCmdDialog::send);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Each box is taken as it loses the focus, except to the message box of a refusal.
    connect(m_slave, &QLineEdit::editingFinished, this, [this] {
        // Showing the message box moves the focus away from the box, which emits editingFinished
        // again; without this check the refusal would repeat.
        if (!m_refusing)
            takeSlave(true);
    });
    connect(m_function, &QLineEdit::editingFinished, this, [this] {
        if (!m_refusing)
            takeFunction(true);
    });
    connect(m_data, &QLineEdit::editingFinished, this, [this] {
        if (!m_refusing)
            takeData(true);
    });
    auto* returnKey = new CReturnConfirms([this] { send(); }, this);
    for (QLineEdit* edit : {m_slave, m_function, m_data})
        returnKey->watch(edit);
    connect(m_decimal, &QRadioButton::clicked, this, [this] {
        // Only the display base changes; redrawing writes the same bytes in the new base.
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

void CUserCmdDialog::refuse(QLineEdit* edit, const QString& text, const QString& caption,
                            CPrompter::Icon icon)
{
    // The flag is set only while the modal message is up; afterwards the refused box gets the
    // focus with its text selected for retyping.
    m_refusing = true;
    m_prompter.messageBox(text, caption, icon, CPrompter::Ok);
    m_refusing = false;
    edit->setFocus();
    edit->selectAll();
}

bool CUserCmdDialog::takeSlave(bool redraw)
{
    QString error;
    const bool ok = m_model.editSlave(m_slave->text(), error);
    if (!ok) {
        // The box is put back to the value the model kept, before the warning shows.
        m_slave->setText(m_model.slaveText());
        refuse(m_slave, error, windowTitle(), CPrompter::Warning);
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
        m_function->setText(m_model.functionText());
        refuse(m_function, error, windowTitle(), CPrompter::Warning);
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
        refuse(m_data, error, CUserCmdDlg::dataErrorCaption(), CPrompter::Critical);
        return false;
    }
    if (redraw)
        showBoxes();
    return true;
}

void CUserCmdDialog::send()
{
    // "Send" (Return as well) takes what every box holds; the first box refused keeps the focus and
    // nothing is sent. The boxes are redrawn once all are read.
    if (!takeSlave(false) || !takeFunction(false) || !takeData(false))
        return;
    // The redraw happens here and not inside each take, because a redraw after the slave would
    // overwrite the function and data boxes with the model's values before they are read.
    showBoxes();
    m_commands.sendUserCommand(m_model);
    // The boxes are drawn again after the hand-over, so they show the model as sendUserCommand()
    // left it.
    showBoxes();
}
