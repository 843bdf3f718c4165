#pragma once

#include <QComboBox>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serial/link_port.h"
#include "platform/serial_port.h"
#include "ui/window/dialogs.h"

namespace serial {

// The one serial port of the terminal as the window offers it: the port list, and opening
// with the line settings of the top bar. The port itself is the link engine's LinkPort.
class PortDriver {
public:
    struct Controls {
        QComboBox& comPort;
        QComboBox& baudRate;
        QComboBox& comBits;
        QComboBox& comStopBits;
    };
    PortDriver(LinkPort& link, ui::Dialogs& dialogs, QWidget& owner, const Controls& controls);

    // The network ports remembered.
    static constexpr std::size_t kMaxRemotePorts = 8;

    LinkPort& link() { return m_link; }
    const LinkPort& link() const { return m_link; }

    // Refills the port list: the local ports, then the network ports used before. A silent
    // scan (at start-up) shows no messages.
    void ScanComPorts(bool silent);

    // The line panel's choices, which the top bar's lists do not hold: every open takes the
    // last ones given, the watchdog's reconnection too.
    struct LineExtras {
        platform::Parity parity = platform::Parity::None;
        platform::FlowControl flow = platform::FlowControl::None;
        bool dtr = false;
        bool rts = false;
    };
    void setLineExtras(const LineExtras& extras) { m_extras = extras; }

    // Opens the port picked from the list; a network port's name typed into the list's
    // field is taken too, and joins the list. A network port is not open yet when this
    // returns true: see opening().
    bool OpenComPort();
    bool opening() const { return m_link.opening(); }
    // Carries an open under way on: true once it has ended (PortOpen() tells how).
    bool continueOpen();
    void CloseComPort() { m_link.close(); }
    void PurgePort() { m_link.purge(); }
    bool ProbePort() { return m_link.probe(); }

    // Primitives for the send and receive paths; callers test PortOpen() first.
    void write(const std::string& bytes, std::int64_t nowMs) { m_link.write(bytes, nowMs); }
    void continueWriting(std::int64_t nowMs) { m_link.continueWriting(nowMs); }
    void abandonWrite() { m_link.abandonWrite(); }
    bool writing() const { return m_link.writing(); }
    std::size_t read(std::uint8_t* buffer, std::size_t count) { return m_link.read(buffer, count); }
    // Refreshes RxQueueCount().
    void status() { m_link.status(); }

    // Why the last OpenComPort failed, what was wrong with the speed, what the user should
    // know about the port it opened: see LinkPort.
    const std::string& openFailure() const { return m_link.openFailure(); }
    const std::string& rateProblem() const { return m_link.rateProblem(); }
    const std::string& remoteProblem() const { return m_link.remoteProblem(); }
    const std::string& openNotice() const { return m_link.openNotice(); }

    std::string portIdentity() const { return m_link.identity(); }
    // The port last opened, gone under its name, may be back under another (an adapter
    // plugged in again): then the list is scanned again and that name selected. True when
    // it was; otherwise the list stays as it was.
    bool followMovedPort();
    std::string movedPortName(const std::string& lostName, const std::string& identity) const {
        return m_link.movedPortName(lostName, identity);
    }

    bool PortOpen() const { return m_link.isOpen(); }
    int readyHandle() const { return m_link.readyHandle(); }
    std::uint32_t RxQueueCount() const { return m_link.rxQueueCount(); }
    const std::string& PortName() const { return m_link.name(); }
    const platform::LineSettings& lineSettings() const { return m_link.lineSettings(); }

    // The port list's field names a network port, typed there or chosen among the items.
    bool remotePortInField() const;

    // The network ports used before, most recent first: offered after the local ones.
    const std::vector<std::string>& remotePorts() const { return m_remotePorts; }
    // Puts the network ports remembered from a run before into the list.
    void setRemotePorts(const std::vector<std::string>& names);

    // The item the user picked from a list, or -1: text typed into the list's edit field
    // that differs from the picked item does not count as a choice.
    static int selectedIndex(const QComboBox& list);

private:
    void fillList(const std::vector<std::string>& names);
    void addPort(const std::string& name);
    // Where the list's network ports start.
    int firstRemoteItem() const;
    void showRemotePorts();
    // A network port's name typed into the list's field joins the list, chosen.
    void takeTypedRemotePort();
    // A network port that opened becomes the most recent one.
    void rememberRemotePort(const std::string& name);

    LinkPort& m_link;
    platform::PortList& m_ports;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    Controls m_controls;
    std::vector<std::string> m_remotePorts;
    LineExtras m_extras;
};

}  // namespace serial
