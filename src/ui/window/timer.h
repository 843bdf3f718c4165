#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace ui {

// Live timers tick from the event loop; manual ones keep their interval and enabled state
// but never fire, so that a test can call the handlers tick by tick on a clock it sets.
enum class TimerDrive { Live, Manual };

class Timer final : public QObject {
    Q_OBJECT
public:
    Timer(QObject* parent, const QString& name, int intervalMs, bool enabled, TimerDrive drive,
          std::function<void()> onTick);

    bool isEnabled() const { return m_enabled; }
    // Enabling a disabled timer starts its interval afresh; enabling a running one does not.
    void setEnabled(bool enabled);
    int interval() const { return m_timer.interval(); }
    void setInterval(int ms) { m_timer.setInterval(ms); }

    // A suspended timer keeps its enabled state but does not wake the program: for times
    // when its ticks would find nothing to do. Whoever knows that something can happen
    // again resumes it.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }
    bool isTicking() const { return m_enabled && !m_suspended; }

    // Manual drive: lets ms milliseconds pass for this timer, which fires as a live one
    // would in that time. Does nothing to a live timer.
    void advance(int ms);

private:
    QTimer m_timer;
    bool m_enabled = false;
    bool m_suspended = false;
    TimerDrive m_drive;
    std::function<void()> m_onTick;
    int m_sinceStartMs = 0;  // manual drive only
};

}  // namespace ui
