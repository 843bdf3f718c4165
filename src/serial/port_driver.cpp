#include "port_driver.h"

#include <algorithm>

#include "ui/widgets.h"

namespace serial {

PortDriver::PortDriver(platform::SerialPort& port, platform::PortList& ports, ui::Dialogs& dialogs, QWidget& owner,
                       const Controls& controls)
    : m_link(port, ports), m_ports(ports), m_dialogs(dialogs), m_owner(owner), m_controls(controls) {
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
    const std::string& lost = m_link.name();
    // Cheap tests first: this runs once a second while a connection is lost.
    if (identity.empty() || m_ports.present(lost)) return false;
    const std::string moved = movedPortName(lost, identity);
    if (moved.empty()) return false;
    const std::vector<std::string> names = m_ports.scan();
    const auto found = std::find(names.begin(), names.end(), moved);
    // Refilled without it, the list would select its first port, which the next open
    // would take for the user's choice.
    if (found == names.end()) return false;
    fillList(names);
    m_controls.comPort.setCurrentIndex(static_cast<int>(found - names.begin()));
    m_link.identityMovedTo(moved);
    return true;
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
    const int bitsIndex = selectedIndex(m_controls.comBits);
    const LineChoice choice{
        .portName = portIndex >= 0 ? m_controls.comPort.itemText(portIndex).toStdString() : std::string(),
        // The speed alone may also be typed: a number that is not among the items.
        .baudText = m_controls.baudRate.currentText().toStdString(),
        .byteSize = bitsIndex >= 0 ? m_controls.comBits.itemText(bitsIndex).toUInt() : 0u,
        .stopIndex = selectedIndex(m_controls.comStopBits)};
    if (choice.portName.empty()) m_dialogs.message(&m_owner, QStringLiteral("Выбери порт!"));
    return m_link.open(choice);
}

}  // namespace serial
