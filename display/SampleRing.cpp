/*
 * Samples live in a vector that grows by push_back until it reaches capacity. From then on, each
 * append overwrites the oldest slot and advances m_first, so the logical index i maps to m_first +
 * i, wrapped once by the size.
 */
#include "display/SampleRing.h"

#include <algorithm>

CSampleRing::CSampleRing(int capacity) : m_capacity(std::max(1, capacity)) {}

const CSampleRing::Sample& CSampleRing::at(int i) const
{
    const int n = size();
    // i is below the size, so one subtraction wraps it. Example: a full ring of 4 with m_first 1;
    // at(3) gives k = 4, which wraps to slot 0.
    int k = m_first + i;
    if (k >= n)
        k -= n;
    return m_samples[size_t(k)];
}

void CSampleRing::append(qint64 timeMs, double value)
{
    if (size() < m_capacity) {
        m_samples.push_back({timeMs, value});
        return;
    }
    m_samples[size_t(m_first)] = {timeMs, value};
    if (++m_first == m_capacity)
        m_first = 0;
}

void CSampleRing::clear()
{
    m_samples.clear();
    m_samples.shrink_to_fit();
    m_first = 0;
}

int CSampleRing::lowerBound(qint64 timeMs) const
{
    int low = 0;
    int high = size();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (at(mid).timeMs < timeMs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}
