#include "port_driver.h"

#include <algorithm>

#include "baud_rate.h"
#include "line_time.h"
#include "open_failure.h"
#include "ui/cp1251.h"
#include "ui/widgets.h"

namespace serial {

PortDriver::PortDriver(platform::SerialPort& port, platform::PortList& ports, ui::Dialogs& dialogs, QWidget& owner,
                       const Controls& controls)
    : m_port(port), m_ports(ports), m_dialogs(dialogs), m_owner(owner), m_controls(controls) {
    for (QComboBox* list : {&controls.comPort, &controls.baudRate, &controls.comBits, &controls.comStopBits})
        ui::chooseTypedItems(*list);
    // Seven digits are more than the narrow speed list was made for.
    ui::dropDownWhole(controls.baudRate);
    ui::narrowWhenLong(controls.baudRate);
}

int PortDriver::selectedIndex(const QComboBox& list) {
    const int i = list.currentIndex();
    return i >= 0 && list.itemText(i) == list.currentText() ? i : -1;
}

void PortDriver::ScanComPorts(bool silent) {
    QComboBox& list = m_controls.comPort;
    const std::vector<std::string> names = m_ports.scan();
    fillList(names);
    if (names.empty() && !silent) {
        m_dialogs.message(&m_owner, QStringLiteral(":-("));
        m_dialogs.message(&m_owner,
                          QStringLiteral("Запустите программу от имени администратора или выберите порт вручную"));
    }
    if (!names.empty()) {
        list.setCurrentIndex(0);
        return;
    }
    for (int n = 1; n <= 9; ++n) addPort("COM" + std::to_string(n));
    list.setCurrentIndex(-1);
    list.setEditText(QString());
}

bool PortDriver::followMovedPort() {
    const std::string identity = portIdentity();
    // Cheap tests first: this runs once a second while a connection is lost.
    if (identity.empty() || m_ports.present(m_portName)) return false;
    const std::string moved = movedPortName(m_portName, identity);
    if (moved.empty()) return false;
    const std::vector<std::string> names = m_ports.scan();
    const auto found = std::find(names.begin(), names.end(), moved);
    // Refilled without it, the list would select its first port, which the next open
    // would take for the user's choice.
    if (found == names.end()) return false;
    fillList(names);
    m_controls.comPort.setCurrentIndex(static_cast<int>(found - names.begin()));
    // The identity goes with the port to its new name, in case it does not open there at
    // once and moves again meanwhile.
    m_identityName = moved;
    return true;
}

std::string PortDriver::movedPortName(const std::string& lostName, const std::string& identity) const {
    return platform::movedPortName(lostName, identity, m_ports.identityLinks()).value_or(std::string());
}

void PortDriver::fillList(const std::vector<std::string>& names) {
    m_controls.comPort.clear();
    m_controls.comPort.setEditText(QString());
    for (const std::string& name : names) addPort(name);
}

// The item shows the bare name, which is what gets opened and remembered; what the port is
// shows beside it, as the item's tooltip in the pop-up.
void PortDriver::addPort(const std::string& name) {
    QComboBox& list = m_controls.comPort;
    list.addItem(QString::fromStdString(name));
    const std::string description = m_ports.describe(name);
    if (!description.empty()) {
        list.setItemData(list.count() - 1, QString::fromStdString(description), Qt::ToolTipRole);
    }
}

bool PortDriver::OpenComPort() {
    const int portIndex = selectedIndex(m_controls.comPort);
    m_portName = portIndex >= 0 ? m_controls.comPort.itemText(portIndex).toStdString() : std::string();
    auto numberOf = [](const QComboBox& list) {
        const int i = selectedIndex(list);
        return i >= 0 ? list.itemText(i).toUInt() : 0u;
    };
    // The speed alone may also be typed: a number that is not among the items.
    const std::string baudText = m_controls.baudRate.currentText().toStdString();
    const BaudRateChoice baud = readBaudRate(baudText);
    const std::uint32_t bits = numberOf(m_controls.comBits);
    const int stopIndex = selectedIndex(m_controls.comStopBits);

    m_openFailure.clear();
    m_openNotice.clear();
    m_rateProblem.clear();
    if (m_portName.empty()) m_dialogs.message(&m_owner, QStringLiteral("Выбери порт!"));

    // A device still held after an open whose settings were refused is released first.
    if (!m_portOpen && m_port.isOpen()) m_port.close();

    if (m_portName.empty()) return false;
    // Nothing is asked of a device at a rate that is none.
    if (baud.fault != BaudRateFault::None) {
        m_rateProblem = unusableRateReason(baud, baudText);
        return false;
    }
    const std::string device = m_ports.resolve(m_portName);
    if (!m_port.open(device)) {
        m_openFailure = openFailureReason(m_port.lastOpenError());
        return false;
    }

    m_lineSettings.baudRate = baud.rate;
    m_lineSettings.byteSize = static_cast<std::uint8_t>(bits);
    m_lineSettings.parity = 0;
    m_lineSettings.stopBits = static_cast<std::uint8_t>(stopIndex < 0 ? 0 : stopIndex);

    m_portOpen = true;
    if (!ProbePort()) {
        m_portOpen = false;
        if (const std::optional<platform::RateRefusal> refusal = m_port.rateRefusal())
            m_rateProblem = rateRefusedReason(device, *refusal);
        else
            m_openFailure = settingsRefusedReason(device);
        return false;
    }
    m_portIdentity = m_ports.identity(m_portName);
    m_identityName = m_portName;
    m_openNotice = foreignLocksNotice(m_port.foreignLocks());
    if (stateChanged) stateChanged();
    return true;
}

void PortDriver::CloseComPort() {
    if (!m_portOpen) return;
    PurgePort();
    m_port.close();
    m_portOpen = false;
    if (stateChanged) stateChanged();
}

void PortDriver::PurgePort() {
    // A write still under way is aborted with the rest of the pending output.
    abandonWrite();
    m_port.purge();
}

bool PortDriver::ProbePort() {
    // A device held after its settings were refused is not a live connection either.
    return m_portOpen && m_port.configure(m_lineSettings);
}

void PortDriver::write(const std::string& bytes, std::int64_t nowMs) {
    abandonWrite();
    m_outgoing = bytes;
    m_outgoingDone = 0;
    m_writeDeadlineMs = nowMs + writeAllowanceMs(bytes.size(), m_lineSettings);
    continueWriting(nowMs);
    if (writing() && stateChanged) stateChanged();
}

void PortDriver::continueWriting(std::int64_t nowMs) {
    while (writing()) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(m_outgoing.data()) + m_outgoingDone;
        const std::optional<std::size_t> taken = m_port.write(data, m_outgoing.size() - m_outgoingDone);
        if (!taken) return abandonWrite();
        if (*taken == 0) break;
        m_outgoingDone += *taken;
        if (bytesTaken) bytesTaken(*taken);
    }
    if (!writing()) {
        m_outgoing.clear();
        m_outgoingDone = 0;
    } else if (nowMs >= m_writeDeadlineMs) {
        abandonWrite();
    }
}

void PortDriver::abandonWrite() {
    if (!writing()) return;
    const std::size_t total = m_outgoing.size();
    const std::size_t notSent = total - m_outgoingDone;
    m_outgoing.clear();
    m_outgoingDone = 0;
    if (writeAbandoned) writeAbandoned(notSent, total);
}

std::size_t PortDriver::read(std::uint8_t* buffer, std::size_t count) { return m_port.read(buffer, count); }

void PortDriver::status() { m_rxQueueCount = m_port.queuedBytes(); }

}  // namespace serial
