#include "connection_control.h"

#include <QLineEdit>

#include "platform/remote_port_name.h"
#include "port_driver.h"
#include "ui/window/widgets.h"

namespace serial {

namespace c = ui::colors;

ConnectionControl::ConnectionControl(const Controls& controls, PortDriver& port, ui::Dialogs& dialogs, QWidget& owner,
                                     ui::TimerDrive timers)
    : m_controls(controls),
      m_port(port),
      m_dialogs(dialogs),
      m_owner(owner),
      m_reconnectDelay(std::make_unique<ui::Timer>(&owner, QStringLiteral("ReconnectDelay"), kReconnectDelayMs,
                                                   false, timers, [this] { ReconnectDelayTimer(); })),
      m_portHint(controls.comPort.toolTip()) {
    ui::setTag(m_controls.connect, 0);
    // The list is disabled while a connection is held, and its colour tells the state then;
    // the port's name on lime or yellow stays in the window's text colour, for a disabled
    // grey is hard to read there.
    QPalette palette = m_controls.comPort.palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    m_controls.comPort.setPalette(palette);
    // A key pressed in the port list reaches the list itself, which holds the focus for its
    // field and passes the key on; the field tells of Enter.
    QObject::connect(m_controls.comPort.lineEdit(), &QLineEdit::returnPressed, &m_controls.comPort,
                     [this] { portListEnter(); });
}

ConnectionControl::~ConnectionControl() = default;

bool ConnectionControl::connectionWished() const { return ui::tag(m_controls.connect) == 1; }

std::string ConnectionControl::heldRemotePort() const {
    if (!connectionWished() || !platform::parseRemotePortName(m_port.PortName())) return {};
    return m_port.PortName();
}

void ConnectionControl::setSettingsEnabled(bool enabled) {
    for (QWidget* w : {static_cast<QWidget*>(&m_controls.comPort), static_cast<QWidget*>(&m_controls.baudRate),
                       static_cast<QWidget*>(&m_controls.rescan), static_cast<QWidget*>(&m_controls.comBits),
                       static_cast<QWidget*>(&m_controls.comStopBits)})
        w->setEnabled(enabled);
    if (settingsEnabled) settingsEnabled(enabled);
}

void ConnectionControl::BTConnectClick() {
    const bool hadFocus = m_controls.connect.hasFocus();
    m_controls.connect.setEnabled(false);
    if (ui::tag(m_controls.connect) != 0) {
        // Also ends an open still under way.
        m_reconnectDelay->setEnabled(false);
        m_openBy = OpenBy::Nobody;
        m_port.CloseComPort();
        showIdle();
    } else if (m_port.OpenComPort()) {
        showConnected();
        if (m_port.opening()) {
            // The window stays live while a network port opens; Disconnect cancels it.
            m_openBy = OpenBy::User;
        } else {
            ui::setBackground(m_controls.comPort, c::clLime);
            userConnected();
        }
    } else {
        showOpenFailure();
    }
    m_controls.connect.setEnabled(true);
    // Disabling the button moved the focus on; it is disabled only while this runs, so the
    // next key belongs to it again.
    if (hadFocus) m_controls.connect.setFocus(Qt::OtherFocusReason);
}

// A network port's name in the list's field, typed or chosen, opens on Enter as on Connect;
// the designed list has no Enter of its own, so a local port's name does nothing.
void ConnectionControl::portListEnter() {
    if (connectionWished() || !m_port.remotePortInField()) return;
    BTConnectClick();
    // Disabled now, the list passed the focus on to AutoConnect, where the next Space would
    // change a setting; the button that gives the attempt up is where it belongs.
    if (!m_controls.comPort.isEnabled()) m_controls.connect.setFocus(Qt::OtherFocusReason);
}

void ConnectionControl::showIdle() {
    setSettingsEnabled(true);
    m_controls.connect.setText(QStringLiteral("Connect"));
    ui::setTag(m_controls.connect, 0);
    ui::setBackground(m_controls.comPort, c::clWindow);
    showHeldPort();
}

void ConnectionControl::showConnected() {
    setSettingsEnabled(false);
    m_controls.connect.setText(QStringLiteral("Disconnect"));
    ui::setTag(m_controls.connect, 1);
    showHeldPort();
}

// The list, 61 pixels wide, shows a few characters of a network port's name: two servers
// on one TCP port look alike there. The list shows the whole name when pointed at, and the
// window tells it at a glance; a local port's short name keeps the designed hint.
void ConnectionControl::showHeldPort() {
    const std::string held = heldRemotePort();
    m_controls.comPort.setToolTip(held.empty() ? m_portHint : QString::fromStdString(held));
    if (heldPortChanged) heldPortChanged();
}

void ConnectionControl::userConnected() {
    // Said once, when the user connects; the watchdog's reconnections would repeat it.
    if (!m_port.openNotice().empty()) m_dialogs.message(&m_owner, QString::fromStdString(m_port.openNotice()));
    if (connectedByUser) connectedByUser();
    if (m_controls.sendOnConnect.isChecked()) sendOnConnect();
}

void ConnectionControl::showOpenFailure() {
    if (!m_port.rateProblem().empty()) {
        // The designed line would blame the port for the speed.
        m_dialogs.message(&m_owner, QString::fromStdString(m_port.rateProblem()));
    } else if (!m_port.remoteProblem().empty()) {
        // Nor is a port on the network one of COM1..COM9.
        m_dialogs.message(&m_owner, QString::fromStdString(m_port.remoteProblem()));
    } else if (!m_port.PortName().empty()) {
        QString text =
            QStringLiteral("Что-то не открывается порт. Программа может работать только с COM1..COM9.");
        // The designed line alone leaves the user guessing; the system usually knows why.
        if (!m_port.openFailure().empty()) text += QChar('\n') + QString::fromStdString(m_port.openFailure());
        m_dialogs.message(&m_owner, text);
    }
}

void ConnectionControl::openEnded() {
    const OpenBy by = m_openBy;
    m_openBy = OpenBy::Nobody;
    if (by == OpenBy::User) {
        if (m_port.PortOpen()) {
            ui::setBackground(m_controls.comPort, c::clLime);
            userConnected();
        } else {
            showIdle();
            showOpenFailure();
        }
    } else if (by == OpenBy::Watchdog) {
        if (m_port.PortOpen())
            reconnected();
        else
            ui::setBackground(m_controls.comPort, c::clYellow);
    }
}

void ConnectionControl::reconnected() {
    ui::setBackground(m_controls.comPort, c::clLime);
    // The wait must not freeze the window or stop the receive poll, so it is a timer; it
    // starts again with every reconnection, however recent the last one was.
    m_reconnectDelay->setEnabled(false);
    m_reconnectDelay->setEnabled(true);
}

void ConnectionControl::BTRescanClick() { m_port.ScanComPorts(false); }

void ConnectionControl::CheckConnectTimer() {
    // An open under way ends by itself, well or not, and says so; until then nothing is known.
    if (m_port.opening()) return;
    const bool alive = m_port.ProbePort();
    const bool autoConnect = m_controls.autoConnect.isChecked();
    if (!autoConnect && !alive && m_port.PortOpen()) ui::setBackground(m_controls.comPort, c::clRed);
    if (connectionWished() && !m_port.PortOpen() && !autoConnect) ui::setBackground(m_controls.comPort, c::clRed);
    if (!alive) m_port.CloseComPort();
    if (!autoConnect) return;
    if (!connectionWished()) {
        ui::setBackground(m_controls.comPort, c::clWindow);
    } else if (!alive) {
        m_port.followMovedPort();
        if (!m_port.OpenComPort())
            ui::setBackground(m_controls.comPort, c::clYellow);
        else if (m_port.opening())
            m_openBy = OpenBy::Watchdog;
        else
            reconnected();
    }
}

void ConnectionControl::ReconnectDelayTimer() {
    m_reconnectDelay->setEnabled(false);
    // The connection may have gone again, or been ended by the user, during the wait.
    if (!m_port.PortOpen() || !connectionWished()) return;
    if (m_controls.sendOnConnect.isChecked()) sendOnConnect();
}

void ConnectionControl::sendOnConnect() {
    if (CheckSendDataAftConnect) CheckSendDataAftConnect();
}

}  // namespace serial
