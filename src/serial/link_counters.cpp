/*
 * Keeps the link's counters. Every change calls tell, which calls changed when it is set, passing
 * what kind of change it was. reset brings back the gaps and counts but leaves the byte totals
 * alone.
 */
#include "link_counters.h"

namespace serial {
namespace {

// The totals count on past 2^31 the way a 32-bit counter does, without undefined behaviour.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    // 2147483647 + 1 gives -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

void LinkCounters::reset() {
    m_minTimeWaitMs = kNoGapYet;
    m_maxTimeWaitMs = 0;
    m_sendCount = 0;
    m_readCount = 0;
    tell(Change::Reset);
}

void LinkCounters::addTxBytes(std::int32_t count) {
    m_txBytesTotal = wrappingAdd(m_txBytesTotal, count);
    tell(Change::Bytes);
}

void LinkCounters::addRxBytes(std::int32_t count) {
    m_rxBytesTotal = wrappingAdd(m_rxBytesTotal, count);
    tell(Change::Bytes);
}

void LinkCounters::countSend() {
    m_sendCount = wrappingAdd(m_sendCount, 1);
    tell(Change::Sends);
}

void LinkCounters::countRead() {
    m_readCount = wrappingAdd(m_readCount, 1);
    tell(Change::Reads);
}

void LinkCounters::takeGap(std::int32_t gapMs) {
    // The minimum starts at kNoGapYet and the maximum at 0, so the first gap becomes both.
    if (gapMs < m_minTimeWaitMs) m_minTimeWaitMs = gapMs;
    if (gapMs > m_maxTimeWaitMs) m_maxTimeWaitMs = gapMs;
    tell(Change::Gaps);
}

}  // namespace serial
