#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "serial/line_notice.h"
#include "serial/output_mode.h"
#include "ui/clock.h"
#include "ui/window/dialogs.h"
#include "ui/window/timer.h"

namespace serial {

class PortDriver;

// The line panel: parity and flow control chosen before Connect, DTR and RTS (their state
// at the open, and live while connected), a break of a chosen length, and the modem-status
// lines as the device last told them. What the device did not keep is told as the refused
// speed is, and the port stays open. Beside them, how received lines end and which time
// stamps them: both are for the log, and may change at any time.
class LineControls {
public:
    static constexpr int kDefaultBreakMs = 250;
    static constexpr int kMaxBreakMs = 9999;

    struct Controls {
        QComboBox& parity;
        QComboBox& flow;
        QCheckBox& dtr;
        QCheckBox& rts;
        QPushButton& sendBreak;
        QLineEdit& breakMs;
        std::array<QLabel*, 4> modemLines;  // CTS, DSR, DCD, RI
        QComboBox& lineEnd;
        QCheckBox& firstByteStamp;
    };
    LineControls(const Controls& controls, PortDriver& port, ui::Dialogs& dialogs, QWidget& owner,
                 const ui::Clock& clock, ui::TimerDrive timers);
    ~LineControls();

    // What the settings file carries across a restart.
    struct Choice {
        int parity = 0;  // a platform::Parity
        int flow = 0;    // a platform::FlowControl
        bool dtr = false;
        bool rts = false;
        int breakMs = kDefaultBreakMs;
        LineEnd lineEnd = LineEnd::Cr;
        RxStamp stamp = RxStamp::Written;
    };
    Choice choice() const;
    // Start-up: the choice as the user would make it; a value past its list leaves the
    // list's own.
    void setChoice(const Choice& choice);

    // The lists are for the next open; held while a connection is.
    void setSettingsEnabled(bool enabled);
    // The user's Connect has opened the port.
    void connected();
    void DtrClick(bool high);
    void RtsClick(bool high);
    void BreakClick();
    // Ends the break once its length has passed on the clock.
    void BreakTimerTimer();
    // The watchdog's tick: the modem lines as the device tells them now.
    void showModemLines();

    LineEnd lineEnd() const;
    RxStamp stamp() const;
    // Told when the user (or the settings) chose another line end or stamp.
    std::function<void()> receiveChanged;

    // The break's length as typed; the default where nothing usable is.
    int breakMs() const;
    void setBreakMs(int ms);
    bool breaking() const { return m_breakEndsMs.has_value(); }
    ui::Timer& breakTimer() const { return *m_breakTimer; }


private:
    void offerChoices();
    void tellNotKept(bool atOpen);
    void showModemLine(int k, std::optional<bool> state);

    Controls m_controls;
    PortDriver& m_port;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    const ui::Clock& m_clock;
    std::unique_ptr<ui::Timer> m_breakTimer;
    std::optional<std::int64_t> m_breakEndsMs;
    NotKeptNotices m_notices;
};

}  // namespace serial
