#pragma once

#include "link/LinkProbe.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class CConnectionList;

// Which address ranges of one point type a slave lets a master read. Large blocks are read first; a
// block that is refused (or not answered) is halved, and its halves read in turn, until single points
// are left. Blocks at the edge of a readable range are halved first, so that where a range ends is
// found in a few requests; the other refused blocks follow, largest first. A limit on the number of
// requests bounds the sweep: what it did not get to is reported as such (blocks refused as a whole and
// not split further, ranges never tried), never as known.
class CRegisterSweep : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        QString connection;
        int slave = 1;
        quint8 pointType = 3;
        int first = 1; // 1 … 65536
        int last = 65536;
        int maxRequests = 3000;
        int timeoutMs = 0; // each read's time to answer; 0: the connection's own
    };

    struct Range
    {
        enum State
        {
            Readable,
            Refused,  // the slave answered with the exception `code`
            NoAnswer, // time-outs
            Failed,   // another completion `code` (a garbled answer)
            Untried,  // the request limit came first
        };
        int first = 0;
        int last = 0;
        State state = Untried;
        qint32 code = 0;
        // Known for every point of the range: each was read alone, or in a block that was read whole.
        // A block refused as a whole holds at least one point that cannot be read, perhaps more.
        bool exact = true;
    };

    // `ownerId` as for CLinkProbe.
    CRegisterSweep(CConnectionList& list, qint32 ownerId, QObject* parent = nullptr);
    ~CRegisterSweep() override;

    bool start(const Settings& settings, QString& error);
    void cancel();
    bool isRunning() const { return m_running; }
    const Settings& settings() const { return m_settings; }
    int requests() const { return m_requests; }
    // Every point's state was found (no limit reached, not cancelled).
    bool isComplete() const;

    // The ranges found so far, in address order, neighbours with the same outcome joined.
    QList<Range> ranges() const;
    // "40001-40125 readable", "40126-40200 illegal data address", ... one line per range.
    QStringList lines() const;
    static QString rangeText(int pointType, const Range& range);
    // "40001": the point type's reference prefix and the address, at least four digits.
    static QString label(int pointType, int address);
    // The most points one read may ask for on a connection of this protocol.
    static int maxBlock(int pointType, int protocol);

Q_SIGNALS:
    void progress(int requests, int maxRequests);
    void finished(const QString& error);

private:
    struct Block
    {
        int last = 0;
        bool tried = false;
        Range::State state = Range::Untried;
        qint32 code = 0;
    };
    void step();
    void onReply(const CLinkProbe::Reply& reply);
    bool splittable(const Block& b, int first) const;
    bool readableAt(int address) const;
    void end(const QString& error);

    CConnectionList& m_list;
    qint32 m_ownerId;
    std::unique_ptr<CLinkProbe> m_probe;
    Settings m_settings;
    std::map<int, Block> m_blocks; // by first address
    int m_current = 0;             // the block being read
    int m_requests = 0;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_limited = false;
};
