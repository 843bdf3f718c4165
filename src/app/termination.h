#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace app {

// Turns SIGTERM and SIGINT (a logout, Ctrl+C in the launching shell) into an ordinary
// close of the main window, so the shutdown sequence runs and nothing is lost.
class TerminationWatcher final : public QObject {
    Q_OBJECT
public:
    explicit TerminationWatcher(QWidget& mainWindow);
    ~TerminationWatcher() override;

private:
    void onSignal();
    void closeWindows();

    QWidget& m_mainWindow;
    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace app
