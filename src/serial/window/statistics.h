#pragma once

#include <QLabel>
#include <cstdint>

#include "serial/link_counters.h"

namespace serial {

// The statistics panel: shows the link's counters in their labels as they change.
class Statistics {
public:
    struct Labels {
        QLabel& send;
        QLabel& read;
        QLabel& minGap;
        QLabel& maxGap;
        QLabel& byteTotals;
    };
    explicit Statistics(const Labels& labels);

    static constexpr std::int32_t kNoGapYet = LinkCounters::kNoGapYet;

    LinkCounters& counters() { return m_counters; }

    // Back to "nothing measured". The byte totals are not part of it.
    void reset() { m_counters.reset(); }
    void addTxBytes(std::int32_t count) { m_counters.addTxBytes(count); }
    void addRxBytes(std::int32_t count) { m_counters.addRxBytes(count); }
    void countSend() { m_counters.countSend(); }
    void countRead() { m_counters.countRead(); }
    void takeGap(std::int32_t gapMs) { m_counters.takeGap(gapMs); }

    std::int32_t sendCount() const { return m_counters.sendCount(); }
    std::int32_t readCount() const { return m_counters.readCount(); }
    std::int32_t minTimeWaitMs() const { return m_counters.minTimeWaitMs(); }
    std::int32_t maxTimeWaitMs() const { return m_counters.maxTimeWaitMs(); }
    std::int32_t txBytesTotal() const { return m_counters.txBytesTotal(); }
    std::int32_t rxBytesTotal() const { return m_counters.rxBytesTotal(); }

private:
    void show(LinkCounters::Change change);

    Labels m_labels;
    LinkCounters m_counters;
};

}  // namespace serial
