#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "output_mode.h"
#include "receive_rules.h"
#include "rx_buffer.h"
#include "ui/clock.h"

namespace serial {

class LinkCounters;
class LinkPort;

// The receive poll's rule: what the port delivers is collected into a packet, which is cut
// once the line has been idle for longer than the time-out, or at once when it grows past
// kCutSize; every read is counted and timed.
class PacketAssembly {
public:
    PacketAssembly(RxBuffer& buffer, LinkPort& port, LinkCounters& counters, const ui::Clock& clock);

    // One poll. Where a packet is due, cutPacket runs with whether the idle time-out (and
    // not the size) ended it; it takes the packet out of the buffer when it uses it.
    void poll();
    std::function<void(bool timeoutExpired)> cutPacket;
    // How packets are shown decides how they are cut: a HEX packet waits for its time-out
    // even when the poll finds the line idle, unless it has grown large.
    std::function<OutputMode()> mode;

    // Takes in what the port holds now, as a poll that finds bytes does: into the packet
    // being collected, counted and timed. The packet is cut later by the usual rules.
    void collectArrived();
    // Told when collectArrived took bytes in: there is a packet for the poll to end.
    std::function<void()> bytesCollected;

    void ReadComInBufRx(std::uint32_t count);

    std::int32_t TimeRX() const { return m_timeRx; }
    void setTimeRX(std::int32_t value) { m_timeRx = value; }
    // Bytes received but not yet cut into a packet.
    std::size_t bufferedBytes() const { return m_rx.count; }
    // Whether the poll has something to wait for: a packet not yet cut.
    bool packetWaiting() const;
    bool busy() const { return m_busy; }
    // Bytes the last poll read.
    std::size_t lastPollBytes() const { return m_lastPollBytes; }

    static constexpr std::size_t kCutSize = kPacketCutSize;
    // One poll reads on after a cut while the port holds more, as a faster poll would, up
    // to this many rounds: enough to keep up with any line, little enough for the caller
    // to stay responsive.
    static constexpr int kRoundsPerPoll = 32;

private:
    // What a poll does before it decides about the packet; returns the clock it read.
    std::int32_t takeArrived();

    RxBuffer& m_rx;
    LinkPort& m_port;
    LinkCounters& m_counters;
    const ui::Clock& m_clock;
    std::int32_t m_timeRx = 0;
    std::int32_t m_rxLastDataMs = 0;
    std::int32_t m_rxPrevArrivalMs = 0;
    std::int32_t m_rxLastArrivalMs = 0;
    bool m_busy = false;
    std::size_t m_lastPollBytes = 0;
};

}  // namespace serial
