#include "send_pipeline.h"

#include "log_view.h"
#include "port_driver.h"
#include "serial/busy_flag.h"
#include "serial/link_engine.h"
#include "ui/cp1251.h"

namespace serial {

SendPipeline::SendPipeline(PortDriver& port, LinkEngine& engine, LogView& log, QLineEdit& tailLine,
                           ui::Dialogs& dialogs, QWidget& owner)
    : m_port(port), m_engine(engine), m_log(log), m_tailLine(tailLine), m_dialogs(dialogs), m_owner(owner) {}

void SendPipeline::continueSending() { m_engine.continueSending(); }

bool SendPipeline::SendBusy() const { return m_sendBusy || m_engine.sendQueueFull(); }

bool SendPipeline::sending() const { return m_engine.sending(); }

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
    m_engine.send(buildSendFrame(data, tail, m_log.mode()));
}

void SendPipeline::reportNotSent(const CommandNotSent& failure) {
    // No send starts while the message is open, as with the port-error window.
    const bool wasBusy = m_sendBusy;
    m_sendBusy = true;
    m_dialogs.message(&m_owner, QStringLiteral("Порт не принял команду целиком: не отправлено %1 из %2 байт.")
                                    .arg(failure.notSent)
                                    .arg(failure.total));
    m_sendBusy = wasBusy;
}

void SendPipeline::RBASCIIClick() { m_tailLine.setText(QStringLiteral("$0D")); }

void SendPipeline::RBHEXClick() { m_tailLine.clear(); }

}  // namespace serial
