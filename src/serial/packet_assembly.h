#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "output_mode.h"
#include "receive_rules.h"
#include "rx_buffer.h"
#include "ui/clock.h"

namespace serial {

class LinkCounters;
class LinkPort;

// The receive poll's rule: what the port delivers is collected into a packet, which is cut
// once the line has been idle for longer than the time-out, or at once when it grows past
// kCutSize; every take into the packet is counted and timed.
//
// The port is read ahead of the packet, all the driver holds in one read, rather than
// asked and read for each packet's free room: a flood costs about half the status requests
// and reads. The packet's rules run on what was read exactly as they would on the driver's
// queue, so the packets do not depend on how the bytes were split between reads.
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

    // Takes up to count of the bytes read ahead into the packet.
    void ReadComInBufRx(std::uint32_t count);

    std::int32_t TimeRX() const { return m_timeRx; }
    void setTimeRX(std::int32_t value) { m_timeRx = value; }
    // Bytes received but not yet cut into a packet.
    std::size_t bufferedBytes() const { return m_rx.count; }
    // Whether the poll has something to wait for: a packet not yet cut, or bytes read ahead
    // of it, which no descriptor tells of since the driver no longer holds them.
    bool packetWaiting() const;
    bool busy() const { return m_busy; }
    // Bytes the last poll took into packets.
    std::size_t lastPollBytes() const { return m_lastPollBytes; }
    // Whether the port holds bytes not yet in the packet, read ahead or still in the driver.
    bool moreWaiting();
    // The port has closed: what was read ahead goes, as the driver's queue goes with it.
    void dropReadAhead();
    // What was read from the port and is not yet in the packet.
    std::string_view readAheadBytes() const {
        return {reinterpret_cast<const char*>(m_ahead.data()) + m_aheadBegin, m_aheadEnd - m_aheadBegin};
    }

    static constexpr std::size_t kCutSize = kPacketCutSize;
    // One poll reads on after a cut while the port holds more, as a faster poll would, up
    // to this many rounds: enough to keep up with any line, little enough for the caller
    // to stay responsive.
    static constexpr int kRoundsPerPoll = 32;
    // What one poll can take in at most: nothing read ahead waits longer than a poll
    // would have left it in the driver.
    static constexpr std::size_t kReadAheadSize = kRoundsPerPoll * RxBuffer::kCapacity;

private:
    // What a poll does before it decides about the packet; returns the clock it read.
    std::int32_t takeArrived();
    std::size_t readAhead() const { return m_aheadEnd - m_aheadBegin; }
    // Reads what the driver holds behind what is read ahead already.
    void readMore();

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
    // Bytes read from the port and not yet in the packet: [m_aheadBegin, m_aheadEnd).
    std::vector<std::uint8_t> m_ahead;
    std::size_t m_aheadBegin = 0;
    std::size_t m_aheadEnd = 0;
};

}  // namespace serial
