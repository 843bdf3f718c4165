#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "ui/window/dialogs.h"
#include "ui/window/timer.h"

namespace serial {

class PortDriver;

// The user's side of the port: Connect/Disconnect, ReScan, and the once-a-second watchdog
// that notices a vanished port and, with AutoConnect, opens it again when it is back, also
// when an adapter plugged in again comes back under another name.
class ConnectionControl {
public:
    struct Controls {
        QPushButton& connect;
        QPushButton& rescan;
        QCheckBox& autoConnect;
        QCheckBox& sendOnConnect;
        QComboBox& comPort;
        QComboBox& baudRate;
        QComboBox& comBits;
        QComboBox& comStopBits;
    };
    ConnectionControl(const Controls& controls, PortDriver& port, ui::Dialogs& dialogs, QWidget& owner,
                      ui::TimerDrive timers);
    ~ConnectionControl();

    void BTConnectClick();
    // Enter in the port list's field.
    void portListEnter();
    void BTRescanClick();
    void CheckConnectTimer();
    // An open of a network port under way has ended, well or not.
    void openEnded();
    // Ends the pause after an automatic reconnection: the device gets time to wake up.
    void ReconnectDelayTimer();

    bool connectionWished() const;
    // The network port that the user holds (connected, opening or lost), by its whole name;
    // empty while idle and for a local port.
    std::string heldRemotePort() const;
    ui::Timer& reconnectDelay() const { return *m_reconnectDelay; }

    // Sends what is to be sent when a connection is made.
    std::function<void()> CheckSendDataAftConnect;
    // The user has taken a port or let it go: the window shows heldRemotePort().
    std::function<void()> heldPortChanged;
    // The line's settings are open to change (idle) or held (connected or connecting).
    std::function<void(bool enabled)> settingsEnabled;
    // The user's Connect has opened the port: what the user should know of it is told now.
    std::function<void()> connectedByUser;

    static constexpr int kReconnectDelayMs = 2000;

private:
    void setSettingsEnabled(bool enabled);
    void sendOnConnect();
    void showIdle();
    void showConnected();
    void showHeldPort();
    void userConnected();
    void showOpenFailure();
    void reconnected();

    // Who started the open under way: the user's Connect, or the watchdog's reconnection.
    enum class OpenBy { Nobody, User, Watchdog };
    OpenBy m_openBy = OpenBy::Nobody;

    Controls m_controls;
    PortDriver& m_port;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    std::unique_ptr<ui::Timer> m_reconnectDelay;
    QString m_portHint;
};

}  // namespace serial
