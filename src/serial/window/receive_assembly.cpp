#include "receive_assembly.h"

#include "log_view.h"
#include "port_driver.h"
#include "serial/receive_rules.h"
#include "statistics.h"
#include "ui/window/widgets.h"

namespace serial {

ReceiveAssembly::ReceiveAssembly(RxBuffer& buffer, PortDriver& port, LogView& log, Statistics& statistics,
                                 QLabel& timeOutLabel, ui::Clock& clock)
    : m_assembly(buffer, port.link(), statistics.counters(), clock),
      m_statistics(statistics),
      m_timeOutLabel(timeOutLabel) {
    m_assembly.cutPacket = [&log](bool timeoutExpired) { log.ReadBufRxInLog(timeoutExpired); };
    m_assembly.mode = [&log] { return log.mode(); };
}

void ReceiveAssembly::TimeOutRxClick(ui::UpDown::Button button) {
    setTimeRX(stepTimeRx(TimeRX(), button == ui::UpDown::Button::Up));
    showTimeRX();
}

void ReceiveAssembly::showTimeRX() {
    m_timeOutLabel.setText(QStringLiteral("TimeRX: %1").arg(TimeRX()));
    ui::setBackground(m_timeOutLabel, TimeRX() != 0 ? ui::colors::clYellow : ui::colors::clBtnFace);
}

void ReceiveAssembly::BTClrStatClick() { m_statistics.reset(); }

}  // namespace serial
