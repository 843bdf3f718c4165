#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "platform/unique_fd.h"

class QSocketNotifier;
class QWidget;

namespace app {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in the launching shell, the terminal
// or ssh session it was started from closing) into an ordinary close of the main window,
// so the shutdown sequence runs and nothing is lost. A SIGHUP that the program was started
// ignoring (nohup) stays ignored.
class TerminationWatcher final : public QObject {
    Q_OBJECT
public:
    // Watches from now on, so that a signal during start-up is not the end of the process;
    // onRequest runs as soon as a signal has come (nobody is there to answer questions then).
    explicit TerminationWatcher(std::function<void()> onRequest = {});
    ~TerminationWatcher() override;

    // The window whose close ends the program. A signal that came before it was given
    // closes the window now.
    void watch(QWidget& mainWindow);

    bool requested() const { return m_requested; }

private:
    void onSignal();
    void closeWindows();

    std::function<void()> m_onRequest;
    QPointer<QWidget> m_mainWindow;
    bool m_requested = false;
    bool m_watchesHangUp = false;
    // The handler writes into one end of the socket, the event loop reads the other.
    platform::UniqueFd m_readEnd;
    platform::UniqueFd m_writeEnd;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace app
