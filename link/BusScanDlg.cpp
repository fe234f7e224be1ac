/*
 * Model behind the Scan Bus dialog. It holds the form's values as public members, turns them into
 * CBusScan settings, and owns one CBusScan and one CRegisterSweep, each with its own owner id.
 * Their signals are relayed as rowsChanged, progressChanged, runningChanged and sweepChanged.
 * Rows, status text, CSV and blocks are built from the scan's found() on demand. start and
 * startSweep refuse while either the scan or the sweep runs, so the two never overlap. Messages go
 * through CPrompter.
 */
#include "link/BusScanDlg.h"

#include "link/AtomicFile.h"
#include "link/Connect.h"
#include "link/ConnectionList.h"
#include "link/MachineText.h"
#include "link/ModbusTypes.h"
#include "link/Prompter.h"

namespace {

// The block a double-click opens: the point that answered and the ones after it.
constexpr int kBlockLength = 10;

// Leading and trailing blanks are ignored; empty or non-numeric text fails.
bool readInt(const QString& text, int& out)
{
    bool ok = false;
    out = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// takeOwnerId is called once for the scan and once for the sweep, so each gets its own id.
CBusScanDlg::CBusScanDlg(CConnectionList& list, CPrompter& prompter, std::function<qint32()> takeOwnerId,
                         QObject* parent)
    : QObject(parent), m_list(list), m_prompter(prompter), m_scan(list, takeOwnerId()),
      m_sweep(list, takeOwnerId())
{
    connect(&m_scan, &CBusScan::slaveFound, this, &CBusScanDlg::rowsChanged);
    connect(&m_scan, &CBusScan::progress, this, &CBusScanDlg::progressChanged);
    // The failure is stored before runningChanged so that slots reading statusText() see it. It is
    // empty after a cancel or a complete scan.
    connect(&m_scan, &CBusScan::finished, this, [this](const QString& error) {
        m_failure = error;
        Q_EMIT runningChanged();
    });
    connect(&m_sweep, &CRegisterSweep::progress, this, &CBusScanDlg::sweepChanged);
    // runningChanged is emitted too because the dialog counts a running sweep as busy.
    connect(&m_sweep, &CRegisterSweep::finished, this, [this](const QString& error) {
        m_sweepFailure = error;
        Q_EMIT sweepChanged();
        Q_EMIT runningChanged();
    });
}

CBusScanDlg::~CBusScanDlg() = default;

// Only open connections are listed. The preferred one is chosen if it is among them, else the
// last. With none open, the index becomes -1.
void CBusScanDlg::open(const QString& preferred)
{
    connections.clear();
    for (const auto& c : m_list.connections()) {
        if (c->isOpen())
            connections << c->name();
    }
    int index = int(connections.indexOf(preferred));
    if (index < 0)
        index = int(connections.size()) - 1;
    selectConnection(index);
}

// An index out of range gives -1 and leaves timeoutText as it was.
void CBusScanDlg::selectConnection(int index)
{
    connectionIndex = index >= 0 && index < connections.size() ? index : -1;
    if (connectionIndex < 0)
        return;
    if (const CConnect* c = m_list.find(connections[connectionIndex]))
        timeoutText = QString::number(c->settings().timeoutMs);
}

bool CBusScanDlg::check(QString& message, CBusScan::Settings& out)
{
    m_errorField = Field::None;
    // The connection is checked again because it may have closed since open() listed it.
    if (connectionIndex < 0 || !m_list.isOpen(connections.value(connectionIndex))) {
        message = QStringLiteral("The connection is not open.");
        return false;
    }
    out.connection = connections[connectionIndex];
    const CConnect* c = m_list.find(out.connection);
    const int lowest = Broadcast::isBroadcast(0, c->settings().traits().mbap) ? 1 : 0;
    // "5" gives 5 to 5, and "1-247" gives 1 to 247. "3-1" fails on first after last, and "1-2-3"
    // fails on its three parts. "-5" fails because its empty first part is no number.
    const QStringList parts = slavesText.split(QLatin1Char('-'));
    int first = 0;
    int last = 0;
    bool ok = (parts.size() == 1 || parts.size() == 2) && readInt(parts[0], first);
    if (ok)
        ok = parts.size() == 1 ? (last = first, true) : readInt(parts[1], last);
    if (!ok || first < lowest || last > 255 || first > last) {
        m_errorField = Field::Slaves;
        message = QStringLiteral("Enter the slave ids as A-B, from %1 to 255.").arg(lowest);
        return false;
    }
    int address = 0;
    if (!readInt(addressText, address) || address < 1 || address > 65536) {
        m_errorField = Field::Address;
        message = QStringLiteral("Enter an address from 1 to 65536.");
        return false;
    }
    int timeout = 0;
    // The field is prefilled with the connection's own time-out, so 0 ("use the connection's") is
    // not accepted here.
    if (!readInt(timeoutText, timeout) || timeout < 1 || timeout > 600000) {
        m_errorField = Field::Timeout;
        message = QStringLiteral("Enter a time-out from 1 to 600000 ms.");
        return false;
    }
    out.first = first;
    out.last = last;
    // The combo index plus one keeps the point type between 1 and 4. identOnly is left false.
    out.pointType = quint8(pointType);
    out.address = address;
    out.timeoutMs = timeout;
    out.identify = identify;
    return true;
}

bool CBusScanDlg::start()
{
    if (m_scan.isRunning() || m_sweep.isRunning())
        return false;
    CBusScan::Settings s;
    QString message;
    // Both the field check and the scan's own checks fill the same message, so either failure
    // gives one message box.
    if (!check(message, s) || !m_scan.start(s, message)) {
        m_prompter.messageBox(message, QStringLiteral("Scan Bus"), CPrompter::Warning, CPrompter::Ok);
        return false;
    }
    m_failure.clear();
    // rowsChanged is emitted so the dialog clears its table: the scan has just emptied found().
    Q_EMIT rowsChanged();
    Q_EMIT progressChanged(0, m_scan.total());
    Q_EMIT runningChanged();
    return true;
}

void CBusScanDlg::cancel()
{
    m_scan.cancel();
    m_sweep.cancel();
}

// The order decides which state wins: running, then a failure, then cancelled, then complete.
// Before any scan, done is 0 and the text is empty.
QString CBusScanDlg::statusText() const
{
    const int n = int(m_scan.found().size());
    const QString slaves = n == 1 ? QStringLiteral("1 slave") : QStringLiteral("%1 slaves").arg(n);
    if (m_scan.isRunning())
        return QStringLiteral("Scanning: %1 of %2 ids tried, %3 found")
            .arg(m_scan.done())
            .arg(m_scan.total())
            .arg(slaves);
    if (!m_failure.isEmpty())
        return QStringLiteral("Stopped: %1; %2 found").arg(m_failure, slaves);
    if (m_scan.wasCancelled())
        return QStringLiteral("Cancelled after %1 of %2 ids: %3 found")
            .arg(m_scan.done())
            .arg(m_scan.total())
            .arg(slaves);
    if (m_scan.total() > 0 && m_scan.done() == m_scan.total())
        return QStringLiteral("Done: %1 found").arg(slaves);
    return QString();
}

// The identification cell stays blank when none was asked for, and shows "(none)" when it was
// asked for but the summary is empty.
CBusScanDlg::Row CBusScanDlg::row(const CBusScan::Found& f)
{
    Row r;
    r.slave = QString::number(f.slave);
    r.answer = f.answerText();
    if (f.identAsked)
        r.identification = f.ident.summary().isEmpty() ? QStringLiteral("(none)") : f.ident.summary();
    return r;
}

QList<CBusScanDlg::Row> CBusScanDlg::rows() const
{
    QList<Row> out;
    for (const CBusScan::Found& f : m_scan.found())
        out << row(f);
    return out;
}

// The length stops at address 65536: from address 65530 it is 65536 - 65530 + 1 = 7, and from
// address 1 it is 10. An index out of range gives a default Block.
CBusScanDlg::Block CBusScanDlg::blockOf(int index) const
{
    Block b;
    if (index < 0 || index >= m_scan.found().size())
        return b;
    const CBusScan::Settings& s = m_scan.settings();
    b.connection = s.connection;
    b.slave = quint8(m_scan.found()[index].slave);
    b.pointType = s.pointType;
    b.storedAddress = quint16(s.address); // 65536 is held as 0
    b.length = quint16(std::min(kBlockLength, 65536 - s.address + 1));
    return b;
}

// The exception column holds the code in decimal, only for exception answers. The identification
// lines are joined with "; " into one field.
QByteArray CBusScanDlg::csv() const
{
    QByteArray out = MachineText::csvRow({"slave", "answer", "exception", "identification"});
    for (const CBusScan::Found& f : m_scan.found()) {
        QStringList ident;
        if (f.identAsked)
            ident = f.ident.lines();
        out +=
            MachineText::csvRow({QByteArray::number(f.slave), MachineText::csvField(f.answerName()),
                                 Completion::isException(f.code) ? QByteArray::number(f.code) : QByteArray(),
                                 MachineText::csvField(ident.join(QStringLiteral("; ")))});
    }
    return out;
}

// An empty path means the save dialog was cancelled, which returns false without a message. The
// file is replaced atomically and a failure is reported with its path.
bool CBusScanDlg::exportCsv()
{
    const QString path = m_prompter.saveFileName(QStringLiteral("Export CSV"),
                                                 QStringLiteral("CSV files (*.csv);;All files (*)"),
                                                 QStringLiteral("bus-scan.csv"));
    if (path.isEmpty())
        return false;
    QString error;
    if (CAtomicFile::save(path, csv(), &error))
        return true;
    m_prompter.fileError(QStringLiteral("FILE OPEN ERROR"), path, error);
    return false;
}

// The sweep uses the connection, point type and time-out of the last scan. m_sweptSlave is set
// only after the sweep has started.
bool CBusScanDlg::startSweep(int index)
{
    if (m_scan.isRunning() || m_sweep.isRunning() || index < 0 || index >= m_scan.found().size())
        return false;
    CRegisterSweep::Settings s;
    s.connection = m_scan.settings().connection;
    s.slave = m_scan.found()[index].slave;
    s.pointType = m_scan.settings().pointType;
    s.timeoutMs = m_scan.settings().timeoutMs;
    QString message;
    if (!m_sweep.start(s, message)) {
        m_prompter.messageBox(message, QStringLiteral("Sweep Map"), CPrompter::Warning, CPrompter::Ok);
        return false;
    }
    m_sweptSlave = s.slave;
    m_sweepFailure.clear();
    Q_EMIT sweepChanged();
    Q_EMIT runningChanged();
    return true;
}

void CBusScanDlg::cancelSweep()
{
    m_sweep.cancel();
}

QStringList CBusScanDlg::sweepLines() const
{
    return m_sweep.lines();
}

// The text is empty until a sweep has started. After that the order decides which state wins:
// running, then a failure, then every range settled, then not every range settled.
QString CBusScanDlg::sweepStatus() const
{
    if (m_sweptSlave < 0)
        return QString();
    const QString head = QStringLiteral("Slave %1: ").arg(m_sweptSlave);
    if (m_sweep.isRunning())
        return head + QStringLiteral("sweeping, %1 of at most %2 requests")
                          .arg(m_sweep.requests())
                          .arg(m_sweep.settings().maxRequests);
    if (!m_sweepFailure.isEmpty())
        return head + QStringLiteral("stopped: ") + m_sweepFailure;
    if (m_sweep.isComplete())
        return head + QStringLiteral("every range settled in %1 requests").arg(m_sweep.requests());
    return head + QStringLiteral("not every range settled (%1 requests)").arg(m_sweep.requests());
}
