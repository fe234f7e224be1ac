/*
 * Builds the Connection Details dialog over a CConnectDlg model and keeps the two in step.
 * showFields() copies the model into the widgets once, the signal handlers write single choices
 * (link, RTS, DTR, reconnect, device) straight back, and takeFields() copies every widget into the
 * model on OK. Which groups show is decided by the model's visibility() for the current choice,
 * and updateVisibility() reapplies it whenever the link choice or the RTS mode changes. accept()
 * closes only after the model validates; otherwise it warns through the prompter and puts the
 * focus on the field at fault.
 */
#include "link/ConnectDialog.h"

#include "link/Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Indexed by the RTS Control combo position. Entries 0 to 3 store their own index and the fifth,
// Manual, stores 65535; showFields() and the protocol handler map 65535 back to index 4.
const int kRtsValues[] = {0, 1, 2, 3, 65535};
// Combo index to model value, the inverse of the mapping in showFields(): index 1 (EVEN) stores 2.
const int kParityValues[] = {1, 2, 0}; // "ODD", "EVEN", "NONE"

} // namespace

CConnectDialog::CConnectDialog(CConnectDlg& model, std::function<void(CConnectDlg&)> protocolSelections,
                               CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_prompter(prompter), m_model(model),
      m_protocolSelections(std::move(protocolSelections))
{
    setWindowTitle(QStringLiteral("Connection Details"));
    auto* top = new QFormLayout;
    m_choice = new QComboBox;
    // The combo lists the model's choices in order, so its index is the model's selection index.
    m_choice->addItems(m_model.choices());
    top->addRow(QStringLiteral("Connect Using:"), m_choice);
    m_addressLabel = new QLabel(QStringLiteral("IP Address:"));
    m_address = new QLineEdit;
    m_address->setObjectName(QStringLiteral("address"));
    // With the label as buddy, the label's mnemonic moves the focus to the edit.
    m_addressLabel->setBuddy(m_address);
    top->addRow(m_addressLabel, m_address);
    m_portLabel = new QLabel(QStringLiteral("Service Port:"));
    m_port = new QLineEdit;
    m_port->setObjectName(QStringLiteral("servicePort"));
    m_portLabel->setBuddy(m_port);
    top->addRow(m_portLabel, m_port);
    m_alias = new QLineEdit;
    m_alias->setObjectName(QStringLiteral("alias"));
    top->addRow(QStringLiteral("Alias:"), m_alias);
    m_ipv4 = new QRadioButton(QStringLiteral("IPV4"));
    m_ipv6 = new QRadioButton(QStringLiteral("IPV6"));
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_ipv4);
    radios->addWidget(m_ipv6);
    // An empty label keeps the two radio buttons in the form's field column.
    top->addRow(QString(), radios);
    // A lost link is made again by itself: on for the network links unless the user says otherwise.
    m_reconnect = new QCheckBox(QStringLiteral("Reconnect a&utomatically"));
    m_reconnect->setObjectName(QStringLiteral("reconnect"));
    m_reconnect->setToolTip(
        QStringLiteral("When the link is lost, make it again: first after 1 s, then after waits "
                       "that double up to 30 s. The windows go on polling when it is back."));
    // Its checked state is set by updateVisibility(), since the default depends on the link kind.
    top->addRow(QString(), m_reconnect);

    // The serial devices present: choosing one gives it its COM number and selects that entry.
    auto* deviceBox = new QGroupBox(QStringLiteral("Serial Device"));
    auto* deviceForm = new QFormLayout(deviceBox);
    m_devices = new QComboBox;
    m_devices->setAccessibleName(QStringLiteral("Serial devices present"));
    m_devices->setObjectName(QStringLiteral("devices"));
    // The combo widens to the longest device entry.
    m_devices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* refresh = new QPushButton(QStringLiteral("&Refresh"));
    auto* deviceRow = new QHBoxLayout;
    // Stretch 1 gives the combo all extra width, leaving the button at its natural size.
    deviceRow->addWidget(m_devices, 1);
    deviceRow->addWidget(refresh);
    deviceForm->addRow(QStringLiteral("Present:"), deviceRow);
    m_devicePath = new QLineEdit;
    m_devicePath->setObjectName(QStringLiteral("devicePath"));
    m_devicePath->setPlaceholderText(QStringLiteral("any other device, e.g. /dev/pts/3 or /dev/ttyRPMSG0"));
    deviceForm->addRow(QStringLiteral("Device:"), m_devicePath);
    m_comPort = new QLabel;
    m_comPort->setObjectName(QStringLiteral("comPort"));
    // Selectable, so the COM description can be copied.
    m_comPort->setTextInteractionFlags(Qt::TextSelectableByMouse);
    deviceForm->addRow(QString(), m_comPort);
    m_deviceGroup = deviceBox;

    auto* serial = new QGroupBox(QStringLiteral("Configuration"));
    auto* serialForm = new QFormLayout(serial);
    m_baud = new QComboBox;
    // Same list and order as the model's texts, so the combo index is baudIndex directly.
    m_baud->addItems(CConnectDlg::baudRateTexts());
    serialForm->addRow(QStringLiteral("Baud Rate:"), m_baud);
    m_wordLength = new QComboBox;
    // Index 0 stands for 7 bits and index 1 for 8; takeFields() and showFields() use this order.
    m_wordLength->addItems({QStringLiteral("7"), QStringLiteral("8")});
    serialForm->addRow(QStringLiteral("Word Length:"), m_wordLength);
    m_parity = new QComboBox;
    m_parity->addItems({QStringLiteral("ODD"), QStringLiteral("EVEN"), QStringLiteral("NONE")});
    serialForm->addRow(QStringLiteral("Parity:"), m_parity);
    m_stopBits = new QComboBox;
    m_stopBits->addItems({QStringLiteral("1"), QStringLiteral("2")});
    serialForm->addRow(QStringLiteral("Stop Bits:"), m_stopBits);
    m_serialGroup = serial;

    auto* flow = new QGroupBox(QStringLiteral("Hardware Flow Control"));
    auto* flowForm = new QFormLayout(flow);
    m_cts = new QCheckBox(QStringLiteral("Wait for CTS from slave"));
    m_dsr = new QCheckBox(QStringLiteral("Wait for DSR from slave"));
    flowForm->addRow(m_cts);
    flowForm->addRow(m_dsr);
    m_dtr = new QComboBox;
    m_dtr->addItems(CConnectDlg::dtrControlTexts());
    flowForm->addRow(QStringLiteral("DTR Control:"), m_dtr);
    m_rts = new QComboBox;
    m_rts->addItems(CConnectDlg::rtsControlTexts());
    flowForm->addRow(QStringLiteral("RTS Control:"), m_rts);
    // The delay rows sit in one widget so updateVisibility() can hide them together.
    m_rtsDelays = new QWidget;
    auto* delays = new QFormLayout(m_rtsDelays);
    delays->setContentsMargins(0, 0, 0, 0);
    m_rtsOn = new QLineEdit;
    m_rtsOn->setObjectName(QStringLiteral("rtsOnDelay"));
    m_rtsOff = new QLineEdit;
    m_rtsOff->setObjectName(QStringLiteral("rtsOffDelay"));
    delays->addRow(QStringLiteral("Delay"), m_rtsOn);
    delays->addRow(QString(), new QLabel(QStringLiteral("ms after RTS before transmitting first character")));
    delays->addRow(QStringLiteral("Delay"), m_rtsOff);
    delays->addRow(QString(), new QLabel(QStringLiteral("ms after last character before releasing RTS")));
    flowForm->addRow(m_rtsDelays);
    m_flowGroup = flow;

    auto* tls = new QGroupBox(QStringLiteral("modbus/TCP Security"));
    auto* tlsForm = new QFormLayout(tls);
    // Builds an edit with a browse button on one form row and returns the edit. Browsing starts
    // from the edit's current text, and an empty result (a cancelled dialog) leaves the text as it
    // was.
    const auto fileRow = [this, tlsForm](const QString& label, const QString& placeholder) {
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(placeholder);
        edit->setMinimumWidth(260);
        auto* browse = new QPushButton(QStringLiteral("..."));
        browse->setMaximumWidth(32);
        // The label stands beside the row, not the edit: both are named for screen readers.
        edit->setAccessibleName(label);
        browse->setAccessibleName(QStringLiteral("Browse: %1").arg(label));
        connect(browse, &QPushButton::clicked, this, [this, edit, label] {
            const QString file = m_prompter.openFileName(
                label, QStringLiteral("PEM files (*.pem *.crt *.key);;All files (*)"), edit->text());
            if (!file.isEmpty())
                edit->setText(file);
        });
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(browse);
        tlsForm->addRow(label, row);
        return edit;
    };
    m_tlsCa = fileRow(QStringLiteral("CA Certificates:"), QStringLiteral("the system's store"));
    m_tlsCert = fileRow(QStringLiteral("Client Certificate:"), QStringLiteral("none"));
    m_tlsKey = fileRow(QStringLiteral("Client Key:"), QStringLiteral("in the certificate file"));
    // Shown only for kinds whose traits ask for TLS files.
    m_tlsGroup = tls;

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // ActionRole keeps the dialog open when this button is clicked.
    auto* protocol = buttons->addButton(QStringLiteral("Protocol Selections"), QDialogButtonBox::ActionRole);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(deviceBox);
    layout->addWidget(serial);
    layout->addWidget(flow);
    layout->addWidget(tls);
    layout->addWidget(buttons);

    // OK goes through this class's accept() override so the fields are validated; Cancel closes
    // directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &CConnectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The delay edits reach the model only when they parse, so invalid text leaves the model's
    // previous values. The protocol dialog may change RTS mode and delays, so both are read back
    // afterwards; a changed RTS index also fires its own handler.
    connect(protocol, &QPushButton::clicked, this, [this] {
        if (!m_protocolSelections)
            return;
        // The protocol dialog shows and may change the RS-485 side of the serial fields.
        bool good = false;
        if (const int on = m_rtsOn->text().trimmed().toInt(&good); good)
            m_model.rtsOnDelay = on;
        if (const int off = m_rtsOff->text().trimmed().toInt(&good); good)
            m_model.rtsOffDelay = off;
        m_protocolSelections(m_model);
        // 65535 maps to the fifth entry; other values are clamped to 0..3.
        m_rts->setCurrentIndex(m_model.rtsControl == 65535 ? 4 : std::clamp(m_model.rtsControl, 0, 3));
        m_rtsOn->setText(QString::number(m_model.rtsOnDelay));
        m_rtsOff->setText(QString::number(m_model.rtsOffDelay));
    });
    connect(refresh, &QPushButton::clicked, this, [this] {
        // The model rescans the devices, then the list and the COM line are redrawn from it.
        m_model.refreshDevices();
        showDevices();
    });
    // activated fires only on user choice. The item data is the device index, and the placeholder
    // row's -1 fails the range check.
    connect(m_devices, &QComboBox::activated, this, [this](int index) {
        const int device = m_devices->itemData(index).toInt();
        if (device >= 0 && device < m_model.devices.size())
            chooseDevice(m_model.devices[device].preferredPath());
    });
    connect(m_devicePath, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also fires on focus loss; the modified flag, cleared by showComPort(),
        // skips text the dialog itself wrote, and a hidden device group is ignored.
        if (m_devicePath->isModified() && m_deviceGroup->isVisible())
            chooseDevice(m_devicePath->text());
    });
    // Example: a field still holding the old kind's default becomes the new kind's default, a
    // typed port stays, and unparsable text is left untouched.
    connect(m_choice, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The service port follows between the modbus/TCP and the TLS default unless the user changed it.
        bool good = false;
        const int port = m_port->text().trimmed().toInt(&good);
        if (good)
            m_model.servicePort = port;
        m_model.select(index);
        if (good)
            m_port->setText(QString::number(m_model.servicePort));
        // A new selection may be another COM number, so its device line is redrawn too.
        showComPort();
        updateVisibility();
    });
    // clicked fires only on user action, so setChecked() in updateVisibility() does not write back
    // into the model.
    connect(m_reconnect, &QCheckBox::clicked, this, [this](bool on) { m_model.setReconnects(on); });
    // Switching to or from Manual shows or hides the delay rows.
    connect(m_rts, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_model.rtsControl = kRtsValues[std::clamp(index, 0, 4)];
        updateVisibility();
    });
    // DTR combo positions match the stored values 0..2 directly.
    connect(m_dtr, &QComboBox::currentIndexChanged, this, [this](int index) { m_model.dtrControl = index; });

    // Order matters: showDevices() ends in showComPort(), which reads the selection that
    // showFields() has just set; visibility comes last.
    showFields();
    showDevices();
    updateVisibility();
}

void CConnectDialog::showDevices()
{
    // Row 0 is a placeholder with data -1, so device i sits at row i+1; this is why setItemData()
    // uses i + 1.
    m_devices->clear();
    m_devices->addItem(m_model.devices.isEmpty() ? QStringLiteral("(no serial device found)")
                                                 : QStringLiteral("(choose a device)"),
                       -1);
    for (int i = 0; i < m_model.devices.size(); ++i) {
        const CSerialDevice& d = m_model.devices[i];
        const int port = m_model.portMap.portOf(d);
        // Only a device the port map numbers gets a prefix: one mapped to port 3 reads "COM3: name
        // — description".
        const QString com = port > 0 ? QStringLiteral("COM%1: ").arg(port) : QString();
        m_devices->addItem(QStringLiteral("%1%2 \u2014 %3").arg(com, d.name, d.description()), i);
        // The tooltip shows the by-id path above the plain path when one exists, otherwise the
        // plain path alone.
        m_devices->setItemData(i + 1, d.byId.isEmpty() ? d.path : d.byId + QStringLiteral("\n") + d.path,
                               Qt::ToolTipRole);
    }
    showComPort();
}

void CConnectDialog::showComPort()
{
    const int index = m_model.deviceIndex();
    // An index of -1 selects the placeholder row.
    m_devices->setCurrentIndex(index + 1);
    m_devicePath->setText(m_model.comPortDevice());
    // Cleared so the editingFinished handler does not treat the model's own path as user input.
    m_devicePath->setModified(false);
    const CSerialDevice* listed = index >= 0 ? &m_model.devices[index] : nullptr;
    QString text = m_model.comPortText();
    // A COM number whose device is not in the scanned list is marked as not present.
    if (!text.isEmpty() && !listed)
        text += QStringLiteral("  (not present)");
    m_comPort->setText(text);
}

void CConnectDialog::chooseDevice(const QString& path)
{
    QString message;
    // On refusal the user is warned and the path field is reset from the model.
    if (!m_model.chooseDevice(path, message)) {
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning);
        showComPort();
        return;
    }
    m_choice->setCurrentIndex(m_model.selection); // shows the COM number through the selection's signal
    // The list is rebuilt because the chosen device may have gained a COM prefix.
    showDevices();
}

void CConnectDialog::showFields()
{
    m_choice->setCurrentIndex(m_model.selection);
    m_address->setText(m_model.address);
    m_port->setText(QString::number(m_model.servicePort));
    m_alias->setText(m_model.alias);
    (m_model.ipv6 ? m_ipv6 : m_ipv4)->setChecked(true);
    m_baud->setCurrentIndex(m_model.baudIndex);
    // Inverse of takeFields(): a word length of 7 shows index 0 and anything else index 1, and
    // stop bits 2 show index 1, any other value index 0.
    m_wordLength->setCurrentIndex(m_model.wordLength == 7 ? 0 : 1);
    m_parity->setCurrentIndex(m_model.parity == 1 ? 0 : m_model.parity == 2 ? 1 : 2);
    m_stopBits->setCurrentIndex(m_model.stopBits == 2 ? 1 : 0);
    m_cts->setChecked(m_model.waitForCts != 0);
    m_dsr->setChecked(m_model.waitForDsr != 0);
    m_dtr->setCurrentIndex(m_model.dtrControl);
    // 65535 selects Manual (index 4); other values are clamped to 0..3.
    const int rts = m_model.rtsControl == 65535 ? 4 : std::clamp(m_model.rtsControl, 0, 3);
    m_rts->setCurrentIndex(rts);
    m_rtsOn->setText(QString::number(m_model.rtsOnDelay));
    m_rtsOff->setText(QString::number(m_model.rtsOffDelay));
    m_tlsCa->setText(m_model.tlsCaFile);
    m_tlsCert->setText(m_model.tlsCertFile);
    m_tlsKey->setText(m_model.tlsKeyFile);
}

void CConnectDialog::updateVisibility()
{
    // Every group's visibility comes from the model, so the dialog and validate() agree on which
    // fields count.
    const CConnectDlg::Visibility v = m_model.visibility();
    m_addressLabel->setText(v.addressLabel);
    m_addressLabel->setVisible(v.address);
    m_address->setVisible(v.address);
    m_portLabel->setVisible(v.servicePort);
    m_port->setVisible(v.servicePort);
    m_ipv4->setVisible(v.ipVersion);
    m_ipv6->setVisible(v.ipVersion);
    m_serialGroup->setVisible(v.serial);
    m_flowGroup->setVisible(v.serial);
    m_rtsDelays->setVisible(v.rtsDelays);
    m_tlsGroup->setVisible(v.tlsFiles);
    m_deviceGroup->setVisible(v.devices);
    // The box shows the kind's default until the user changes it.
    m_reconnect->setVisible(v.reconnect);
    // Re-checked on every update because the shown default follows the current link kind.
    m_reconnect->setChecked(m_model.reconnects());
    // The dialog resizes as groups appear or vanish.
    adjustSize();
}

bool CConnectDialog::takeFields(QString& message, CConnectDlg::Field& field)
{
    bool ok = true;
    // Unparsable text becomes -1, which lies outside every range validate() checks (1..65535,
    // 0..255), so it is reported as out of range.
    const auto number = [&ok](QLineEdit* edit) {
        bool good = false;
        const int v = edit->text().trimmed().toInt(&good);
        ok = ok && good;
        return good ? v : -1;
    };
    // Hidden groups are copied too; validate() checks only the visible ones.
    m_model.selection = m_choice->currentIndex();
    m_model.address = m_address->text();
    m_model.alias = m_alias->text();
    m_model.ipv6 = m_ipv6->isChecked() ? 1 : 0;
    m_model.baudIndex = m_baud->currentIndex();
    m_model.wordLength = m_wordLength->currentIndex() == 0 ? 7 : 8;
    m_model.parity = kParityValues[std::clamp(m_parity->currentIndex(), 0, 2)];
    // Index 1 stores 2, otherwise 0, the same encoding prefill() uses.
    m_model.stopBits = m_stopBits->currentIndex() == 1 ? 2 : 0;
    m_model.waitForCts = m_cts->isChecked() ? 1 : 0;
    m_model.waitForDsr = m_dsr->isChecked() ? 1 : 0;
    m_model.dtrControl = m_dtr->currentIndex();
    m_model.rtsControl = kRtsValues[std::clamp(m_rts->currentIndex(), 0, 4)];
    m_model.servicePort = number(m_port);
    m_model.rtsOnDelay = number(m_rtsOn);
    m_model.rtsOffDelay = number(m_rtsOff);
    m_model.tlsCaFile = m_tlsCa->text().trimmed();
    m_model.tlsCertFile = m_tlsCert->text().trimmed();
    m_model.tlsKeyFile = m_tlsKey->text().trimmed();
    // validate() also sets the field to focus when it fails.
    return m_model.validate(message, &field);
}

void CConnectDialog::accept()
{
    QString message;
    CConnectDlg::Field field = CConnectDlg::Field::None;
    if (!takeFields(message, field)) {
        m_prompter.messageBox(message, windowTitle(), CPrompter::Warning);
        // Back to the field at fault, its text selected for typing over.
        QLineEdit* focus = field == CConnectDlg::Field::RtsOnDelay    ? m_rtsOn
                           : field == CConnectDlg::Field::RtsOffDelay ? m_rtsOff
                           : field == CConnectDlg::Field::Address     ? m_address
                           : field == CConnectDlg::Field::TlsCaFile   ? m_tlsCa
                           : field == CConnectDlg::Field::TlsCertFile ? m_tlsCert
                           : field == CConnectDlg::Field::TlsKeyFile  ? m_tlsKey
                           : field == CConnectDlg::Field::Alias       ? m_alias
                                                                      : m_port;
        focus->setFocus();
        focus->selectAll();
        return;
    }
    QDialog::accept();
}
