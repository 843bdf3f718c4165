#pragma once

#include <QLabel>
#include <cstdint>
#include <functional>

#include "rx_buffer.h"
#include "ui/clock.h"
#include "ui/updown.h"

namespace serial {

class LogView;
class PortDriver;
class Statistics;

// The receive poll: collects what the port delivers into packets, cut by an idle time-out
// or by size, and keeps the arrival statistics.
class ReceiveAssembly {
public:
    ReceiveAssembly(RxBuffer& buffer, PortDriver& port, LogView& log, Statistics& statistics, QLabel& timeOutLabel,
                    ui::Clock& clock);

    void RxTimerTimer();
    void ReadComInBufRx(std::uint32_t count);
    // Takes in what the port holds now, as a poll that finds bytes does: into the packet
    // being collected, counted and timed. The packet is cut later by the usual rules.
    void collectArrived();
    // Told when collectArrived took bytes in: there is a packet for the poll to end.
    std::function<void()> bytesCollected;
    void TimeOutRxClick(ui::UpDown::Button button);
    void BTClrStatClick();

    std::int32_t TimeRX() const { return m_timeRx; }
    // Bytes received but not yet in the log.
    std::size_t bufferedBytes() const { return m_rx.count; }
    void setTimeRX(std::int32_t value);
    // "TimeRX: " and the value, yellow while it is not 0.
    void showTimeRX();

    // Packets above this size are cut at once, whatever the time-out.
    static constexpr std::size_t kCutSize = 1500;
    // One poll reads on after a cut while the port holds more, as a faster poll would, up
    // to this many rounds: enough to keep up with any line, little enough for the window
    // to stay responsive.
    static constexpr int kRoundsPerPoll = 32;

    // Whether the poll has something to wait for: a packet not yet in the log.
    bool packetWaiting() const;
    bool busy() const { return m_rxPollBusy; }
    // Bytes the last poll read.
    std::size_t lastPollBytes() const { return m_lastPollBytes; }

private:
    // What a poll does before it decides about the packet; returns the clock it read.
    std::int32_t takeArrived();

    RxBuffer& m_rx;
    PortDriver& m_port;
    LogView& m_log;
    Statistics& m_statistics;
    QLabel& m_timeOutLabel;
    ui::Clock& m_clock;
    std::int32_t m_timeRx = 0;
    std::int32_t m_rxLastDataMs = 0;
    std::int32_t m_rxPrevArrivalMs = 0;
    std::int32_t m_rxLastArrivalMs = 0;
    bool m_rxPollBusy = false;
    std::size_t m_lastPollBytes = 0;
};

}  // namespace serial
