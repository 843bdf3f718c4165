#pragma once

#include <QLabel>
#include <cstdint>
#include <functional>

#include "serial/link_engine.h"
#include "serial/packet_assembly.h"
#include "ui/window/updown.h"

namespace serial {

class Statistics;

// The receive poll in the window: the engine hands the packets it cuts to the window, which
// logs them; the time-out is stepped by its arrows and shown beside them, the statistics are
// reset by their button.
class ReceiveAssembly {
public:
    ReceiveAssembly(LinkEngine& engine, Statistics& statistics, QLabel& timeOutLabel);

    void RxTimerTimer() { m_engine.poll(); }
    // Takes in what the port holds now; see LinkEngine.
    void collectArrived() { m_engine.collectArrived(); }
    void TimeOutRxClick(ui::UpDown::Button button);
    void BTClrStatClick();

    std::int32_t TimeRX() const { return m_engine.TimeRX(); }
    // Bytes received but not yet in the log.
    std::size_t bufferedBytes() const { return m_engine.bufferedBytes(); }
    void setTimeRX(std::int32_t value) { m_engine.setTimeRX(value); }
    // "TimeRX: " and the value, yellow while it is not 0.
    void showTimeRX();

    static constexpr std::size_t kCutSize = PacketAssembly::kCutSize;
    static constexpr int kRoundsPerPoll = PacketAssembly::kRoundsPerPoll;

    bool packetWaiting() const { return m_engine.packetWaiting(); }
    bool busy() const { return m_engine.pollBusy(); }
    std::size_t lastPollBytes() const { return m_engine.lastPollBytes(); }

private:
    LinkEngine& m_engine;
    Statistics& m_statistics;
    QLabel& m_timeOutLabel;
};

}  // namespace serial
