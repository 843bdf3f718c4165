#include "receive_assembly.h"

#include <algorithm>

#include "busy_flag.h"
#include "log_view.h"
#include "port_driver.h"
#include "receive_rules.h"
#include "statistics.h"
#include "ui/widgets.h"

namespace serial {

ReceiveAssembly::ReceiveAssembly(RxBuffer& buffer, PortDriver& port, LogView& log, Statistics& statistics,
                                 QLabel& timeOutLabel, ui::Clock& clock)
    : m_rx(buffer), m_port(port), m_log(log), m_statistics(statistics), m_timeOutLabel(timeOutLabel), m_clock(clock) {}

void ReceiveAssembly::RxTimerTimer() {
    // A tick that arrives while a message box opened further down is still open is dropped.
    if (m_rxPollBusy) return;
    BusyFlag busy(m_rxPollBusy);
    m_lastPollBytes = 0;
    if (!m_port.PortOpen()) return;

    for (int round = 0; round < kRoundsPerPoll; ++round) {
        const std::int32_t now = takeArrived();
        const std::int32_t idle = now - m_rxLastDataMs;
        if (idle > m_timeRx && m_log.mode() == OutputMode::Ascii) {
            m_log.ReadBufRxInLog(true);
            return;
        }
        const bool cut = idle <= m_timeRx && m_rx.count > kCutSize;
        if (idle > m_timeRx || m_rx.count > kCutSize) m_log.ReadBufRxInLog(false);
        // Only a packet cut for its size while more bytes wait calls for another round now;
        // everything else is for a later poll, when time has passed.
        if (!cut || !m_port.PortOpen()) return;
        m_port.status();
        if (m_port.RxQueueCount() == 0) return;
    }
}

void ReceiveAssembly::collectArrived() {
    if (!m_port.PortOpen()) return;
    const std::size_t before = m_rx.count;
    takeArrived();
    if (m_rx.count != before && bytesCollected) bytesCollected();
}

std::int32_t ReceiveAssembly::takeArrived() {
    m_port.status();
    const std::int32_t now = WeekClockMs(m_clock.now());
    // A packet that is already full takes nothing; what waits is read once it has been cut.
    const bool arrived = m_port.RxQueueCount() > 0 && m_rx.freeRoom() > 0;
    if (arrived) {
        ReadComInBufRx(m_port.RxQueueCount());
        m_statistics.countRead();
        m_rxPrevArrivalMs = m_rxLastArrivalMs;
        m_rxLastArrivalMs = now;
        const std::int32_t gap = now - m_rxPrevArrivalMs;
        if (gap > 0 && m_rxPrevArrivalMs > 0) m_statistics.takeGap(gap);
    }
    if (now < m_rxLastDataMs) m_rxLastDataMs = now;  // Monday midnight
    if (arrived) m_rxLastDataMs = now;
    return now;
}

bool ReceiveAssembly::packetWaiting() const { return m_port.PortOpen() && m_rx.count > 0; }

void ReceiveAssembly::ReadComInBufRx(std::uint32_t count) {
    const std::size_t wanted = std::min<std::size_t>(count, m_rx.freeRoom());
    const std::size_t got = m_port.read(m_rx.data.data() + m_rx.count, wanted);
    m_lastPollBytes += got;
    m_statistics.addRxBytes(static_cast<std::int32_t>(got));
    m_rx.count += got;
}

void ReceiveAssembly::TimeOutRxClick(ui::UpDown::Button button) {
    m_timeRx = stepTimeRx(m_timeRx, button == ui::UpDown::Button::Up);
    showTimeRX();
}

void ReceiveAssembly::setTimeRX(std::int32_t value) { m_timeRx = value; }

void ReceiveAssembly::showTimeRX() {
    m_timeOutLabel.setText(QStringLiteral("TimeRX: %1").arg(m_timeRx));
    ui::setBackground(m_timeOutLabel, m_timeRx != 0 ? ui::colors::clYellow : ui::colors::clBtnFace);
}

void ReceiveAssembly::BTClrStatClick() { m_statistics.reset(); }

}  // namespace serial
