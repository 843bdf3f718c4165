#include "send_modes.h"

#include <QRegularExpressionValidator>

#include "ui/cp1251.h"

namespace commands {

std::int32_t msSinceMidnight(const ui::LocalTime& t) {
    return t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.msec;
}

SendModes::SendModes(const Controls& controls, const Link& link, const CommandList& commands, ui::Timer& periodTimer,
                     ui::Clock& clock, ui::Dialogs& dialogs, QWidget& owner)
    : m_controls(controls),
      m_link(link),
      m_commands(commands),
      m_periodTimer(periodTimer),
      m_clock(clock),
      m_dialogs(dialogs),
      m_owner(owner) {
    // Digits only, also when pasted, so that the period can always be stored as a number.
    m_controls.period.setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kPeriodDigits)), &m_controls.period));
}

SendModes::Mode SendModes::mode() const {
    if (m_controls.onSelection.isChecked()) return Mode::OnSelection;
    if (m_controls.afterAnswer.isChecked()) return Mode::AfterAnswer;
    if (m_controls.periodic.isChecked()) return Mode::Periodic;
    return Mode::Manual;
}

void SendModes::enableFor(bool sendFromFile, bool cyclic) {
    m_controls.commandList.setEnabled(true);
    m_controls.sendFromFile.setEnabled(sendFromFile);
    m_controls.cyclic.setEnabled(cyclic);
}

void SendModes::RBManualClick() { enableFor(true, false); }
void SendModes::RBSelClick() { enableFor(false, false); }
void SendModes::RBAfterAnsClick() { enableFor(true, true); }

void SendModes::RBPeriodClick() {
    enableFor(true, true);
    m_periodTimer.setEnabled(true);
}

void SendModes::sendCommandLine() { m_link.send(ui::toCp1251(m_controls.commandLine.text())); }

void SendModes::sendNext() {
    const int index = m_nextIndex;
    // The index moves on whatever the send does, so a closed port cannot stall playback.
    ++m_nextIndex;
    m_link.send(m_commands.entries[static_cast<size_t>(index)]);
}

void SendModes::allSent() { m_dialogs.message(&m_owner, QStringLiteral("Все команды отправлены")); }

void SendModes::ButtonSendClick() { sendCommandLine(); }

void SendModes::TimerPeriodTimer() {
    if (!m_controls.periodic.isChecked() || m_controls.period.text().isEmpty()) return;
    const std::int32_t now = msSinceMidnight(m_clock.now());
    if (now < m_lastPeriodicMs) m_lastPeriodicMs = now;  // midnight has passed
    const std::int32_t period = m_controls.period.text().toInt();
    if (period >= now - m_lastPeriodicMs || !m_link.portOpen()) return;
    // A tick that finds the sender full waits for room, as it waits for a closed port to
    // open, rather than have its command dropped: no command of a file is skipped, and the
    // next goes out as soon as the line has taken the one before.
    if (sendBusy()) return;
    m_lastPeriodicMs = now;
    if (!m_commands.loaded) {
        sendCommandLine();
        return;
    }
    const int count = static_cast<int>(m_commands.entries.size());
    if (m_nextIndex < count) {
        sendNext();
    } else if (m_controls.cyclic.isChecked()) {
        m_nextIndex = 0;  // the first command follows one period later
    } else {
        m_periodTimer.setEnabled(false);
        m_nextIndex = 0;
        allSent();
    }
}

void SendModes::SendAfterAnswer() {
    if (!m_controls.afterAnswer.isChecked() || m_link.bytesWaiting() != 0) return;
    // An answer that comes while the sender is full (the device speaks before a long
    // command is out) sends nothing, so that no command of a file is skipped.
    if (sendBusy()) return;
    if (!m_commands.loaded) {
        sendCommandLine();
        return;
    }
    const int count = static_cast<int>(m_commands.entries.size());
    if (m_nextIndex >= count) {
        m_nextIndex = 0;
        if (!m_controls.cyclic.isChecked()) {
            allSent();
            return;
        }
    }
    if (m_nextIndex < count) sendNext();
}

void SendModes::StartSendCommands() {
    if (m_controls.manual.isChecked() || m_controls.afterAnswer.isChecked()) {
        if (m_nextIndex < static_cast<int>(m_commands.entries.size())) {
            // The command stays next while the sender is full, instead of being skipped.
            if (!sendBusy()) sendNext();
        } else {
            m_nextIndex = 0;
            allSent();
        }
    }
    if (m_controls.periodic.isChecked()) m_periodTimer.setEnabled(true);
}

void SendModes::CheckSendDataAftConnect() {
    if (m_commands.loaded)
        StartSendCommands();
    else
        sendCommandLine();
}

void SendModes::keepCyclicPlaybackRunning() {
    if (m_controls.cyclic.isChecked() && m_controls.periodic.isChecked()) m_periodTimer.setEnabled(true);
}

}  // namespace commands
