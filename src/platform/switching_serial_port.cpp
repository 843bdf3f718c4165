#include "switching_serial_port.h"

#include "platform/remote_port_name.h"

namespace platform {

SwitchingSerialPort::SwitchingSerialPort(std::unique_ptr<SerialPort> local,
                                         std::unique_ptr<SerialPort> remote)
    : m_local(std::move(local)), m_remote(std::move(remote)), m_current(m_local.get()) {}

SwitchingSerialPort::~SwitchingSerialPort() = default;

bool SwitchingSerialPort::open(const std::string& name) {
    // The port of the other kind may still hold a device or a connection from before.
    m_current->close();
    m_current = parseRemotePortName(name) ? m_remote.get() : m_local.get();
    return m_current->open(name);
}

}  // namespace platform
