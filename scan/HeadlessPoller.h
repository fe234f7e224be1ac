#pragma once

#include "link/ModbusTypes.h"
#include "scan/ScanCycle.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class CQuorvel64Doc;
class QDateTime;
class QIODevice;

// A scan document polled for a terminal or a program: while it lives it drives the document's scan
// cycle (one of the document's workers) and, at every completed scan poll, writes one piece of output in
// one write. As text: what the data view would show, the status text (with the exception code) when the
// poll failed, then one line per point, address label followed by value text. As JSON Lines: one object
// per poll. As CSV: a header, then one row per poll.
class CHeadlessPoller : public QObject
{
    Q_OBJECT

public:
    enum class Output
    {
        Text,
        Json,
        Csv,
    };

    // `count` 0 polls until stopped. The document's scan rate is the period; 0 polls again as soon as
    // the previous poll completes.
    CHeadlessPoller(CQuorvel64Doc& doc, QIODevice& out, qint64 count, QObject* parent = nullptr);
    ~CHeadlessPoller() override;

    CScanCycle& cycle() { return m_cycle; }

    // Polls after `firstDelayMs` (at once for 0), then at every tick.
    void start(int firstDelayMs = 0);
    void stop();

    // How each poll is written (text by default). `connection` is named in every JSON object as the
    // user wrote it; `timestamps` starts each text block with the time of the answer on a line of its own.
    void setOutput(Output output, const QString& connection, bool timestamps);

    qint64 completedPolls() const { return m_completed; }
    qint32 lastCode() const { return m_lastCode; }
    bool isOutstanding() const { return m_cycle.isOutstanding(); }

    // What the data view shows for the document's definition, as lines ending in "\n".
    static QByteArray screenText(const CQuorvel64Doc& doc);
    // The labels of the points that show a value ("40001", "0001H"): the second register of a pair
    // shows none. The values of JSON and CSV output follow them.
    static QStringList valueLabels(const CQuorvel64Doc& doc);
    // The JSON object of the last poll, answered at `when`: no values after a failed poll.
    static QByteArray jsonLine(const CQuorvel64Doc& doc, const QString& connection, const QDateTime& when);
    static QByteArray csvHeader(const CQuorvel64Doc& doc);
    // A failed poll's row holds the status text in the first point's column and no values.
    static QByteArray csvRow(const CQuorvel64Doc& doc, const QDateTime& when);

Q_SIGNALS:
    // After the last of `count` polls: 0 when it succeeded, 1 when it failed.
    void finished(int exitCode);

private:
    void scanCompleted();
    // The screen text, formatted again only when what it shows changed since the last poll.
    const QByteArray& currentScreen();

    CQuorvel64Doc& m_doc;
    CScanCycle& m_cycle;
    QIODevice& m_out;
    qint64 m_count;
    qint64 m_completed = 0;
    qint32 m_lastCode = Completion::Uninitialized;
    Output m_output = Output::Text;
    QString m_connection;
    bool m_timestamps = false;

    // What the last screen was made of: the request, the display, the code and the data words.
    struct Shown
    {
        quint8 functionCode = 0;
        quint16 address = 0;
        quint16 quantity = 0;
        qint32 code = 0;
        int displayFormat = -1;
        int protocol = -1;
        int addressStyle = 0; // ValueFormat::AddressStyle
        bool operator==(const Shown&) const = default;
    };
    Shown m_shown;
    std::vector<quint16> m_shownWords;
    QByteArray m_screen;
};
