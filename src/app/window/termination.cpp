#include "termination.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <csignal>

#include "platform/interrupted.h"

namespace app {
namespace {

// A signal handler may only touch a plain integer and call write(); it tells the event
// loop through this socket, and the loop does the real work.
volatile std::sig_atomic_t g_signalFd = -1;

extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (g_signalFd >= 0) [[maybe_unused]] auto n = ::write(g_signalFd, &byte, 1);
    errno = saved;
}

void install(void (*handler)(int), bool hangUpToo) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    if (hangUpToo) sigaction(SIGHUP, &sa, nullptr);
}

// A program started by nohup was asked to outlive its terminal.
bool hangUpIgnored() {
    struct sigaction sa {};
    return sigaction(SIGHUP, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN;
}

}  // namespace

TerminationWatcher::TerminationWatcher(std::function<void()> onRequest) : m_onRequest(std::move(onRequest)) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    m_readEnd.reset(fds[0]);
    m_writeEnd.reset(fds[1]);
    g_signalFd = m_writeEnd.get();
    m_notifier = new QSocketNotifier(m_readEnd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::onSignal);
    m_watchesHangUp = !hangUpIgnored();
    install(onTerminationSignal, m_watchesHangUp);
}

TerminationWatcher::~TerminationWatcher() {
    install(SIG_DFL, m_watchesHangUp);
    g_signalFd = -1;
}

void TerminationWatcher::watch(QWidget& mainWindow) {
    m_mainWindow = &mainWindow;
    if (m_requested) QTimer::singleShot(0, this, &TerminationWatcher::closeWindows);
}

void TerminationWatcher::onSignal() {
    char buffer[16];
    while (platform::retryOnInterrupt([&] { return ::read(m_readEnd.get(), buffer, sizeof buffer); }) > 0) {
    }
    if (!m_requested && m_onRequest) m_onRequest();
    m_requested = true;
    closeWindows();
}

void TerminationWatcher::closeWindows() {
    // A message box or dialog runs its own loop inside some handler (or inside start-up):
    // close it first and let that handler finish before the main window goes.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(0, this, &TerminationWatcher::closeWindows);
        return;
    }
    // Until start-up has given us the window, it is closed as soon as it is given.
    if (m_mainWindow && m_mainWindow->isVisible()) m_mainWindow->close();
}

}  // namespace app
