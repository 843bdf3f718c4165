#pragma once

#include <QLabel>
#include <cstdint>
#include <limits>

namespace serial {

// The counters of the link and the labels that show them: sends and reads, the shortest
// and longest gap between reads, and the byte totals both ways.
class Statistics {
public:
    struct Labels {
        QLabel& send;
        QLabel& read;
        QLabel& minGap;
        QLabel& maxGap;
        QLabel& byteTotals;
    };
    explicit Statistics(const Labels& labels) : m_labels(labels) {}

    static constexpr std::int32_t kNoGapYet = std::numeric_limits<std::int32_t>::max();

    // Back to "nothing measured". The byte totals are not part of it.
    void reset();

    void addTxBytes(std::int32_t count);
    void addRxBytes(std::int32_t count);
    void countSend();
    void countRead();
    // A measured gap between two reads (ms, above 0) that may be a new minimum or maximum.
    void takeGap(std::int32_t gapMs);

    std::int32_t sendCount() const { return m_sendCount; }
    std::int32_t readCount() const { return m_readCount; }
    std::int32_t minTimeWaitMs() const { return m_minTimeWaitMs; }
    std::int32_t maxTimeWaitMs() const { return m_maxTimeWaitMs; }
    std::int32_t txBytesTotal() const { return m_txBytesTotal; }
    std::int32_t rxBytesTotal() const { return m_rxBytesTotal; }

private:
    void showByteTotals();

    Labels m_labels;
    std::int32_t m_sendCount = 0;
    std::int32_t m_readCount = 0;
    std::int32_t m_minTimeWaitMs = kNoGapYet;
    std::int32_t m_maxTimeWaitMs = 0;
    std::int32_t m_txBytesTotal = 0;
    std::int32_t m_rxBytesTotal = 0;
};

}  // namespace serial
