/*
 * Shows a protocol model's transmission mode, timeout, poll delay, forced multiple writes and
 * RS-485 settings, and writes them back only when they pass the model's validation. The
 * constructor fills the widgets from the model. accept parses them into a copy and asks the copy
 * to validate. On failure it reports through the prompter and keeps the dialog open at the field
 * at fault; RS-485 widgets exist, and are read, only when the model says the mode is editable.
 */
#include "link/ProtoDialog.h"

#include "link/Prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

CProtoDialog::CProtoDialog(CProtoDlg& model, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_model(model)
{
    setWindowTitle(QStringLiteral("Modbus Protocol Selections"));
    auto* group = new QButtonGroup(this);
    auto* mode = new QGroupBox(QStringLiteral("Transmission Mode"));
    auto* modeLayout = new QHBoxLayout(mode);
    auto* standard = new QGroupBox(QStringLiteral("STANDARD"));
    auto* standardLayout = new QVBoxLayout(standard);
    auto* daniel = new QGroupBox(QStringLiteral("DANIEL/ENRON/OMNI"));
    auto* danielLayout = new QVBoxLayout(daniel);
    // Button ids 0-3 are the protocol numbers: even ids are ASCII and odd ids RTU, the first two
    // in the standard group and the last two in the Daniel/Enron/Omni group. The shared button
    // group keeps one checked.
    for (int p = 0; p < 4; ++p) {
        m_radios[p] = new QRadioButton(p % 2 == 0 ? QStringLiteral("ASCII") : QStringLiteral("RTU"));
        group->addButton(m_radios[p], p);
        (p < 2 ? standardLayout : danielLayout)->addWidget(m_radios[p]);
    }
    modeLayout->addWidget(standard);
    modeLayout->addWidget(daniel);

    auto* timeoutBox = new QGroupBox(QStringLiteral("Slave Response Timeout"));
    auto* timeoutLayout = new QHBoxLayout(timeoutBox);
    m_timeout = new QLineEdit(QString::number(m_model.timeoutMs));
    m_timeout->setObjectName(QStringLiteral("timeout"));
    m_timeout->setAccessibleName(QStringLiteral("Slave Response Timeout (msecs)"));
    timeoutLayout->addWidget(m_timeout);
    timeoutLayout->addWidget(new QLabel(QStringLiteral("(msecs)")));
    auto* delayBox = new QGroupBox(QStringLiteral("Delay Between Polls"));
    auto* delayLayout = new QHBoxLayout(delayBox);
    m_delay = new QLineEdit(QString::number(m_model.pollDelayMs));
    m_delay->setObjectName(QStringLiteral("pollDelay"));
    m_delay->setAccessibleName(QStringLiteral("Delay Between Polls (msecs)"));
    delayLayout->addWidget(m_delay);
    delayLayout->addWidget(new QLabel(QStringLiteral("(msecs)")));
    m_force = new QCheckBox(QStringLiteral("Force modbus command 15 and 16 for single-point writes."));
    m_force->setChecked(m_model.forceMultipleWrites != 0);
    auto* note =
        new QLabel(QStringLiteral("(To be used in cases where the slave does not support the single-point "
                                  "write functions 05 and 06.)"));
    note->setWordWrap(true);
    // A protocol outside 0-3 leaves every button unchecked, and accept then keeps the model's
    // value.
    if (m_model.protocol >= 0 && m_model.protocol < 4)
        m_radios[m_model.protocol]->setChecked(true);

    // RS-485: editable where the serial port's driver has the mode, else a sentence that says why not.
    auto* rs485 = new QGroupBox(QStringLiteral("RS-485 (driver)"));
    auto* rs485Layout = new QFormLayout(rs485);
    if (m_model.rs485Editable()) {
        m_rs485 = new QCheckBox(
            QStringLiteral("RTS on while sending (the driver's RS-485 mode on %1)").arg(m_model.rs485Device));
        m_rs485->setChecked(m_model.rs485Enabled != 0);
        m_rs485Before = new QLineEdit(QString::number(m_model.rs485BeforeMs));
        m_rs485Before->setObjectName(QStringLiteral("rs485Before"));
        m_rs485After = new QLineEdit(QString::number(m_model.rs485AfterMs));
        m_rs485After->setObjectName(QStringLiteral("rs485After"));
        rs485Layout->addRow(m_rs485);
        rs485Layout->addRow(QStringLiteral("Delay before sending (ms):"), m_rs485Before);
        rs485Layout->addRow(QStringLiteral("Delay after sending (ms):"), m_rs485After);
        // The delay fields follow the checkbox, and the call right after sets their state for the
        // initial value.
        const auto follow = [this] {
            m_rs485Before->setEnabled(m_rs485->isChecked());
            m_rs485After->setEnabled(m_rs485->isChecked());
        };
        connect(m_rs485, &QCheckBox::toggled, this, follow);
        follow();
    } else {
        auto* why = new QLabel(m_model.rs485Note());
        why->setObjectName(QStringLiteral("rs485Note"));
        why->setWordWrap(true);
        rs485Layout->addRow(why);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CProtoDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mode);
    layout->addWidget(timeoutBox);
    layout->addWidget(delayBox);
    layout->addWidget(m_force);
    layout->addWidget(note);
    layout->addWidget(rs485);
    layout->addWidget(buttons);
}

void CProtoDialog::accept()
{
    // Works on a copy, so a failed check leaves the model as it was.
    CProtoDlg edited = m_model;
    for (int p = 0; p < 4; ++p) {
        if (m_radios[p]->isChecked())
            edited.protocol = p;
    }
    const auto number = [](QLineEdit* edit) {
        bool ok = false;
        const int v = edit->text().trimmed().toInt(&ok);
        // Text that is not an integer becomes -1, leaving it to validate to report.
        return ok ? v : -1;
    };
    edited.timeoutMs = number(m_timeout);
    edited.pollDelayMs = number(m_delay);
    // The RS-485 fields are read only when the editable widgets were built; otherwise the copy
    // keeps the model's values.
    if (m_rs485) {
        edited.rs485Enabled = m_rs485->isChecked() ? 1 : 0;
        edited.rs485BeforeMs = number(m_rs485Before);
        edited.rs485AfterMs = number(m_rs485After);
    }
    QString message;
    CProtoDlg::Field field = CProtoDlg::Field::None;
    if (!edited.validate(message, &field)) {
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning);
        // Focus goes to the field that validate named, and to the timeout when it named none of
        // the other three.
        QLineEdit* focus = field == CProtoDlg::Field::PollDelay     ? m_delay
                           : field == CProtoDlg::Field::Rs485Before ? m_rs485Before
                           : field == CProtoDlg::Field::Rs485After  ? m_rs485After
                                                                    : m_timeout;
        focus->setFocus();
        focus->selectAll();
        // Returning without QDialog::accept keeps the dialog open for correction.
        return;
    }
    // The force option is set only after the check, so validate never sees it.
    edited.forceMultipleWrites = m_force->isChecked() ? 1 : 0;
    m_model = edited;
    QDialog::accept();
}
