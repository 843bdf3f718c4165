#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial_port.h"

namespace platform {

// A serial device driven through POSIX termios: a UART, a USB adapter or the slave side of
// a pseudo-terminal that a port emulator publishes.
class TermiosSerialPort final : public SerialPort {
public:
    TermiosSerialPort() = default;
    ~TermiosSerialPort() override;
    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

    bool open(const std::string& name) override;
    bool configure(const LineSettings& settings) override;
    void purge() override;
    std::uint32_t queuedBytes() override;
    std::size_t read(std::uint8_t* buffer, std::size_t count) override;
    std::optional<std::size_t> write(const std::uint8_t* data, std::size_t count) override;
    void close() override;
    bool isOpen() const override { return m_fd >= 0; }
    int readyHandle() const override { return m_fd; }

    // The open descriptor, or -1, so that the line can be read back from outside.
    int fd() const { return m_fd; }

    // Rewrites the attributes for the given settings, leaving the fields the terminal does
    // not manage as the driver had them. False, with the attributes untouched, for settings
    // the line cannot take.
    static bool toTermios(const LineSettings& settings, termios& attributes);

private:
    int m_fd = -1;
};

}  // namespace platform
