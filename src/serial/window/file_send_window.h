#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "serial/file_transfer.h"
#include "ui/clock.h"
#include "ui/window/dialogs.h"
#include "ui/window/readiness.h"
#include "ui/window/timer.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace serial {

class LinkEngine;

// The window that sends a file to the device, as it stands or by a protocol, a window of its
// own beside the main one. It drives its transfer from the main window's loop: the receive
// poll moves it on, and between polls its own timer and the protocol program's descriptor
// wake it, only while a sending runs. The file and the way stay as they were between
// openings, for the session.
class FileSendWindow final : public QWidget {
    Q_OBJECT
public:
    FileSendWindow(LinkEngine& engine, const ui::Clock& clock, ui::Dialogs& dialogs, ui::TimerDrive drive,
                   QWidget* parent = nullptr);
    ~FileSendWindow() override;

    void BTFileChooseClick();
    void BTFileSendClick();
    // Stops the sending at once; the end is told as any other.
    void BTFileCancelClick();
    // Moves a sending on: from the main window's receive poll, and from this window's own
    // timer, whose handler this is also for tests that tick it by hand.
    void poll();
    void FileSendTimerTimer() { poll(); }

    bool sending() const { return m_running; }
    // The user closed the port, or the window closes: a sending under way ends, told as
    // cancelled.
    void cancel();
    // The port closed under a sending: the transfer tells why when it can; else it is
    // cancelled.
    void portClosed();
    const FileTransfer& transfer() const { return *m_transfer; }
    QString path() const;
    FileProtocol protocol() const;

    // A line for the log: where a sending starts and how it ended.
    std::function<void(const QString&)> logNotice;
    // A sending started or ended: what the main window holds back meanwhile may go on.
    std::function<void()> sendingChanged;

    // The times left as the window shows them: "1:05", "1:02:03"; a dash while unknown.
    static QString timeLeftText(std::int64_t leftMs);

private:
    void showProgress();
    void ended();
    // Wakes for the next poll the transfer asks for, or sleeps when nothing is sent.
    void schedule();
    void lockChoices(bool locked);

    std::unique_ptr<FileTransfer> m_transfer;
    const ui::Clock& m_clock;
    ui::Dialogs& m_dialogs;
    QLineEdit* m_path = nullptr;
    QPushButton* m_choose = nullptr;
    QComboBox* m_protocol = nullptr;
    QPushButton* m_send = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_bytes = nullptr;
    QLabel* m_left = nullptr;
    QLabel* m_state = nullptr;
    QPushButton* m_cancel = nullptr;
    ui::Timer* m_timer = nullptr;
    ui::Readiness* m_ready = nullptr;
    QString m_sentPath;  // as the sending under way was started, for its end's line
    // From a start to the end told: the end is told once, whether the transfer told it or
    // a poll found it over.
    bool m_running = false;
    bool m_polling = false;
    bool m_cancelAfterPoll = false;
};

}  // namespace serial
