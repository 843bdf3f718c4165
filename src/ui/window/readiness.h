#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "timer.h"

namespace ui {

// Calls back as soon as a descriptor has bytes to read, so that a quiet line costs nothing
// and a busy one is read at once. Under manual drive it never calls back: a test polls by
// hand on a clock it sets.
class Readiness final : public QObject {
    Q_OBJECT
public:
    Readiness(QObject* parent, const QString& name, TimerDrive drive, std::function<void()> onReady);
    ~Readiness() override;

    // Watches this descriptor from now on; -1 watches nothing.
    void watch(int fd);
    // A paused watch does not call back, whatever the descriptor says.
    void setPaused(bool paused);
    bool isWatching() const { return m_fd >= 0; }

    // Manual drive: calls back as a live watch would now, that is when it watches a
    // descriptor that polls readable (or hung up) and is not paused. Does nothing to a
    // live watch.
    void deliver();
    bool isPaused() const { return m_paused; }

private:
    void apply();

    TimerDrive m_drive;
    std::function<void()> m_onReady;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_fd = -1;
    bool m_paused = false;
};

}  // namespace ui
