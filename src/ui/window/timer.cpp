/*
 * Wraps a QTimer that runs live only while it is enabled and not suspended. Under manual drive the
 * QTimer never starts, and advance fires the callback from counted milliseconds instead.
 */
#include "timer.h"

namespace ui {

Timer::Timer(QObject* parent, const QString& name, int intervalMs, bool enabled, TimerDrive drive,
             std::function<void()> onTick)
    : QObject(parent), m_drive(drive), m_onTick(std::move(onTick)) {
    setObjectName(name);
    m_timer.setInterval(intervalMs);
    // A millisecond poll is only a millisecond poll with a precise timer.
    m_timer.setTimerType(intervalMs < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_onTick(); });
    setEnabled(enabled);
}

void Timer::setEnabled(bool enabled) {
    if (enabled && !m_enabled) m_sinceStartMs = 0;
    m_enabled = enabled;
    if (m_drive == TimerDrive::Manual) return;
    // Starting only an inactive timer keeps a running one from restarting its interval.
    if (isTicking() && !m_timer.isActive()) m_timer.start();
    if (!isTicking()) m_timer.stop();
}

void Timer::setSuspended(bool suspended) {
    if (suspended == m_suspended) return;
    m_suspended = suspended;
    setEnabled(m_enabled);
}

void Timer::advance(int ms) {
    if (m_drive != TimerDrive::Manual) return;
    // A zero interval counts as 1 ms so that the loop ends. For example, with an interval of 100,
    // advance(250) fires twice and leaves 50 toward the next tick.
    const int step = interval() > 0 ? interval() : 1;
    m_sinceStartMs += ms;
    while (m_enabled && m_sinceStartMs >= step) {
        m_sinceStartMs -= step;
        m_onTick();
    }
}

}  // namespace ui
