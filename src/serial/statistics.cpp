/*
 * Keeps the link's send, read and byte counters and the shortest and longest read gaps, setting
 * the matching label on each change; reset clears all of them but the byte totals.
 */
#include "statistics.h"

namespace serial {
namespace {

// The totals count on past 2^31 the way a 32-bit counter does, without undefined behaviour.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    // Unsigned addition wraps modulo 2^32, so 2147483647 + 1 becomes 2147483648, which shows as
    // -2147483648 once converted back (modular since C++20).
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

void Statistics::reset() {
    // kNoGapYet is the largest int32, so the first gap taken after a reset is below it and becomes
    // the minimum.
    m_minTimeWaitMs = kNoGapYet;
    m_maxTimeWaitMs = 0;
    m_sendCount = 0;
    m_readCount = 0;
    m_labels.minGap.setText(QStringLiteral("MIN_T_W:  NA"));
    m_labels.maxGap.setText(QStringLiteral("MAX_T_W: NA"));
    m_labels.read.setText(QStringLiteral("Read: 0"));
    m_labels.send.setText(QStringLiteral("Send: 0"));
}

void Statistics::addTxBytes(std::int32_t count) {
    m_txBytesTotal = wrappingAdd(m_txBytesTotal, count);
    showByteTotals();
}

void Statistics::addRxBytes(std::int32_t count) {
    m_rxBytesTotal = wrappingAdd(m_rxBytesTotal, count);
    showByteTotals();
}

void Statistics::showByteTotals() {
    m_labels.byteTotals.setText(QStringLiteral("TX: %1 RX: %2").arg(m_txBytesTotal).arg(m_rxBytesTotal));
}

void Statistics::countSend() {
    m_sendCount = wrappingAdd(m_sendCount, 1);
    m_labels.send.setText(QStringLiteral("Send: %1").arg(m_sendCount));
}

void Statistics::countRead() {
    m_readCount = wrappingAdd(m_readCount, 1);
    m_labels.read.setText(QStringLiteral("Read: %1").arg(m_readCount));
}

void Statistics::takeGap(std::int32_t gapMs) {
    // Each gap is tested against both ends: after gaps 40, 10 and 70 the labels show 10 and 70.
    if (gapMs < m_minTimeWaitMs) m_minTimeWaitMs = gapMs;
    if (gapMs > m_maxTimeWaitMs) m_maxTimeWaitMs = gapMs;
    m_labels.minGap.setText(QStringLiteral("MIN_T_W:  %1").arg(m_minTimeWaitMs));
    m_labels.maxGap.setText(QStringLiteral("MAX_T_W: %1").arg(m_maxTimeWaitMs));
}

}  // namespace serial
