/*
 * Builds the Serial Ports window over a CSerialPortsDlg that it edits in place: a table of COM
 * numbers with device, description and presence, a row for adding a listed or typed device, and a
 * table of modems. Each button and cell edit goes to the model first, and the table it touched is
 * then rebuilt from the model by showPorts, showModems or showDevices, so the widgets keep no
 * state of their own. m_filling is set while a table is being filled, so the edit handlers ignore
 * itemChanged signals that come from filling. Failures are shown through the prompter as warnings.
 */
#include "link/SerialPortsDialog.h"

#include "link/Prompter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indexes of the ports table. The item in ComColumn also carries its port number under
// Qt::UserRole, and removal and edits read the port back from there.
enum PortColumn
{
    ComColumn,
    DeviceColumn,
    DescriptionColumn,
    PresentColumn
};

// Used for the Description and Present cells. The COM and Device cells stay editable, and edits to
// them reach portEdited.
QTableWidgetItem* readOnly(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

CSerialPortsDialog::CSerialPortsDialog(CSerialPortsDlg& model, CPrompter& prompter, QWidget* parent)
    : QDialog(parent), m_model(model), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Serial Ports"));

    auto* portsBox = new QGroupBox(QStringLiteral("COM Ports"));
    auto* portsLayout = new QVBoxLayout(portsBox);
    auto* explain = new QLabel(QStringLiteral(
        "Files name serial ports by COM number. Each number opens the device given here; a number without "
        "a line opens /dev/ttyS<n-1>. Double-click a COM number or a device to change it."));
    explain->setWordWrap(true);
    portsLayout->addWidget(explain);
    // The four columns follow the order of PortColumn.
    m_ports = new QTableWidget(0, 4);
    m_ports->setObjectName(QStringLiteral("ports"));
    m_ports->setHorizontalHeaderLabels({QStringLiteral("COM"), QStringLiteral("Device"),
                                        QStringLiteral("Description"), QStringLiteral("Present")});
    m_ports->verticalHeader()->hide();
    m_ports->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ports->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ports->horizontalHeader()->setSectionResizeMode(DescriptionColumn, QHeaderView::Stretch);
    portsLayout->addWidget(m_ports);

    auto* addRow = new QHBoxLayout;
    m_devices = new QComboBox;
    m_devices->setObjectName(QStringLiteral("devices"));
    m_path = new QLineEdit;
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setPlaceholderText(QStringLiteral("or a path: /dev/pts/3, /dev/ttyRPMSG0"));
    auto* add = new QPushButton(QStringLiteral("&Add"));
    auto* remove = new QPushButton(QStringLiteral("Re&move"));
    auto* refresh = new QPushButton(QStringLiteral("&Refresh"));
    addRow->addWidget(new QLabel(QStringLiteral("Device:")));
    addRow->addWidget(m_devices, 2);
    addRow->addWidget(m_path, 1);
    addRow->addWidget(add);
    addRow->addWidget(remove);
    addRow->addWidget(refresh);
    portsLayout->addLayout(addRow);

    auto* modemsBox = new QGroupBox(QStringLiteral("Modems"));
    auto* modemsLayout = new QVBoxLayout(modemsBox);
    m_modems = new QTableWidget(0, 2);
    m_modems->setObjectName(QStringLiteral("modems"));
    m_modems->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Device")});
    m_modems->verticalHeader()->hide();
    m_modems->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_modems->setSelectionMode(QAbstractItemView::SingleSelection);
    m_modems->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_modems->setMaximumHeight(120);
    modemsLayout->addWidget(m_modems);
    auto* modemButtons = new QHBoxLayout;
    auto* addModem = new QPushButton(QStringLiteral("Add Mo&dem"));
    auto* removeModem = new QPushButton(QStringLiteral("Remove Mode&m"));
    modemButtons->addStretch();
    modemButtons->addWidget(addModem);
    modemButtons->addWidget(removeModem);
    modemsLayout->addLayout(modemButtons);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(portsBox, 3);
    layout->addWidget(modemsBox, 1);
    layout->addWidget(buttons);
    resize(860, 480);

    // The device to add: the one typed, else the one chosen in the list.
    const auto chosenPath = [this] {
        const QString typed = m_path->text().trimmed();
        if (!typed.isEmpty())
            return typed;
        // The item data is an index into m_model.devices, or -1 for the "(no serial device found)"
        // placeholder. The range check turns -1 into an empty path, which addDevice rejects with
        // its own message.
        const int index = m_devices->currentData().toInt();
        return index >= 0 && index < m_model.devices.size() ? m_model.devices[index].preferredPath()
                                                            : QString();
    };
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this, chosenPath] {
        QString message;
        // A return of 0 means nothing was added and message says why.
        const int port = m_model.addDevice(chosenPath(), message);
        if (port == 0) {
            warn(message);
            return;
        }
        m_path->clear();
        showPorts();
        // The table is rebuilt in map order, so the new port's row is found again by the number
        // stored in its COM cell.
        for (int row = 0; row < m_ports->rowCount(); ++row) {
            if (m_ports->item(row, ComColumn)->data(Qt::UserRole).toInt() == port)
                m_ports->selectRow(row);
        }
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = m_ports->currentRow();
        if (row < 0)
            return;
        // The port comes from the COM cell's stored number, not from the row index.
        m_model.removePort(m_ports->item(row, ComColumn)->data(Qt::UserRole).toInt());
        showPorts();
    });
    connect(refresh, &QPushButton::clicked, this, [this] {
        // Presence and descriptions depend on the device list, so the ports table is redrawn after
        // the list is read again.
        m_model.refreshDevices();
        showDevices();
        showPorts();
    });
    connect(addModem, &QPushButton::clicked, this, [this, chosenPath] {
        QString message;
        const QString path = chosenPath();
        // With an empty name, setModem names the modem "Modem on <device>".
        if (!m_model.addModem(QString(), path, message)) {
            warn(message);
            return;
        }
        showModems();
    });
    connect(removeModem, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when nothing is selected, and removeModem ignores an index that is out
        // of range.
        m_model.removeModem(m_modems->currentRow());
        showModems();
    });
    // Cell edits are handled only after the tables are built. Signals raised while filling are
    // ignored through m_filling.
    connect(m_ports, &QTableWidget::itemChanged, this, &CSerialPortsDialog::portEdited);
    connect(m_modems, &QTableWidget::itemChanged, this, &CSerialPortsDialog::modemEdited);

    showDevices();
    showPorts();
    showModems();
}

void CSerialPortsDialog::warn(const QString& message)
{
    m_prompter.messageBox(message, windowTitle(), CPrompter::Warning);
}

void CSerialPortsDialog::showDevices()
{
    m_devices->clear();
    if (m_model.devices.isEmpty())
        m_devices->addItem(QStringLiteral("(no serial device found)"), -1);
    for (int i = 0; i < m_model.devices.size(); ++i) {
        const CSerialDevice& d = m_model.devices[i];
        m_devices->addItem(QStringLiteral("%1 \u2014 %2").arg(d.name, d.description()), i);
        m_devices->setItemData(m_devices->count() - 1, d.preferredPath(), Qt::ToolTipRole);
    }
}

void CSerialPortsDialog::showPorts()
{
    // Guards against itemChanged signals that the new items could raise while the table is filled.
    m_filling = true;
    const QList<CSerialPortsDlg::Row> rows = m_model.rows();
    m_ports->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const CSerialPortsDlg::Row& row = rows[r];
        auto* com = new QTableWidgetItem(QStringLiteral("COM%1").arg(row.port));
        com->setData(Qt::UserRole, row.port);
        m_ports->setItem(r, ComColumn, com);
        m_ports->setItem(r, DeviceColumn, new QTableWidgetItem(row.device));
        m_ports->setItem(r, DescriptionColumn, readOnly(row.description));
        m_ports->setItem(r, PresentColumn,
                         readOnly(row.present ? QStringLiteral("yes") : QStringLiteral("no")));
    }
    m_ports->resizeColumnToContents(ComColumn);
    m_ports->resizeColumnToContents(DeviceColumn);
    m_filling = false;
}

void CSerialPortsDialog::showModems()
{
    m_filling = true;
    m_modems->setRowCount(int(m_model.map.modems.size()));
    for (int r = 0; r < m_model.map.modems.size(); ++r) {
        m_modems->setItem(r, 0, new QTableWidgetItem(m_model.map.modems[r].name));
        m_modems->setItem(r, 1, new QTableWidgetItem(m_model.map.modems[r].device));
    }
    m_filling = false;
}

void CSerialPortsDialog::portEdited(QTableWidgetItem* item)
{
    if (m_filling)
        return;
    // The UserRole data still holds the old number, even after the user has typed a new one into
    // the COM cell.
    const int port = m_ports->item(item->row(), ComColumn)->data(Qt::UserRole).toInt();
    QString message;
    bool done = false;
    if (item->column() == ComColumn) {
        // An entry of "com7" becomes "7" and then 7. Text that is not a number, such as "abc",
        // gives -1, and renumber rejects that with its range message.
        QString text = item->text().trimmed();
        if (text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            text = text.mid(3);
        bool number = false;
        const int to = text.toInt(&number);
        done = m_model.renumber(port, number ? to : -1, message);
    } else if (item->column() == DeviceColumn) {
        done = m_model.setDevice(port, item->text(), message);
    }
    // A failure without a message, such as renumbering an entry that is gone, stays silent.
    if (!done && !message.isEmpty())
        warn(message);
    // Shown again from the model: sorted by number, the description of the new device.
    QMetaObject::invokeMethod(this, &CSerialPortsDialog::showPorts, Qt::QueuedConnection);
}

void CSerialPortsDialog::modemEdited(QTableWidgetItem* item)
{
    if (m_filling)
        return;
    const int row = item->row();
    QString message;
    // Both cells of the row are sent, whichever one was edited, so the name and the device are
    // always set together.
    if (!m_model.setModem(row, m_modems->item(row, 0)->text(), m_modems->item(row, 1)->text(), message) &&
        !message.isEmpty())
        warn(message);
    // The queued reshow also shows the default or shortened name that setModem stored.
    QMetaObject::invokeMethod(this, &CSerialPortsDialog::showModems, Qt::QueuedConnection);
}
