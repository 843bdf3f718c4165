#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace serial {

// The counters of the link: sends and reads, the shortest and longest gap between reads,
// and the byte totals both ways. Plain numbers; the window shows them, the runner may not.
class LinkCounters {
public:
    static constexpr std::int32_t kNoGapYet = std::numeric_limits<std::int32_t>::max();

    enum class Change { Reset, Bytes, Sends, Reads, Gaps };
    // The counters at one moment, as a view of them is told.
    struct Values {
        std::int32_t sendCount = 0;
        std::int32_t readCount = 0;
        std::int32_t minTimeWaitMs = kNoGapYet;
        std::int32_t maxTimeWaitMs = 0;
        std::int32_t txBytesTotal = 0;
        std::int32_t rxBytesTotal = 0;
        friend bool operator==(const Values&, const Values&) = default;
    };
    // Told after each change, with what changed, so that a view of them can follow.
    std::function<void(Change)> changed;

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
    Values values() const {
        return {m_sendCount, m_readCount, m_minTimeWaitMs, m_maxTimeWaitMs, m_txBytesTotal, m_rxBytesTotal};
    }

private:
    void tell(Change change) {
        if (changed) changed(change);
    }

    std::int32_t m_sendCount = 0;
    std::int32_t m_readCount = 0;
    std::int32_t m_minTimeWaitMs = kNoGapYet;
    std::int32_t m_maxTimeWaitMs = 0;
    std::int32_t m_txBytesTotal = 0;
    std::int32_t m_rxBytesTotal = 0;
};

}  // namespace serial
