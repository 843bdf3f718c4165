#include "packet_assembly.h"

#include <algorithm>

#include "busy_flag.h"
#include "link_counters.h"
#include "link_port.h"
#include "receive_rules.h"

namespace serial {

PacketAssembly::PacketAssembly(RxBuffer& buffer, LinkPort& port, LinkCounters& counters, const ui::Clock& clock)
    : m_rx(buffer), m_port(port), m_counters(counters), m_clock(clock) {}

void PacketAssembly::poll() {
    // A poll that comes while a message box opened further down is still open is dropped.
    if (m_busy) return;
    BusyFlag busy(m_busy);
    m_lastPollBytes = 0;
    if (!m_port.isOpen()) return;

    const auto cut = [this](bool timeoutExpired) {
        if (cutPacket) cutPacket(timeoutExpired);
    };
    for (int round = 0; round < kRoundsPerPoll; ++round) {
        const std::int32_t now = takeArrived();
        const std::int32_t idle = now - m_rxLastDataMs;
        const bool hex = mode && mode() == OutputMode::Hex;
        if (idle > m_timeRx && !hex) {
            cut(true);
            return;
        }
        const bool bySize = idle <= m_timeRx && m_rx.count > kCutSize;
        if (idle > m_timeRx || m_rx.count > kCutSize) cut(false);
        // Only a packet cut for its size while more bytes wait calls for another round now;
        // everything else is for a later poll, when time has passed.
        if (!bySize || !m_port.isOpen()) return;
        m_port.status();
        if (m_port.rxQueueCount() == 0) return;
    }
}

void PacketAssembly::collectArrived() {
    if (!m_port.isOpen()) return;
    const std::size_t before = m_rx.count;
    takeArrived();
    if (m_rx.count != before && bytesCollected) bytesCollected();
}

std::int32_t PacketAssembly::takeArrived() {
    m_port.status();
    const std::int32_t now = WeekClockMs(m_clock.now());
    // A packet that is already full takes nothing; what waits is read once it has been cut.
    const bool arrived = m_port.rxQueueCount() > 0 && m_rx.freeRoom() > 0;
    if (arrived) {
        ReadComInBufRx(m_port.rxQueueCount());
        m_counters.countRead();
        m_rxPrevArrivalMs = m_rxLastArrivalMs;
        m_rxLastArrivalMs = now;
        const std::int32_t gap = now - m_rxPrevArrivalMs;
        if (gap > 0 && m_rxPrevArrivalMs > 0) m_counters.takeGap(gap);
    }
    if (now < m_rxLastDataMs) m_rxLastDataMs = now;  // Monday midnight
    if (arrived) m_rxLastDataMs = now;
    return now;
}

bool PacketAssembly::packetWaiting() const { return m_port.isOpen() && m_rx.count > 0; }

void PacketAssembly::ReadComInBufRx(std::uint32_t count) {
    const std::size_t wanted = std::min<std::size_t>(count, m_rx.freeRoom());
    const std::size_t got = m_port.read(m_rx.data.data() + m_rx.count, wanted);
    m_lastPollBytes += got;
    m_counters.addRxBytes(static_cast<std::int32_t>(got));
    m_rx.count += got;
}

}  // namespace serial
