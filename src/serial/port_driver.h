#pragma once

#include <QComboBox>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "ui/dialogs.h"

namespace serial {

// The one serial port of the terminal: the port list, opening with the line settings of the
// top bar, closing, and the raw primitives the rest of the link uses.
class PortDriver {
public:
    struct Controls {
        QComboBox& comPort;
        QComboBox& baudRate;
        QComboBox& comBits;
        QComboBox& comStopBits;
    };
    PortDriver(platform::SerialPort& port, platform::PortList& ports, ui::Dialogs& dialogs, QWidget& owner,
               const Controls& controls);

    // Refills the port list. A silent scan (at start-up) shows no messages.
    void ScanComPorts(bool silent);

    bool OpenComPort();
    void CloseComPort();
    void PurgePort();
    bool ProbePort();

    // Primitives for the send and receive paths; callers test PortOpen() first.

    // Starts handing bytes to the port. What the driver does not take at once goes on
    // with continueWriting(), so that a slow line or a device that does not read never
    // holds the window.
    void write(const std::string& bytes, std::int64_t nowMs);
    // Hands over more of the write under way; gives it up when the device failed or the
    // write's time is up (writeAllowanceMs from its start).
    void continueWriting(std::int64_t nowMs);
    // Gives up the write under way at once.
    void abandonWrite();
    bool writing() const { return m_outgoingDone < m_outgoing.size(); }
    // Told each time the driver takes bytes of the write under way: how many.
    std::function<void(std::size_t taken)> bytesTaken;
    // Told when a write was given up: how many of its bytes never reached the port.
    std::function<void(std::size_t notSent, std::size_t total)> writeAbandoned;

    std::size_t read(std::uint8_t* buffer, std::size_t count);
    // Refreshes RxQueueCount().
    void status();

    // Why the last OpenComPort failed, in UTF-8 lines; empty when it did not, or when no
    // port was chosen.
    const std::string& openFailure() const { return m_openFailure; }
    // Why the last OpenComPort did not open the port at the speed in BaudRate, in UTF-8:
    // what the list holds is no speed (the device was then not touched), or the driver
    // refused it. Empty when the speed was not what failed.
    const std::string& rateProblem() const { return m_rateProblem; }
    // What the user should know about the port the last OpenComPort opened, in UTF-8
    // lines; empty when nothing.
    const std::string& openNotice() const { return m_openNotice; }

    // What identifies the port last opened apart from its name (platform::PortList::identity),
    // as long as PortName() still names it; empty when it has none.
    std::string portIdentity() const { return m_identityName == m_portName ? m_portIdentity : std::string(); }
    // The port last opened, gone under its name, may be back under another (an adapter
    // plugged in again): then the list is scanned again and that name selected. True when
    // it was; otherwise the list stays as it was.
    bool followMovedPort();
    // The name a port known by lostName and identity has now; empty when no one name is
    // sure.
    std::string movedPortName(const std::string& lostName, const std::string& identity) const;

    bool PortOpen() const { return m_portOpen; }
    // What tells that bytes wait on the open port, or -1.
    int readyHandle() const { return m_portOpen ? m_port.readyHandle() : -1; }
    // Told when the port has opened or closed, and when a write is left under way: what
    // the poll has to watch for has changed.
    std::function<void()> stateChanged;
    std::uint32_t RxQueueCount() const { return m_rxQueueCount; }
    const std::string& PortName() const { return m_portName; }
    const platform::LineSettings& lineSettings() const { return m_lineSettings; }

    // The item the user picked from a list, or -1: text typed into the list's edit field
    // that differs from the picked item does not count as a choice.
    static int selectedIndex(const QComboBox& list);

private:
    void fillList(const std::vector<std::string>& names);
    void addPort(const std::string& name);

    platform::SerialPort& m_port;
    platform::PortList& m_ports;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    Controls m_controls;
    bool m_portOpen = false;
    std::string m_portName;
    std::string m_portIdentity;
    std::string m_identityName;  // the name m_portIdentity belongs to
    std::string m_openFailure;
    std::string m_openNotice;
    std::string m_rateProblem;
    platform::LineSettings m_lineSettings{};
    std::uint32_t m_rxQueueCount = 0;
    std::string m_outgoing;
    std::size_t m_outgoingDone = 0;
    std::int64_t m_writeDeadlineMs = 0;
};

}  // namespace serial
