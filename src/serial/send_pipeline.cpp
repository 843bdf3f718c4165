#include "send_pipeline.h"

#include <algorithm>

#include "busy_flag.h"
#include "log_view.h"
#include "port_driver.h"
#include "receive_assembly.h"
#include "statistics.h"
#include "ui/cp1251.h"

namespace serial {

SendPipeline::SendPipeline(PortDriver& port, ReceiveAssembly& receive, LogView& log, Statistics& statistics,
                           QLineEdit& tailLine, ui::Dialogs& dialogs, ui::Clock& clock, QWidget& owner)
    : m_port(port),
      m_receive(receive),
      m_log(log),
      m_statistics(statistics),
      m_tailLine(tailLine),
      m_dialogs(dialogs),
      m_clock(clock),
      m_owner(owner) {
    m_port.bytesTaken = [this](std::size_t bytes) { handedOver(bytes); };
    m_port.writeAbandoned = [this](std::size_t notSent, std::size_t total) { reportNotSent(notSent, total); };
}

bool SendPipeline::sending() const {
    return m_port.writing();
}

void SendPipeline::SendPortData(const std::string& data) {
    // Timers keep ticking while the port-error window is open; their sends are dropped, as
    // is any send beyond the one that may wait behind a command still going out.
    if (SendBusy()) return;
    BusyFlag busy(m_sendBusy);

    if (!m_port.PortOpen()) {
        if (m_openPortError) m_dialogs.runModal(*m_openPortError);
        return;
    }
    if (data.empty()) return;

    if (addOldCmd) addOldCmd(data);
    const std::string tail = convAddStr ? convAddStr(data) : ui::toCp1251(m_tailLine.text());
    // A command longer than the send buffer goes out whole: cutting it would put a
    // different command on the wire than the one the log shows.
    m_waiting = buildSendFrame(data, tail, m_log.mode());
    // A command still going out is not cut short: this one follows it.
    if (!m_port.writing()) startWaiting();
}

void SendPipeline::continueSending() {
    if (m_port.writing()) m_port.continueWriting(m_clock.steadyMs());
    if (m_waiting && !m_port.writing()) startWaiting();
}

void SendPipeline::startWaiting() {
    const SendFrame frame = std::move(*m_waiting);
    m_waiting.reset();
    m_log.WriteLogLine(Direction::Sent, frame.echo);
    // In place of a purge: what the device has said so far goes into the packet being
    // collected instead of being thrown away, and the command before this one has
    // already gone out whole.
    m_receive.collectArrived();
    m_goingOutLeft = frame.bytes.size();
    m_port.write(frame.bytes, m_clock.steadyMs());
}

// Counted as the port takes them, so that the totals show what really went out; a command
// counts as sent once all of it has.
void SendPipeline::handedOver(std::size_t bytes) {
    m_statistics.addTxBytes(static_cast<std::int32_t>(bytes));
    m_goingOutLeft -= std::min(bytes, m_goingOutLeft);
    if (m_goingOutLeft == 0) m_statistics.countSend();
}

void SendPipeline::reportNotSent(std::size_t notSent, std::size_t total) {
    // The port took no more; the command behind the one given up goes no further either.
    m_goingOutLeft = 0;
    m_waiting.reset();
    // No send starts while the message is open, as with the port-error window.
    const bool wasBusy = m_sendBusy;
    m_sendBusy = true;
    m_dialogs.message(&m_owner, QStringLiteral("Порт не принял команду целиком: не отправлено %1 из %2 байт.")
                                    .arg(notSent)
                                    .arg(total));
    m_sendBusy = wasBusy;
}

void SendPipeline::RBASCIIClick() { m_tailLine.setText(QStringLiteral("$0D")); }

void SendPipeline::RBHEXClick() { m_tailLine.clear(); }

}  // namespace serial
