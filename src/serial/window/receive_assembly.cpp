/*
 * Steps the engine's receive time-out from the window's arrows and shows it in its label; the
 * statistics button only forwards to Statistics, which owns the counters' display.
 */
#include "receive_assembly.h"

#include "serial/receive_rules.h"
#include "statistics.h"
#include "ui/window/widgets.h"

namespace serial {

ReceiveAssembly::ReceiveAssembly(LinkEngine& engine, Statistics& statistics, QLabel& timeOutLabel)
    : m_engine(engine), m_statistics(statistics), m_timeOutLabel(timeOutLabel) {}

void ReceiveAssembly::TimeOutRxClick(ui::UpDown::Button button) {
    // The label is redrawn here because it only reads the engine's value and is not told of
    // changes.
    setTimeRX(stepTimeRx(TimeRX(), button == ui::UpDown::Button::Up));
    showTimeRX();
}

void ReceiveAssembly::showTimeRX() {
    m_timeOutLabel.setText(QStringLiteral("TimeRX: %1").arg(TimeRX()));
    ui::setBackground(m_timeOutLabel, TimeRX() != 0 ? ui::colors::clYellow : ui::colors::clBtnFace);
}

void ReceiveAssembly::BTClrStatClick() { m_statistics.reset(); }

}  // namespace serial
