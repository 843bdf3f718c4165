#pragma once

#include <QLabel>
#include <cstdint>
#include <functional>

#include "serial/packet_assembly.h"
#include "serial/rx_buffer.h"
#include "ui/clock.h"
#include "ui/window/updown.h"

namespace serial {

class LogView;
class PortDriver;
class Statistics;

// The receive poll in the window: packets go to the log view, the time-out is stepped by
// its arrows and shown beside them, the statistics are reset by their button.
class ReceiveAssembly {
public:
    ReceiveAssembly(RxBuffer& buffer, PortDriver& port, LogView& log, Statistics& statistics, QLabel& timeOutLabel,
                    ui::Clock& clock);

    void RxTimerTimer() { m_assembly.poll(); }
    void ReadComInBufRx(std::uint32_t count) { m_assembly.ReadComInBufRx(count); }
    // Takes in what the port holds now; see PacketAssembly.
    void collectArrived() { m_assembly.collectArrived(); }
    PacketAssembly& assembly() { return m_assembly; }
    void TimeOutRxClick(ui::UpDown::Button button);
    void BTClrStatClick();

    std::int32_t TimeRX() const { return m_assembly.TimeRX(); }
    // Bytes received but not yet in the log.
    std::size_t bufferedBytes() const { return m_assembly.bufferedBytes(); }
    void setTimeRX(std::int32_t value) { m_assembly.setTimeRX(value); }
    // "TimeRX: " and the value, yellow while it is not 0.
    void showTimeRX();

    static constexpr std::size_t kCutSize = PacketAssembly::kCutSize;
    static constexpr int kRoundsPerPoll = PacketAssembly::kRoundsPerPoll;

    bool packetWaiting() const { return m_assembly.packetWaiting(); }
    bool busy() const { return m_assembly.busy(); }
    std::size_t lastPollBytes() const { return m_assembly.lastPollBytes(); }

private:
    PacketAssembly m_assembly;
    Statistics& m_statistics;
    QLabel& m_timeOutLabel;
};

}  // namespace serial
