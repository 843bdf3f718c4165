/*
 * Wires the line panel's widgets to a port driver. Parity, flow, DTR and RTS are pushed to the
 * driver as line extras on every change. DTR and RTS are also set on an open link at once. A break
 * is raised on the link and lowered later by a timer, which checks the time against a steady
 * clock. After each action on an open port, what the link reports as not kept becomes at most one
 * message through the notices object. Modem-status labels show "?", "1" or "0" with a matching
 * colour and spoken description, and go back to unknown whenever settings are enabled again.
 */
#include "line_controls.h"

#include <QIntValidator>
#include <algorithm>

#include "port_driver.h"
#include "ui/window/widgets.h"

namespace serial {
namespace {

namespace c = ui::colors;

// The order matches the labels in modemLines and the fields read in showModemLines, from CTS at 0
// to RI at 3; showModemLine indexes this array with k, so k must stay in 0..3.
constexpr std::array<const char*, 4> kModemLineNames = {"CTS", "DSR", "DCD", "RI"};

}  // namespace

// The break timer is made disabled with the default length; BreakClick sets its real interval and
// enables it.
LineControls::LineControls(const Controls& controls, PortDriver& port, ui::Dialogs& dialogs, QWidget& owner,
                           const ui::Clock& clock, ui::TimerDrive timers)
    : m_controls(controls),
      m_port(port),
      m_dialogs(dialogs),
      m_owner(owner),
      m_clock(clock),
      m_breakTimer(std::make_unique<ui::Timer>(&owner, QStringLiteral("BreakTimer"), kDefaultBreakMs, false,
                                               timers, [this] { BreakTimerTimer(); })) {
    // Pick lists: a parity typed in would be none of the five.
    for (QComboBox* list : {&controls.parity, &controls.flow}) {
        list->setEditable(false);
        // Any change of either list is offered to the driver at once, so the driver holds what the
        // boxes show.
        QObject::connect(list, &QComboBox::currentIndexChanged, &owner, [this] { offerChoices(); });
    }
    controls.parity.setAccessibleName(QStringLiteral("Чётность"));
    controls.flow.setAccessibleName(QStringLiteral("Поток"));
    controls.dtr.setAccessibleName(QStringLiteral("DTR"));
    controls.rts.setAccessibleName(QStringLiteral("RTS"));
    controls.sendBreak.setAccessibleName(QStringLiteral("Break"));
    controls.breakMs.setAccessibleName(QStringLiteral("Длительность Break, мс"));
    // The validator only limits typing to 1..kMaxBreakMs; breakMs() checks the range again, since
    // the text may still be empty.
    controls.breakMs.setValidator(new QIntValidator(1, kMaxBreakMs, &controls.breakMs));
    // Checked while the break lasts: its state is seen, and a screen reader tells it.
    controls.sendBreak.setCheckable(true);
    // Stays disabled until setSettingsEnabled(false) marks a connection.
    controls.sendBreak.setEnabled(false);
    QObject::connect(&controls.dtr, &QCheckBox::toggled, &owner, [this](bool on) { DtrClick(on); });
    QObject::connect(&controls.rts, &QCheckBox::toggled, &owner, [this](bool on) { RtsClick(on); });
    QObject::connect(&controls.sendBreak, &QPushButton::clicked, &owner, [this] { BreakClick(); });
    controls.lineEnd.setEditable(false);
    controls.lineEnd.setAccessibleName(QStringLiteral("Конец принятой строки"));
    controls.firstByteStamp.setAccessibleName(QStringLiteral("Время первого байта"));
    // Shared by the line-end list and the stamp box; receiveChanged may be unset, so it is checked
    // before the call.
    const auto told = [this] {
        if (receiveChanged) receiveChanged();
    };
    QObject::connect(&controls.lineEnd, &QComboBox::currentIndexChanged, &owner, told);
    QObject::connect(&controls.firstByteStamp, &QCheckBox::toggled, &owner, told);
    for (int k = 0; k < 4; ++k) {
        controls.modemLines[static_cast<size_t>(k)]->setAccessibleName(
            QString::fromLatin1(kModemLineNames[k]));
        // Each label starts as unknown, for example "CTS: ?" on the button-face colour.
        showModemLine(k, std::nullopt);
    }
    // One offer at the end, so the driver starts with the boxes' initial state even when no signal
    // has fired.
    offerChoices();
}

LineControls::~LineControls() = default;

void LineControls::offerChoices() {
    // currentIndex is -1 on an empty list; it is clamped to 0, the first enumerator.
    const int parity = m_controls.parity.currentIndex();
    const int flow = m_controls.flow.currentIndex();
    m_port.setLineExtras({.parity = static_cast<platform::Parity>(parity < 0 ? 0 : parity),
                          .flow = static_cast<platform::FlowControl>(flow < 0 ? 0 : flow),
                          .dtr = m_controls.dtr.isChecked(),
                          .rts = m_controls.rts.isChecked()});
}

LineControls::Choice LineControls::choice() const {
    return {.parity = std::max(0, m_controls.parity.currentIndex()),
            .flow = std::max(0, m_controls.flow.currentIndex()),
            .dtr = m_controls.dtr.isChecked(),
            .rts = m_controls.rts.isChecked(),
            .breakMs = breakMs(),
            .lineEnd = lineEnd(),
            .stamp = stamp()};
}

LineEnd LineControls::lineEnd() const {
    const int index = m_controls.lineEnd.currentIndex();
    // Index 0 and any other index, -1 included, give Cr.
    return index == 1 ? LineEnd::Lf : index == 2 ? LineEnd::Any : LineEnd::Cr;
}

RxStamp LineControls::stamp() const {
    return m_controls.firstByteStamp.isChecked() ? RxStamp::FirstByte : RxStamp::Written;
}

void LineControls::setChoice(const Choice& choice) {
    // A stored index at or past the list's length keeps the list's current choice.
    if (choice.parity < m_controls.parity.count()) m_controls.parity.setCurrentIndex(choice.parity);
    if (choice.flow < m_controls.flow.count()) m_controls.flow.setCurrentIndex(choice.flow);
    // Setting the boxes fires toggled, so DtrClick and RtsClick run as for a user's click: the
    // extras are offered, and an open port's line is set.
    m_controls.dtr.setChecked(choice.dtr);
    m_controls.rts.setChecked(choice.rts);
    // An out-of-range length becomes the default, for example 0 or 10000 gives 250.
    setBreakMs(choice.breakMs);
    m_controls.lineEnd.setCurrentIndex(static_cast<int>(choice.lineEnd));
    m_controls.firstByteStamp.setChecked(choice.stamp == RxStamp::FirstByte);
}

void LineControls::setSettingsEnabled(bool enabled) {
    m_controls.parity.setEnabled(enabled);
    m_controls.flow.setEnabled(enabled);
    // A break goes to an open port only; the one under way ends on its own.
    m_controls.sendBreak.setEnabled(!enabled);
    if (enabled) {
        // With no connection there is nothing to read, so every label goes back to unknown.
        for (int k = 0; k < 4; ++k) showModemLine(k, std::nullopt);
    }
}

void LineControls::connected() {
    // The notices start over for this connection; then what the open did not keep is told with
    // atOpen set.
    m_notices.reset();
    tellNotKept(true);
    showModemLines();
}

void LineControls::tellNotKept(bool atOpen) {
    // A closed port has nothing to report; an empty notice shows no message.
    if (!m_port.PortOpen()) return;
    const std::string notice =
        m_notices.take(m_port.PortName(), m_port.link().takeNotKept(), m_port.lineSettings(), atOpen);
    if (!notice.empty()) m_dialogs.message(&m_owner, QString::fromStdString(notice));
}

// While idle the boxes are the state of the next open; while connected the line itself,
// which a later reconnection keeps.
void LineControls::DtrClick(bool high) {
    // Offered first, so the box's state is kept for the next open even when the port is closed.
    offerChoices();
    if (!m_port.PortOpen()) return;
    m_port.link().setDtr(high);
    tellNotKept(false);
}

void LineControls::RtsClick(bool high) {
    offerChoices();
    if (!m_port.PortOpen()) return;
    m_port.link().setRts(high);
    tellNotKept(false);
}

int LineControls::breakMs() const {
    bool number = false;
    const int ms = m_controls.breakMs.text().toInt(&number);
    // For example "500" gives 500, while "", "abc", "0" or "10000" give 250.
    return number && ms >= 1 && ms <= kMaxBreakMs ? ms : kDefaultBreakMs;
}

void LineControls::setBreakMs(int ms) {
    m_controls.breakMs.setText(QString::number(ms >= 1 && ms <= kMaxBreakMs ? ms : kDefaultBreakMs));
}

// The break is started here and ended by the timer: the window never waits for it.
void LineControls::BreakClick() {
    // The click has just toggled the checkable button, so it is checked again; a second break is
    // not started.
    if (breaking()) {
        // A click while it lasts would uncheck the button of a break still on the line.
        m_controls.sendBreak.setChecked(true);
        return;
    }
    const int ms = breakMs();
    // On a closed port setBreak is not called; then the button is left unchecked and no timer
    // starts.
    const bool started = m_port.PortOpen() && m_port.link().setBreak(true);
    tellNotKept(false);
    m_controls.sendBreak.setChecked(started);
    if (!started) return;
    // For example, a click at steady time 1000 with 250 ms ends the break at 1250.
    m_breakEndsMs = m_clock.steadyMs() + ms;
    m_breakTimer->setInterval(ms);
    m_breakTimer->setEnabled(true);
}

void LineControls::BreakTimerTimer() {
    // A tick with no break under way only stops the timer.
    if (!m_breakEndsMs) {
        m_breakTimer->setEnabled(false);
        return;
    }
    // For example, a tick at 1240 for an end at 1250 leaves 10 ms: the interval becomes 10 and the
    // break stays on.
    const std::int64_t left = *m_breakEndsMs - m_clock.steadyMs();
    if (left > 0) {
        // A timer may tick a little early; the clock says when the length has passed.
        m_breakTimer->setInterval(static_cast<int>(left));
        return;
    }
    m_breakTimer->setEnabled(false);
    m_breakEndsMs.reset();
    // A port closed meanwhile has ended the break with it.
    if (m_port.PortOpen()) m_port.link().setBreak(false);
    m_controls.sendBreak.setChecked(false);
}

void LineControls::showModemLines() {
    // A closed port reads a default-made ModemLines instead of the link.
    const platform::ModemLines lines =
        m_port.PortOpen() ? m_port.link().modemLines() : platform::ModemLines{};
    showModemLine(0, lines.cts);
    showModemLine(1, lines.dsr);
    showModemLine(2, lines.dcd);
    showModemLine(3, lines.ri);
}

// The state is written out, not only coloured: "1", "0" or "?" beside the line's name.
void LineControls::showModemLine(int k, std::optional<bool> state) {
    QLabel& label = *m_controls.modemLines[static_cast<size_t>(k)];
    const QString name = QString::fromLatin1(kModemLineNames[static_cast<size_t>(k)]);
    // No state gives "?" on button face, true gives "1" on lime, false gives "0" on the window
    // colour.
    const QString mark = !state ? QStringLiteral("?") : *state ? QStringLiteral("1") : QStringLiteral("0");
    const QString said = !state   ? QStringLiteral("неизвестно")
                         : *state ? QStringLiteral("есть")
                                  : QStringLiteral("нет");
    const QString text = name + QStringLiteral(": ") + mark;
    // Runs on every watchdog tick, so the text is set only when the state differs.
    if (label.text() != text) label.setText(text);
    label.setAccessibleDescription(name + QStringLiteral(": ") + said);
    ui::setBackground(label, !state ? c::clBtnFace : *state ? c::clLime : c::clWindow);
}

}  // namespace serial
