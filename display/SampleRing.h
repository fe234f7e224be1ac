#pragma once

#include <QtGlobal>

#include <vector>

// The samples of one chart pen, oldest first, in a ring of fixed capacity: when it is full, each new
// sample drops the oldest. Storage grows with the samples up to the capacity, so a pen that has just
// been added costs little.
//
// Capacity: 100,000 samples of 16 bytes (time and value), about 1.6 MB per pen; that is 27 h 46 min at
// one poll a second, and correspondingly less at faster scan rates.
class CSampleRing
{
public:
    static constexpr int Capacity = 100000;

    struct Sample
    {
        qint64 timeMs = 0; // milliseconds since 1970, UTC
        double value = 0;  // not a number: no value at this time (a failed poll), a gap in the trace
    };

    explicit CSampleRing(int capacity = Capacity);

    int capacity() const { return m_capacity; }
    int size() const { return int(m_samples.size()); }
    bool isEmpty() const { return m_samples.empty(); }
    // Sample i, 0 the oldest held.
    const Sample& at(int i) const;
    const Sample& newest() const { return at(size() - 1); }
    void append(qint64 timeMs, double value);
    void clear();
    // Index of the first sample at or after the time; size() when there is none. Times never go back.
    int lowerBound(qint64 timeMs) const;

private:
    int m_capacity;
    int m_first = 0; // index in m_samples of the oldest sample once the ring is full
    std::vector<Sample> m_samples;
};
