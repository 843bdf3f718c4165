#pragma once

#include <QLabel>
#include <cstdint>
#include <limits>

namespace serial {

// The statistics panel: how many sends and reads, and the shortest and longest gap
// between reads.
class Statistics {
public:
    Statistics(QLabel& send, QLabel& read, QLabel& minGap, QLabel& maxGap)
        : m_send(send), m_read(read), m_minGap(minGap), m_maxGap(maxGap) {}

    static constexpr std::int32_t kNoGapYet = std::numeric_limits<std::int32_t>::max();

    // Back to "nothing measured"; the byte totals are not part of it.
    void reset();

    std::int32_t sendCount() const { return m_sendCount; }
    std::int32_t readCount() const { return m_readCount; }
    std::int32_t minTimeWaitMs() const { return m_minTimeWaitMs; }
    std::int32_t maxTimeWaitMs() const { return m_maxTimeWaitMs; }

private:
    QLabel& m_send;
    QLabel& m_read;
    QLabel& m_minGap;
    QLabel& m_maxGap;
    std::int32_t m_sendCount = 0;
    std::int32_t m_readCount = 0;
    std::int32_t m_minTimeWaitMs = kNoGapYet;
    std::int32_t m_maxTimeWaitMs = 0;
};

}  // namespace serial
