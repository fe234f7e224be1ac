/*
 * Widgets over a CBusScanDlg that keeps all the state. The constructor fills the fields from the
 * model's public members, and takeFields copies them back just before the model starts. The
 * model's signals drive refreshRows, refreshState and refreshSweep, and those three only read from
 * the model. The object names let tests find the widgets.
 */
#include "link/BusScanDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The items can still be selected, which the sweep and the double-click rely on, but they cannot
// be edited.
QTableWidgetItem* readOnly(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

CBusScanDialog::CBusScanDialog(CBusScanDlg& model, std::function<void(const CBusScanDlg::Block&)> openBlock,
                               QWidget* parent)
    : QDialog(parent), m_model(model), m_openBlock(std::move(openBlock))
{
    setWindowTitle(QStringLiteral("Scan Bus"));

    auto* form = new QFormLayout;
    m_connection = new QComboBox;
    m_connection->setObjectName(QStringLiteral("connection"));
    m_connection->addItems(m_model.connections);
    // An index of -1, when no connection is open, leaves the combo box without a selection.
    m_connection->setCurrentIndex(m_model.connectionIndex);
    m_slaves = new QLineEdit(m_model.slavesText);
    m_slaves->setObjectName(QStringLiteral("slaves"));
    m_type = new QComboBox;
    m_type->setObjectName(QStringLiteral("type"));
    m_type->addItems({QStringLiteral("01: Coil Status"), QStringLiteral("02: Input Status"),
                      QStringLiteral("03: Holding Register"), QStringLiteral("04: Input Register")});
    // The list follows the point type codes, so code 1 to 4 maps to index 0 to 3; takeFields adds
    // the 1 back.
    m_type->setCurrentIndex(m_model.pointType - 1);
    m_address = new QLineEdit(m_model.addressText);
    m_address->setObjectName(QStringLiteral("address"));
    m_timeout = new QLineEdit(m_model.timeoutText);
    m_timeout->setObjectName(QStringLiteral("timeout"));
    m_identify = new QCheckBox(QStringLiteral("Ask each slave found what it &is (device identification)"));
    m_identify->setObjectName(QStringLiteral("identify"));
    m_identify->setChecked(m_model.identify);
    // The buddy lets each label's & mnemonic move focus to its field.
    const auto label = [](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text));
        l->setBuddy(buddy);
        return l;
    };
    form->addRow(label("C&onnection:", m_connection), m_connection);
    form->addRow(label("Slave &ids:", m_slaves), m_slaves);
    form->addRow(label("Point &type:", m_type), m_type);
    form->addRow(label("&Address:", m_address), m_address);
    form->addRow(label("Time-&out (ms):", m_timeout), m_timeout);
    form->addRow(QString(), m_identify);

    m_scan = new QPushButton(QStringLiteral("&Scan"));
    m_scan->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Cancel Scan"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_scan);
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("progress"));
    // A range of 0 to 1 shows an empty bar until the first progress signal sets the real range.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));

    // The three columns match the slave, answer and identification fields of CBusScanDlg::Row.
    m_table = new QTableWidget(0, 3);
    m_table->setObjectName(QStringLiteral("results"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Slave"), QStringLiteral("Answer"), QStringLiteral("Identification")});
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection, because Sweep Map and the button states go by currentRow().
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setToolTip(QStringLiteral("Double-click a slave to open a scan window on it"));
    m_table->setMinimumHeight(200);

    m_export = new QPushButton(QStringLiteral("&Export CSV\u2026"));
    m_sweep = new QPushButton(QStringLiteral("S&weep Map\u2026"));
    m_sweep->setToolTip(
        QStringLiteral("Find which addresses of the point type the selected slave lets you read"));
    auto* tableButtons = new QHBoxLayout;
    tableButtons->addWidget(m_sweep);
    tableButtons->addWidget(m_export);
    tableButtons->addStretch();

    m_sweepStatus = new QLabel;
    m_sweepStatus->setObjectName(QStringLiteral("sweepStatus"));
    m_sweepText = new QPlainTextEdit;
    m_sweepText->setObjectName(QStringLiteral("sweep"));
    m_sweepText->setReadOnly(true);
    m_sweepText->setMaximumHeight(120);
    // The sweep's part shows once a sweep has been started.
    m_sweepStatus->hide();
    m_sweepText->hide();

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addWidget(m_table, 1);
    layout->addLayout(tableButtons);
    layout->addWidget(m_sweepStatus);
    layout->addWidget(m_sweepText);
    layout->addWidget(close);
    resize(600, 600);

    // This is connected after the initial setCurrentIndex, so building the dialog does not
    // overwrite the model's timeout text. Picking another connection replaces whatever time-out
    // was typed with that connection's own.
    connect(m_connection, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_model.selectConnection(index);
        m_timeout->setText(m_model.timeoutText);
    });
    connect(m_scan, &QPushButton::clicked, this, &CBusScanDialog::scan);
    // The model's cancel stops the sweep as well as the scan.
    connect(m_cancel, &QPushButton::clicked, &m_model, &CBusScanDlg::cancel);
    connect(m_export, &QPushButton::clicked, &m_model, &CBusScanDlg::exportCsv);
    // currentRow() is -1 with nothing selected, and the model refuses a negative index.
    connect(m_sweep, &QPushButton::clicked, this, [this] { m_model.startSweep(m_table->currentRow()); });
    // Table rows are appended in the order of found(), so a row number is also an index into
    // found().
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (m_openBlock && row >= 0 && row < m_model.found().size())
            m_openBlock(m_model.blockOf(row));
    });
    // A change of selection changes whether Sweep Map is enabled.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &CBusScanDialog::refreshState);
    // Close goes through reject(), so it cancels whatever is running, just like Esc.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(&m_model, &CBusScanDlg::rowsChanged, this, &CBusScanDialog::refreshRows);
    connect(&m_model, &CBusScanDlg::progressChanged, this, [this](int done, int total) {
        // A total of 0 would give a 0 to 0 range, which QProgressBar shows as a busy indicator;
        // the bar keeps at least 1.
        m_progress->setRange(0, std::max(1, total));
        m_progress->setValue(done);
        m_status->setText(m_model.statusText());
    });
    connect(&m_model, &CBusScanDlg::runningChanged, this, &CBusScanDialog::refreshState);
    connect(&m_model, &CBusScanDlg::sweepChanged, this, &CBusScanDialog::refreshSweep);
    // These bring the new dialog in line with whatever the model already holds from an earlier
    // scan.
    refreshRows();
    refreshState();
}

// The model validates and starts from these public members, so this must run before
// m_model.start().
void CBusScanDialog::takeFields()
{
    m_model.connectionIndex = m_connection->currentIndex();
    m_model.slavesText = m_slaves->text();
    m_model.pointType = m_type->currentIndex() + 1;
    m_model.addressText = m_address->text();
    m_model.timeoutText = m_timeout->text();
    m_model.identify = m_identify->isChecked();
}

// When the start fails, the model has already shown the message. The field it names is focused
// with its text selected. Field::None, for example a connection that closed, focuses nothing.
void CBusScanDialog::scan()
{
    takeFields();
    if (m_model.start())
        return;
    QLineEdit* edit = nullptr;
    switch (m_model.errorField()) {
    case CBusScanDlg::Field::Slaves:
        edit = m_slaves;
        break;
    case CBusScanDlg::Field::Address:
        edit = m_address;
        break;
    case CBusScanDlg::Field::Timeout:
        edit = m_timeout;
        break;
    case CBusScanDlg::Field::None:
        break;
    }
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
}

// Rows are added incrementally, only past the table's current row count. With 5 rows shown and a
// new scan emitting rowsChanged with 0 found, the table is cleared, and the first slave found then
// becomes row 0 again.
void CBusScanDialog::refreshRows()
{
    const QList<CBusScanDlg::Row> rows = m_model.rows();
    // Rows only ever come at the end while a scan runs; a new scan starts from none.
    if (rows.size() < m_table->rowCount())
        m_table->setRowCount(0);
    for (qsizetype i = m_table->rowCount(); i < rows.size(); ++i) {
        const int r = int(i);
        m_table->insertRow(r);
        m_table->setItem(r, 0, readOnly(rows[i].slave));
        m_table->setItem(r, 1, readOnly(rows[i].answer));
        m_table->setItem(r, 2, readOnly(rows[i].identification));
    }
    m_status->setText(m_model.statusText());
    refreshState();
}

// A sweep blocks the inputs just as a scan does, and nothing can be started without an open
// connection. Export stays possible during a sweep, since the rows it writes no longer change
// then.
void CBusScanDialog::refreshState()
{
    const bool busy = m_model.isRunning() || m_model.isSweeping();
    for (QWidget* w : std::initializer_list<QWidget*>{m_connection, m_slaves, m_type, m_address, m_timeout,
                                                      m_identify, m_scan})
        w->setEnabled(!busy && m_model.hasConnection());
    m_cancel->setEnabled(busy);
    m_export->setEnabled(!m_model.isRunning() && !m_model.found().isEmpty());
    m_sweep->setEnabled(!busy && m_table->currentRow() >= 0);
    m_status->setText(m_model.statusText());
    // Once the scan has stopped with every id tried, the bar is shown full.
    if (!m_model.isRunning() && m_model.total() > 0 && m_model.done() == m_model.total())
        m_progress->setValue(m_progress->maximum());
}

// Every change replaces the whole text with the model's current lines.
void CBusScanDialog::refreshSweep()
{
    m_sweepStatus->show();
    m_sweepText->show();
    m_sweepStatus->setText(m_model.sweepStatus());
    m_sweepText->setPlainText(m_model.sweepLines().join(QLatin1Char('\n')));
}

// Both the scan and the sweep are cancelled before the dialog closes.
void CBusScanDialog::reject()
{
    // The scan and the sweep end with the dialog.
    m_model.cancel();
    QDialog::reject();
}
