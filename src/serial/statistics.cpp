#include "statistics.h"

namespace serial {

void Statistics::reset() {
    m_minTimeWaitMs = kNoGapYet;
    m_maxTimeWaitMs = 0;
    m_sendCount = 0;
    m_readCount = 0;
    m_minGap.setText(QStringLiteral("MIN_T_W:  NA"));
    m_maxGap.setText(QStringLiteral("MAX_T_W: NA"));
    m_read.setText(QStringLiteral("Read: 0"));
    m_send.setText(QStringLiteral("Send: 0"));
}

}  // namespace serial
