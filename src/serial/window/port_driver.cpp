#include "port_driver.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QSortFilterProxyModel>

#include <algorithm>

#include "platform/remote_port_name.h"
#include "ui/window/widgets.h"

namespace serial {
namespace {

// The items of the port list that typing completes to.
class LocalPortsOnly final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QString name = sourceModel()->index(row, 0, parent).data().toString();
        return !platform::parseRemotePortName(name.toStdString());
    }
};

}  // namespace

PortDriver::PortDriver(LinkPort& link, ui::Dialogs& dialogs, QWidget& owner, const Controls& controls)
    : m_link(link),
      m_ports(link.ports()), m_dialogs(dialogs), m_owner(owner), m_controls(controls) {
    for (QComboBox* list : {&controls.comPort, &controls.baudRate, &controls.comBits, &controls.comStopBits})
        ui::chooseTypedItems(*list);
    QComboBox& comPort = controls.comPort;
    // A local port's name is still completed as it is typed. A network port's name is typed
    // whole: completed, rfc2217://lab:2000 would become the rfc2217://lab:20001 listed
    // before it, and Enter or Connect would open that other server.
    if (QCompleter* completer = comPort.completer()) {
        auto* local = new LocalPortsOnly(completer);
        local->setSourceModel(comPort.model());
        completer->setModel(local);
    }
    // A port's name is longer than the narrow list was made for (a network port's, an
    // emulator's link): its pop-up grows to show every name whole.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(comPort.model(), signal, &comPort, [&comPort] { ui::dropDownWhole(comPort); });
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
    if (names.empty())
        for (int n = 1; n <= 9; ++n) addPort("COM" + std::to_string(n));
    for (const std::string& name : m_remotePorts) addPort(name);
    if (!names.empty()) {
        list.setCurrentIndex(0);
        return;
    }
    list.setCurrentIndex(-1);
    list.setEditText(QString());
}

int PortDriver::firstRemoteItem() const {
    const QComboBox& list = m_controls.comPort;
    int first = list.count();
    while (first > 0 && platform::parseRemotePortName(list.itemText(first - 1).toStdString())) --first;
    return first;
}

// The local items stay as the last scan left them, and so does the choice, by its name.
void PortDriver::showRemotePorts() {
    QComboBox& list = m_controls.comPort;
    const QString chosen = list.currentText();
    const int chosenIndex = list.currentIndex();
    const bool chosenRemote = chosenIndex >= firstRemoteItem();
    for (int i = list.count() - 1; i >= firstRemoteItem(); --i) list.removeItem(i);
    for (const std::string& name : m_remotePorts) addPort(name);
    if (chosenIndex < 0 || !chosenRemote) {
        if (chosenIndex < 0) list.setEditText(chosen);
        return;
    }
    const int again = list.findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    list.setCurrentIndex(again);
    if (again < 0) list.setEditText(chosen);
}

void PortDriver::setRemotePorts(const std::vector<std::string>& names) {
    m_remotePorts.clear();
    for (const std::string& name : names) {
        if (platform::parseRemotePortName(name) &&
            std::find(m_remotePorts.begin(), m_remotePorts.end(), name) == m_remotePorts.end())
            m_remotePorts.push_back(name);
        if (m_remotePorts.size() == kMaxRemotePorts) break;
    }
    showRemotePorts();
}

void PortDriver::rememberRemotePort(const std::string& name) {
    if (!platform::parseRemotePortName(name)) return;
    std::vector<std::string> names{name};
    for (const std::string& other : m_remotePorts)
        if (other != name) names.push_back(other);
    setRemotePorts(names);
}

bool PortDriver::remotePortInField() const {
    return platform::parseRemotePortName(m_controls.comPort.currentText().trimmed().toStdString()).has_value();
}

void PortDriver::takeTypedRemotePort() {
    QComboBox& list = m_controls.comPort;
    if (selectedIndex(list) >= 0) return;
    const std::string typed = list.currentText().trimmed().toStdString();
    if (!platform::parseRemotePortName(typed)) return;
    if (list.findText(QString::fromStdString(typed), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        // A name typed is one used now: the most recent of them, first among them.
        list.insertItem(firstRemoteItem(), QString::fromStdString(typed));
    }
    list.setCurrentIndex(list.findText(QString::fromStdString(typed), Qt::MatchExactly | Qt::MatchCaseSensitive));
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
    takeTypedRemotePort();
    const int portIndex = selectedIndex(m_controls.comPort);
    const int bitsIndex = selectedIndex(m_controls.comBits);
    const LineChoice choice{
        .portName = portIndex >= 0 ? m_controls.comPort.itemText(portIndex).toStdString() : std::string(),
        // The speed alone may also be typed: a number that is not among the items.
        .baudText = m_controls.baudRate.currentText().toStdString(),
        .byteSize = bitsIndex >= 0 ? m_controls.comBits.itemText(bitsIndex).toUInt() : 0u,
        .stopIndex = selectedIndex(m_controls.comStopBits),
        .parity = m_extras.parity,
        .flow = m_extras.flow,
        .dtr = m_extras.dtr,
        .rts = m_extras.rts};
    if (choice.portName.empty()) m_dialogs.message(&m_owner, QStringLiteral("Выбери порт!"));
    const bool started = m_link.open(choice);
    if (started && !m_link.opening()) rememberRemotePort(choice.portName);
    return started;
}

bool PortDriver::continueOpen() {
    if (!m_link.continueOpen()) return false;
    if (m_link.isOpen()) rememberRemotePort(m_link.name());
    return true;
}

}  // namespace serial
