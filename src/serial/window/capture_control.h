#pragma once

#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>

#include "serial/capture_recorder.h"
#include "ui/clock.h"
#include "ui/window/dialogs.h"

namespace serial {

class LinkEngine;

// The button that starts a capture of the line into a file the user names, and stops it:
// pressed in while the bytes go to the file. The capture goes on across a closed and
// reopened port, as the log file does, until the button is pressed again or the window
// closes.
class CaptureControl {
public:
    CaptureControl(QPushButton& button, LinkEngine& engine, const ui::Clock& clock, ui::Dialogs& dialogs,
                   QWidget& owner);
    ~CaptureControl();
    CaptureControl(const CaptureControl&) = delete;
    CaptureControl& operator=(const CaptureControl&) = delete;

    void BTCaptureClick();
    // On the watchdog's tick: a capture whose file stopped taking bytes ends, and says why.
    void checkCapture();
    void stop();

    bool capturing() const { return m_capturing; }
    const CaptureRecorder& recorder() const { return m_recorder; }

    // Asks where the capture goes; nothing when the user cancels. Tests answer it themselves.
    std::function<std::optional<QString>()> fileName;

private:
    void start(const QString& path);

    QPushButton& m_button;
    LinkEngine& m_engine;
    const ui::Clock& m_clock;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    CaptureRecorder m_recorder;
    QString m_path;
    bool m_capturing = false;
};

}  // namespace serial
