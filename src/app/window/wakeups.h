#pragma once

#include <functional>

#include "ui/clock.h"
#include "ui/window/readiness.h"
#include "ui/window/timer.h"

namespace serial {
class PortDriver;
class ReceiveAssembly;
}  // namespace serial

namespace app {

// When the window's timers tick: only while their ticks can find something to do, so that a
// quiet terminal does not wake a thousand times a second. The receive poll runs when the
// port's descriptor says bytes wait, and every millisecond only while a packet waits for
// its time-out, a command goes out, or the port has no descriptor; the housekeeping sleeps
// between seconds when nothing counts down and no line waits for the log; the periodic
// sender ticks only in its mode with a port open.
class Wakeups {
public:
    struct Timers {
        ui::Timer& rx;
        ui::Timer& housekeeping;
        ui::Timer& period;
        // While the housekeeping sleeps, it still wakes it at every second for the clock.
        ui::Timer& clockTick;
        ui::Readiness& portReady;
    };
    struct Link {
        serial::PortDriver& port;
        serial::ReceiveAssembly& receive;
        std::function<bool()> periodic;          // the periodic send mode is chosen
        std::function<bool()> housekeepingBusy;  // a countdown runs or lines wait for the log
    };
    Wakeups(const Timers& timers, const Link& link, const ui::Clock& clock);

    // The port's descriptor woke the window and the poll has run.
    void readyPolled();
    // A poll found its guard held by a message box further down: the descriptor must not
    // wake the window for ever meanwhile; the poll that holds the guard resumes it.
    void pollBusy() { m_timers.portReady.setPaused(true); }
    // A poll has run.
    void polled();

    // What the receive poll and the periodic sender watch for has changed.
    void updateRx();
    void updatePeriod();
    void wakeHousekeeping();
    void sleepHousekeepingIfIdle();

private:
    Timers m_timers;
    Link m_link;
    const ui::Clock& m_clock;
    // The port's descriptor said "readable" with nothing to read: the device has gone.
    bool m_readyFailed = false;
};

}  // namespace app
