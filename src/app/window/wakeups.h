#pragma once

#include <cstdint>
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
// sender ticks only in its mode with a port open. The watchdog's once a second rides on the
// housekeeping's tick, which comes at least once a second (at the second, for the clock,
// while it sleeps), so that a quiet window wakes once a second and not twice.
class Wakeups {
public:
    struct Timers {
        ui::Timer& rx;
        ui::Timer& housekeeping;
        ui::Timer& period;
        // While the housekeeping sleeps, it still wakes it at every second for the clock.
        ui::Timer& clockTick;
        // Never ticks by itself: its interval is kept by the housekeeping's ticks.
        ui::Timer& watchdog;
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

    // Whether the watchdog's tick is due now, at a housekeeping tick after the housekeeping
    // has decided whether it sleeps: this tick is nearer than the next one to a whole
    // interval since the watchdog last ran.
    bool watchdogDue() const;
    void watchdogRan();

private:
    Timers m_timers;
    Link m_link;
    const ui::Clock& m_clock;
    // The port's descriptor said "readable" with nothing to read: the device has gone.
    bool m_readyFailed = false;
    std::int32_t m_watchdogRanMs = 0;  // on the week's clock
};

}  // namespace app
