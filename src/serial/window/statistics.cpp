/*
 * Mirrors the link engine's counters in the statistics panel. The getters read the engine's
 * counters whenever asked, reset asks the engine to clear them, and show rewrites only the labels
 * that belong to the kind of change the engine reports.
 */
#include "statistics.h"

#include "serial/link_engine.h"

namespace serial {

Statistics::Statistics(const Labels& labels, LinkEngine& engine)
    : m_labels(labels), m_engine(engine) {}

void Statistics::reset() { m_engine.resetCounters(); }

std::int32_t Statistics::sendCount() const { return m_engine.counters().sendCount(); }
std::int32_t Statistics::readCount() const { return m_engine.counters().readCount(); }
std::int32_t Statistics::minTimeWaitMs() const { return m_engine.counters().minTimeWaitMs(); }
std::int32_t Statistics::maxTimeWaitMs() const { return m_engine.counters().maxTimeWaitMs(); }
std::int32_t Statistics::txBytesTotal() const { return m_engine.counters().txBytesTotal(); }
std::int32_t Statistics::rxBytesTotal() const { return m_engine.counters().rxBytesTotal(); }

void Statistics::show(const CountersChange& change) {
    using Change = LinkCounters::Change;
    // Each change carries the values to display, so no label needs to call back into the engine.
    const LinkCounters::Values& shown = change.values;
    switch (change.what) {
        // The byte-totals label is left untouched here, in keeping with the rule that a reset does
        // not clear the byte totals.
        case Change::Reset:
            // Both the NA text and the numbered text put two spaces after MIN_T_W:, so the label
            // looks the same in either state.
            m_labels.minGap.setText(QStringLiteral("MIN_T_W:  NA"));
            m_labels.maxGap.setText(QStringLiteral("MAX_T_W: NA"));
            m_labels.read.setText(QStringLiteral("Read: 0"));
            m_labels.send.setText(QStringLiteral("Send: 0"));
            break;
        case Change::Bytes:
            // Both totals share one label: 12 bytes sent and 5 received show "TX: 12 RX: 5".
            m_labels.byteTotals.setText(
                QStringLiteral("TX: %1 RX: %2").arg(shown.txBytesTotal).arg(shown.rxBytesTotal));
            break;
        case Change::Sends:
            m_labels.send.setText(QStringLiteral("Send: %1").arg(shown.sendCount));
            break;
        case Change::Reads:
            m_labels.read.setText(QStringLiteral("Read: %1").arg(shown.readCount));
            break;
        case Change::Gaps:
            m_labels.minGap.setText(QStringLiteral("MIN_T_W:  %1").arg(shown.minTimeWaitMs));
            m_labels.maxGap.setText(QStringLiteral("MAX_T_W: %1").arg(shown.maxTimeWaitMs));
            break;
    }
}

}  // namespace serial
