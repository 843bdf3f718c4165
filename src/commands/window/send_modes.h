#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <cstdint>
#include <functional>
#include <string>

#include "commands/command_list.h"
#include "commands/command_pacing.h"
#include "ui/clock.h"
#include "ui/window/dialogs.h"
#include "ui/window/timer.h"

namespace commands {

// When the terminal sends on its own: at once on choosing a macro or list entry, after
// every answer of the device, or every N milliseconds; and what it sends then: the command
// line, or the next command of a loaded command file.
class SendModes {
public:
    enum class Mode { Manual = 1, OnSelection = 2, AfterAnswer = 3, Periodic = 4 };

    // How many digits can be typed into the period line.
    static constexpr int kPeriodDigits = 5;

    struct Controls {
        QRadioButton& manual;
        QRadioButton& onSelection;
        QRadioButton& afterAnswer;
        QRadioButton& periodic;
        QLineEdit& period;
        QCheckBox& sendOnConnect;
        QCheckBox& cyclic;
        QPushButton& sendFromFile;
        QListWidget& commandList;
        QLineEdit& commandLine;
    };
    struct Link {
        std::function<void(const std::string&)> send;  // the send pipeline
        std::function<bool()> portOpen;
        std::function<std::uint32_t()> bytesWaiting;  // the input queue after the last status call
        std::function<bool()> sendBusy;               // the send pipeline would drop a command now
    };
    SendModes(const Controls& controls, const Link& link, const CommandList& commands, ui::Timer& periodTimer,
              ui::Clock& clock, ui::Dialogs& dialogs, QWidget& owner);

    void RBManualClick();
    void RBSelClick();
    void RBAfterAnsClick();
    void RBPeriodClick();

    void ButtonSendClick();
    void TimerPeriodTimer();
    void SendAfterAnswer();
    void StartSendCommands();
    void CheckSendDataAftConnect();
    // The housekeeping tick keeps cyclic periodic playback running.
    void keepCyclicPlaybackRunning();

    Mode mode() const;
    int nextIndex() const { return static_cast<int>(m_pacing.nextIndex()); }
    // A newly loaded command file starts from its first command.
    void restartPlayback() { m_pacing.restart(); }

private:
    void enableFor(bool sendFromFile, bool cyclic);
    bool sendBusy() const { return m_link.sendBusy && m_link.sendBusy(); }
    void sendCommandLine();
    // Takes the next turn of the loaded file and sends the command it brings, if any.
    CommandPacing::Turn::Kind playNext(CommandPacing::Cause cause, bool cyclic);
    void allSent();

    Controls m_controls;
    Link m_link;
    const CommandList& m_commands;
    ui::Timer& m_periodTimer;
    ui::Clock& m_clock;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    // On the time of day; the first period counts from midnight.
    CommandPacing m_pacing{0};
};

// Milliseconds since local midnight.
std::int32_t msSinceMidnight(const ui::LocalTime& t);

}  // namespace commands
