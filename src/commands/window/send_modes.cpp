#include "send_modes.h"

#include <QRegularExpressionValidator>

#include "ui/cp1251.h"

namespace commands {
namespace {

using Cause = CommandPacing::Cause;
using Kind = CommandPacing::Turn::Kind;

}  // namespace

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

Kind SendModes::playNext(CommandPacing::Cause cause, bool cyclic) {
    const CommandPacing::Turn turn = m_pacing.take(cause, m_commands.entries.size(), cyclic);
    if (turn.kind == Kind::Send) m_link.send(m_commands.entries[turn.index]);
    return turn.kind;
}

void SendModes::allSent() { m_dialogs.message(&m_owner, QStringLiteral("Все команды отправлены")); }

void SendModes::ButtonSendClick() { sendCommandLine(); }

void SendModes::TimerPeriodTimer() {
    if (!m_controls.periodic.isChecked() || m_controls.period.text().isEmpty()) return;
    const std::int32_t now = msSinceMidnight(m_clock.now());
    m_pacing.timeIs(now);
    if (!m_pacing.slotOpen(now, m_controls.period.text().toInt()) || !m_link.portOpen()) return;
    // A tick that finds the sender full waits for room, as it waits for a closed port to
    // open, rather than have its command dropped: no command of a file is skipped, and the
    // next goes out as soon as the line has taken the one before.
    if (sendBusy()) return;
    m_pacing.slotTaken(now);
    if (!m_commands.loaded) {
        sendCommandLine();
        return;
    }
    if (playNext(Cause::Period, m_controls.cyclic.isChecked()) == Kind::AllSent) {
        m_periodTimer.setEnabled(false);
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
    if (playNext(Cause::Answer, m_controls.cyclic.isChecked()) == Kind::AllSent) allSent();
}

void SendModes::StartSendCommands() {
    if (m_controls.manual.isChecked() || m_controls.afterAnswer.isChecked()) {
        // The command stays next while the sender is full, instead of being skipped.
        const bool commandNext =
            m_pacing.next(Cause::Request, m_commands.entries.size(), false).kind == Kind::Send;
        if ((!commandNext || !sendBusy()) && playNext(Cause::Request, false) == Kind::AllSent) allSent();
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
