#include "settings.h"

#include "appearance.h"
#include "commands/window/send_modes.h"
#include "platform/record_file.h"
#include "serial/baud_rate.h"
#include "serial/line_choices.h"
#include "serial/window/line_controls.h"
#include "serial/window/port_driver.h"
#include "serial/window/receive_assembly.h"
#include "ui/cp1251.h"
#include "ui/window/widgets.h"

namespace app {
namespace {

// An index past the end of its list leaves the list with nothing selected and no text.
void selectItem(QComboBox& list, int index) {
    if (index < list.count()) {
        list.setCurrentIndex(index);
    } else {
        list.setCurrentIndex(-1);
        list.setEditText(QString());
    }
}

// A speed that is none of the designed items comes back from beside the record's fields.
// A designed position is the designed field itself and wins: an older program that knew no
// other speeds may have chosen it since.
void selectBaudRate(QComboBox& list, std::uint8_t index, std::uint32_t rate) {
    const bool designed = index < serial::kBaudRates.size();
    if (designed || rate == 0) return selectItem(list, designed ? index : list.count());
    if (const int item = serial::baudRateItem(rate); item >= 0) return list.setCurrentIndex(item);
    list.setCurrentIndex(-1);
    list.setEditText(QString::number(rate));
}

// BaudIndex keeps its designed meaning, the position of the speed in the list or 255 for a
// typed one; the speed itself goes beside the fields only when it is not a designed item,
// so that a file with a designed speed is written as it always was.
void takeBaudRate(CfgTerminalRecord& r, const QComboBox& list) {
    const serial::BaudRateChoice choice = serial::readBaudRate(list.currentText().toStdString());
    const int item = choice.fault == serial::BaudRateFault::None ? serial::baudRateItem(choice.rate)
                                                                 : serial::PortDriver::selectedIndex(list);
    r.setBaudIndex(item);
    const bool designed = item >= 0 && item < int(serial::kBaudRates.size());
    const std::uint32_t rate = designed ? 0 : choice.rate;
    // Setting it places the extras anew, which a record without them does not need.
    if (rate != r.baudRate()) r.setBaudRate(rate);
}

}  // namespace

Settings::Settings(const Controls& controls, serial::PortDriver& port, serial::LineControls& line,
                   serial::ReceiveAssembly& receive, Appearance& appearance, ui::Dialogs& dialogs, QWidget& owner)
    : m_controls(controls),
      m_port(port),
      m_line(line),
      m_receive(receive),
      m_appearance(appearance),
      m_dialogs(dialogs),
      m_owner(owner) {}

void Settings::LoadSettings() {
    platform::removeSaveLeftovers(kFileName);
    const platform::RecordFileRead file = platform::readRecordFile(kFileName, cfgterminal::kRecordSize);
    switch (file.state) {
        case platform::RecordFileRead::State::Missing:
            // The file starts with the values the controls start with, so that a run that
            // ends without its shutdown steps comes back as a first start, not as zeros.
            takeFromControls();
            if (auto error = platform::writeRecordFile(kFileName, m_record.bytes()))
                showError(QString::fromLocal8Bit(*error));
            break;
        case platform::RecordFileRead::State::Failed:
            showError(QString::fromLocal8Bit(file.error));
            break;
        case platform::RecordFileRead::State::Read:
            if (file.bytes.size() < cfgterminal::kRecordSize) {
                showError(QStringLiteral("файл короче записи настроек (%1 байт из %2)")
                              .arg(file.bytes.size())
                              .arg(cfgterminal::kRecordSize));
                break;
            }
            m_record = CfgTerminalRecord(file.bytes);
            apply();
            break;
    }
    m_appearance.showLogFontSize();
}

void Settings::apply() {
    const CfgTerminalRecord& r = m_record;
    const Controls& c = m_controls;

    // The network ports used before join the list after the local ones.
    m_port.setRemotePorts(r.remotePorts());
    // The remembered port is chosen again when the scan found it, under its name or, for
    // an adapter plugged in again, under the one other name its identity leads to; a name
    // that is not in the list is only shown, and no name leaves the scan's choice.
    if (const QString port = QString::fromStdString(r.portName()); !port.isEmpty()) {
        const auto listed = [&c](const QString& name) {
            return c.comPort.findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        };
        int index = listed(port);
        if (index < 0 && !r.portIdentity().empty()) {
            const std::string moved = m_port.movedPortName(r.portName(), r.portIdentity());
            if (!moved.empty()) index = listed(QString::fromStdString(moved));
        }
        if (index >= 0)
            c.comPort.setCurrentIndex(index);
        else
            c.comPort.setEditText(port);
    }
    selectBaudRate(c.baudRate, r.baudIndex(), r.baudRate());
    selectItem(c.comBits, r.bitsIndex());
    selectItem(c.comStopBits, r.stopBitsIndex());
    const CfgTerminalRecord::Line line = r.line();
    const CfgTerminalRecord::Receive receive = r.receive();
    // A value a later version may store is none of ours: the default stays.
    const serial::LineEnd lineEnd = receive.lineEnd <= static_cast<std::uint8_t>(serial::LineEnd::Any)
                                        ? serial::LineEnd{receive.lineEnd}
                                        : serial::LineEnd::Cr;
    m_line.setChoice({.parity = line.parity,
                      .flow = line.flow,
                      .dtr = line.dtr,
                      .rts = line.rts,
                      .breakMs = line.breakMs,
                      .lineEnd = lineEnd,
                      .stamp = receive.stamp == 1 ? serial::RxStamp::FirstByte : serial::RxStamp::Written});
    c.autoConnect.setChecked(r.autoConnectOn());
    m_receive.setTimeRX(r.timeRXMs());
    c.filter.setText(ui::fromCp1251(r.filter()));
    if (r.fontSize() >= 2 && r.fontSize() <= 100) m_appearance.setLogFontSize(r.fontSize());
    m_appearance.setColors(r.backColor(), r.textColor());
    m_appearance.setLogFontSize(m_appearance.logFontSize());
    if (r.showTime()) c.visTime.setChecked(true);

    // Selecting a mode runs its handler, as the user's click would.
    QRadioButton* const sendModes[] = {&c.manual, &c.onSelection, &c.afterAnswer, &c.periodic};
    if (r.sendMode() >= 1 && r.sendMode() <= 4) sendModes[r.sendMode() - 1]->setChecked(true);
    if (r.dataMode() == 1) c.ascii.setChecked(true);
    if (r.dataMode() == 2) c.hex.setChecked(true);
    (r.nameView() ? c.nameView : c.commandView).setChecked(true);

    // The typing limit does not cut a stored period: it comes back, and is saved, as it was.
    ui::showStoredText(c.period, QString::number(r.periodMs()), commands::SendModes::kPeriodDigits);
    if (r.sendOnConnect()) c.sendOnConnect.setChecked(true);
    // After the data mode, whose handler resets the tail.
    c.commandLine.setText(ui::fromCp1251(r.cmdLine()));
    c.tail.setText(ui::fromCp1251(r.tail()));
    if (!c.filter.text().isEmpty()) ui::setBackground(c.filter, ui::colors::clWindow);
    m_receive.showTimeRX();
}

void Settings::SaveSettings() {
    takeFromControls();
    if (auto error = platform::writeRecordFile(kFileName, m_record.bytes()))
        showError(QString::fromLocal8Bit(*error));
}

void Settings::takeFromControls() {
    CfgTerminalRecord& r = m_record;
    const Controls& c = m_controls;
    // A run that opened no port keeps the port of the run before, and what identifies it.
    if (!m_port.PortName().empty()) {
        r.setPortName(m_port.PortName());
        r.setPortIdentity(m_port.portIdentity());
    }
    r.setRemotePorts(m_port.remotePorts());
    takeBaudRate(r, c.baudRate);
    r.setBitsIndex(serial::PortDriver::selectedIndex(c.comBits));
    r.setStopBitsIndex(serial::PortDriver::selectedIndex(c.comStopBits));
    const serial::LineControls::Choice chosen = m_line.choice();
    const CfgTerminalRecord::Line line{.parity = static_cast<std::uint8_t>(chosen.parity),
                                       .flow = static_cast<std::uint8_t>(chosen.flow),
                                       .dtr = chosen.dtr,
                                       .rts = chosen.rts,
                                       .breakMs = static_cast<std::uint16_t>(chosen.breakMs)};
    // As with the speed: setting it places the extras anew, which the defaults do not need.
    if (line != r.line()) r.setLine(line);
    const CfgTerminalRecord::Receive receive{.lineEnd = static_cast<std::uint8_t>(chosen.lineEnd),
                                             .stamp = static_cast<std::uint8_t>(chosen.stamp)};
    if (receive != r.receive()) r.setReceive(receive);
    r.setAutoConnectOn(c.autoConnect.isChecked());
    r.setTimeRXMs(m_receive.TimeRX());
    r.setFilter(ui::toCp1251(c.filter.text()));
    r.setFontSize(m_appearance.logFontSize());
    r.setBackColor(ui::background(c.commandLine));
    r.setTextColor(ui::textColor(c.commandLine));
    r.setShowTime(c.visTime.isChecked());
    if (c.ascii.isChecked())
        r.setDataMode(1);
    else if (c.hex.isChecked())
        r.setDataMode(2);
    const QRadioButton* const sendModes[] = {&c.manual, &c.onSelection, &c.afterAnswer, &c.periodic};
    for (std::uint8_t mode = 1; mode <= 4; ++mode) {
        if (sendModes[mode - 1]->isChecked()) {
            r.setSendMode(mode);
            break;
        }
    }
    // The period line takes digits only; an empty one means the designed 1000.
    bool number = false;
    const int period = c.period.text().toInt(&number);
    r.setPeriodMs(number ? period : 1000);
    r.setSendOnConnect(c.sendOnConnect.isChecked());
    r.setCmdLine(ui::toCp1251(c.commandLine.text()));
    r.setTail(ui::toCp1251(c.tail.text()));
    r.setNameView(c.nameView.isChecked());
}

void Settings::showError(const QString& error) {
    m_dialogs.message(&m_owner, QString::fromLatin1(kFileName) + QStringLiteral(": ") + error);
}

}  // namespace app
