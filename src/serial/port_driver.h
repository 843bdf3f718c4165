#pragma once

#include <QComboBox>
#include <cstdint>
#include <string>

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
    void write(const std::string& bytes);
    std::size_t read(std::uint8_t* buffer, std::size_t count);
    // Refreshes RxQueueCount().
    void status();

    // Why the last OpenComPort failed, in UTF-8 lines; empty when it did not, or when no
    // port was chosen.
    const std::string& openFailure() const { return m_openFailure; }

    bool PortOpen() const { return m_portOpen; }
    std::uint32_t RxQueueCount() const { return m_rxQueueCount; }
    const std::string& PortName() const { return m_portName; }
    const platform::LineSettings& lineSettings() const { return m_lineSettings; }

    // The item the user picked from a list, or -1: text typed into the list's edit field
    // that differs from the picked item does not count as a choice.
    static int selectedIndex(const QComboBox& list);

private:
    platform::SerialPort& m_port;
    platform::PortList& m_ports;
    ui::Dialogs& m_dialogs;
    QWidget& m_owner;
    Controls m_controls;
    bool m_portOpen = false;
    std::string m_portName;
    std::string m_openFailure;
    platform::LineSettings m_lineSettings{};
    std::uint32_t m_rxQueueCount = 0;
};

}  // namespace serial
