#include "wakeups.h"

#include "serial/receive_rules.h"
#include "serial/window/port_driver.h"
#include "serial/window/receive_assembly.h"

namespace app {

Wakeups::Wakeups(const Timers& timers, const Link& link, const ui::Clock& clock)
    : m_timers(timers), m_link(link), m_clock(clock), m_watchdogRanMs(serial::WeekClockMs(clock.now())) {
    m_timers.watchdog.setSuspended(true);
}

void Wakeups::readyPolled() {
    // Readable with nothing to read: the device has gone. Rather than be woken without end
    // until the watchdog closes the port, poll every millisecond meanwhile. A port on the
    // network also wakes for its protocol's own messages, and says itself when it has gone.
    const serial::ReceiveAssembly& receive = m_link.receive;
    const serial::LinkPort& port = m_link.port.link();
    const bool gone = port.wakesOnlyForData() ? receive.lastPollBytes() == 0 : port.connectionLost();
    if (!receive.busy() && gone && port.isOpen()) {
        m_readyFailed = true;
        updateRx();
    }
}

void Wakeups::polled() {
    if (m_link.receive.lastPollBytes() > 0) m_readyFailed = false;
    updateRx();
}

void Wakeups::updateRx() {
    const serial::PortDriver& port = m_link.port;
    const int handle = port.readyHandle();
    if (handle < 0) m_readyFailed = false;
    m_timers.portReady.watch(handle);
    m_timers.portReady.setPaused(m_readyFailed || m_link.receive.busy());
    // An open under way must see its deadline pass, which no descriptor tells.
    const bool poll = port.opening() || (port.PortOpen() && (handle < 0 || m_readyFailed ||
                                                              m_link.receive.packetWaiting() || port.writing()));
    m_timers.rx.setSuspended(!poll);
}

void Wakeups::updatePeriod() { m_timers.period.setSuspended(!(m_link.periodic() && m_link.port.PortOpen())); }

void Wakeups::wakeHousekeeping() {
    m_timers.clockTick.setEnabled(false);
    m_timers.housekeeping.setSuspended(false);
}

void Wakeups::sleepHousekeepingIfIdle() {
    if (m_link.housekeepingBusy()) return;
    m_timers.housekeeping.setSuspended(true);
    const ui::LocalTime t = m_clock.now();
    m_timers.clockTick.setInterval(1000 - t.msec + 1);
    m_timers.clockTick.setEnabled(true);
}

bool Wakeups::watchdogDue() const {
    const std::int32_t now = serial::WeekClockMs(m_clock.now());
    // The week's clock starts again on Monday at midnight, and a clock set back does the same.
    if (now < m_watchdogRanMs) return true;
    // Of this tick and the next, the one nearer to a whole interval since the last run.
    const ui::Timer& next = m_timers.housekeeping.isTicking() ? m_timers.housekeeping : m_timers.clockTick;
    return 2 * (now - m_watchdogRanMs) >= 2 * m_timers.watchdog.interval() - next.interval();
}

void Wakeups::watchdogRan() { m_watchdogRanMs = serial::WeekClockMs(m_clock.now()); }

}  // namespace app
