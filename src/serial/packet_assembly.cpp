#include "packet_assembly.h"

#include <algorithm>
#include <cstring>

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
        if (readAhead() == 0) readMore();
        if (readAhead() == 0) return;
    }
}

void PacketAssembly::collectArrived() {
    if (!m_port.isOpen()) return;
    const std::size_t before = m_rx.count;
    takeArrived();
    if (m_rx.count != before && bytesCollected) bytesCollected();
}

std::int32_t PacketAssembly::takeArrived() {
    // A packet that is already full takes nothing; what waits is taken once it has been cut.
    // The driver is asked only when what was read ahead cannot fill the packet's free room:
    // the packet then takes what a status request and a read of its free room would have.
    const std::size_t room = m_rx.freeRoom();
    if (room > 0 && readAhead() < room) readMore();
    const ui::LocalTime clockNow = m_clock.now();
    const std::int32_t now = WeekClockMs(clockNow);
    const bool arrived = readAhead() > 0 && room > 0;
    if (arrived) {
        if (m_rx.count == 0) m_rx.firstArrival = clockNow;
        ReadComInBufRx(static_cast<std::uint32_t>(readAhead()));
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

void PacketAssembly::readMore() {
    if (m_aheadBegin == m_aheadEnd) {
        m_aheadBegin = m_aheadEnd = 0;
    } else if (m_aheadBegin > 0 && m_aheadEnd == m_ahead.size()) {
        std::memmove(m_ahead.data(), m_ahead.data() + m_aheadBegin, readAhead());
        m_aheadEnd -= m_aheadBegin;
        m_aheadBegin = 0;
    }
    // Made once, at the first read: the receive path allocates nothing after it.
    if (m_ahead.empty()) m_ahead.resize(kReadAheadSize);
    const std::size_t room = m_ahead.size() - m_aheadEnd;
    if (room == 0) return;
    // Read for what the driver says it holds, so that what is read ahead is never more
    // than a status request followed by reads would have found.
    m_port.status(readAhead());
    const std::size_t queued = m_port.rxQueueCount() - readAhead();
    const std::size_t got = queued == 0 ? 0 : m_port.read(m_ahead.data() + m_aheadEnd, std::min(queued, room));
    m_aheadEnd += got;
}

bool PacketAssembly::moreWaiting() {
    m_port.status(readAhead());
    return m_port.rxQueueCount() > 0;
}

void PacketAssembly::dropReadAhead() { m_aheadBegin = m_aheadEnd = 0; }

bool PacketAssembly::packetWaiting() const { return m_port.isOpen() && (m_rx.count > 0 || readAhead() > 0); }

void PacketAssembly::ReadComInBufRx(std::uint32_t count) {
    const std::size_t got = std::min({std::size_t{count}, m_rx.freeRoom(), readAhead()});
    std::memcpy(m_rx.data.data() + m_rx.count, m_ahead.data() + m_aheadBegin, got);
    m_aheadBegin += got;
    m_lastPollBytes += got;
    m_counters.addRxBytes(static_cast<std::int32_t>(got));
    m_rx.count += got;
}

}  // namespace serial
