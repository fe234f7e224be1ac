#pragma once

#include "link/BusScan.h"
#include "link/DialogModel.h"
#include "link/RegisterSweep.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CConnectionList;
class CPrompter;

// The Scan Bus dialog without its window: the connection, the slave ids, the point to read from each,
// the time-out and whether to ask each slave what it is; the scan it runs, its progress and a table of
// the slaves found that fills as they are found; Cancel; Export CSV; what a double-click on a row opens;
// and the register map sweep of the slave of a row.
class CBusScanDlg : public QObject, public CDialogModel
{
    Q_OBJECT

public:
    enum class Field
    {
        None,
        Slaves,
        Address,
        Timeout,
    };

    // One row of the results table.
    struct Row
    {
        QString slave;
        QString answer;
        QString identification;
    };

    // What a double-click on a row opens: a scan window on that slave and block.
    struct Block
    {
        QString connection;
        quint8 slave = 1;
        quint8 pointType = 3;
        quint16 storedAddress = 1; // 65536 is held as 0
        quint16 length = 10;
    };

    // `takeOwnerId` hands out owner ids that no document uses (the document host's counter).
    CBusScanDlg(CConnectionList& list, CPrompter& prompter, std::function<qint32()> takeOwnerId,
                QObject* parent = nullptr);
    ~CBusScanDlg() override;

    // Fills the connection list with the open connections, `preferred` chosen where it is one of them
    // (else the last one opened), and takes that connection's time-out.
    void open(const QString& preferred);
    bool hasConnection() const { return !connections.isEmpty(); }
    // A different connection chosen: its time-out becomes the field's.
    void selectConnection(int index);

    QStringList connections;
    int connectionIndex = -1;
    QString slavesText = QStringLiteral("1-247");
    int pointType = 3;
    QString addressText = QStringLiteral("1");
    QString timeoutText;
    bool identify = false;

    // "Scan": checks the fields (a refusal is shown through the prompter; `errorField` names the field
    // that gets the focus back) and starts. False when it did not start.
    bool start();
    Field errorField() const { return m_errorField; }
    void cancel();
    bool isRunning() const { return m_scan.isRunning(); }
    bool wasCancelled() const { return m_scan.wasCancelled(); }
    int done() const { return m_scan.done(); }
    int total() const { return m_scan.total(); }
    // "Scanning 12 of 247", "Found 3 slaves", "Cancelled after 12 of 247 ids: 3 slaves found".
    QString statusText() const;

    const QList<CBusScan::Found>& found() const { return m_scan.found(); }
    QList<Row> rows() const;
    static Row row(const CBusScan::Found& found);
    Block blockOf(int row) const;

    // The results as CSV: slave, answer, exception, identification.
    QByteArray csv() const;
    // "Export CSV…": asks for the file through the prompter and writes it whole; a failure is shown.
    bool exportCsv();

    // "Sweep Map…" of a row: the slave's map of the scan's point type, 1-65536, bounded.
    bool startSweep(int row);
    void cancelSweep();
    bool isSweeping() const { return m_sweep.isRunning(); }
    int sweptSlave() const { return m_sweptSlave; }
    QStringList sweepLines() const;
    QString sweepStatus() const;

Q_SIGNALS:
    // A slave was found (its row appended), or the table was emptied for a new scan.
    void rowsChanged();
    void progressChanged(int done, int total);
    // The scan or the sweep started or ended.
    void runningChanged();
    void sweepChanged();
    // A double-click on a row of the table: open a scan window on that slave's block.
    void blockOpened(const CBusScanDlg::Block& block);

private:
    bool check(QString& message, CBusScan::Settings& out);

    CConnectionList& m_list;
    CPrompter& m_prompter;
    CBusScan m_scan;
    CRegisterSweep m_sweep;
    Field m_errorField = Field::None;
    QString m_failure;
    int m_sweptSlave = -1;
    QString m_sweepFailure;
};
