/*
 * Calls one callback when a watched descriptor is readable. Under live drive a read notifier
 * signals it, and pausing disables that notifier without dropping the descriptor. Under manual
 * drive there is no notifier, and deliver polls the descriptor instead.
 */
#include "readiness.h"

#include "platform/poll_set.h"

namespace ui {

Readiness::Readiness(QObject* parent, const QString& name, TimerDrive drive, std::function<void()> onReady)
    : QObject(parent), m_drive(drive), m_onReady(std::move(onReady)) {
    setObjectName(name);
}

Readiness::~Readiness() = default;

void Readiness::watch(int fd) {
    // Watching the same descriptor again keeps the existing notifier as it is.
    if (fd == m_fd) return;
    m_notifier.reset();
    m_fd = fd;
    if (m_fd >= 0 && m_drive == TimerDrive::Live) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { m_onReady(); });
    }
    apply();
}

void Readiness::setPaused(bool paused) {
    m_paused = paused;
    apply();
}

void Readiness::deliver() {
    if (m_drive != TimerDrive::Manual || m_fd < 0 || m_paused) return;
    platform::PollSet set;
    const std::size_t port = set.add(m_fd);
    // A zero timeout polls without blocking, so each call runs the callback at most once.
    if (set.wait(0) > 0 && set.readable(port)) m_onReady();
}

void Readiness::apply() {
    if (m_notifier) m_notifier->setEnabled(!m_paused);
}

}  // namespace ui
