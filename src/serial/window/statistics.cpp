#include "statistics.h"

namespace serial {

Statistics::Statistics(const Labels& labels) : m_labels(labels) {
    m_counters.changed = [this](LinkCounters::Change change) { show(change); };
}

void Statistics::show(LinkCounters::Change change) {
    using Change = LinkCounters::Change;
    switch (change) {
        case Change::Reset:
            m_labels.minGap.setText(QStringLiteral("MIN_T_W:  NA"));
            m_labels.maxGap.setText(QStringLiteral("MAX_T_W: NA"));
            m_labels.read.setText(QStringLiteral("Read: 0"));
            m_labels.send.setText(QStringLiteral("Send: 0"));
            break;
        case Change::Bytes:
            m_labels.byteTotals.setText(
                QStringLiteral("TX: %1 RX: %2").arg(m_counters.txBytesTotal()).arg(m_counters.rxBytesTotal()));
            break;
        case Change::Sends:
            m_labels.send.setText(QStringLiteral("Send: %1").arg(m_counters.sendCount()));
            break;
        case Change::Reads:
            m_labels.read.setText(QStringLiteral("Read: %1").arg(m_counters.readCount()));
            break;
        case Change::Gaps:
            m_labels.minGap.setText(QStringLiteral("MIN_T_W:  %1").arg(m_counters.minTimeWaitMs()));
            m_labels.maxGap.setText(QStringLiteral("MAX_T_W: %1").arg(m_counters.maxTimeWaitMs()));
            break;
    }
}

}  // namespace serial
