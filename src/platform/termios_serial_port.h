#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/not_kept.h"
#include "platform/serial_port.h"
#include "platform/termios_calls.h"
#include "platform/uucp_lock.h"

namespace platform {

// Where an open looks for other programs that use a device: their open descriptors, and
// the lock files of serial terminals (ours go into the first lock directory there is).
struct BusyChecks {
    std::string procRoot = "/proc";
    std::vector<std::string> lockDirs = lockFolders();
};

// A serial device driven through POSIX termios: a UART, a USB adapter or the slave side of
// a pseudo-terminal that a port emulator publishes.
//
// A device that another process has open, or that a live lock file names, counts as busy
// and does not open; the one exception is the program that holds the master side of the
// pseudo-terminal being opened, which is the port emulator itself.
//
// What configure() asked is read back from the driver, which may drop what the line cannot
// do without a word (a pseudo-terminal keeps no parity and always 8 data bits); that is told
// in takeNotKept(). DTR and RTS take the settings' states at the first configure() after the
// open, and later only where the settings change them, so that the probe neither pulses them
// nor undoes setDtr() and setRts().
class TermiosSerialPort final : public SerialPort {
public:
    // `calls` makes the requests of the open line; the system's when none is given.
    explicit TermiosSerialPort(BusyChecks checks = {}, std::shared_ptr<TermiosCalls> calls = {});
    ~TermiosSerialPort() override;
    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

    bool open(const std::string& name) override;
    OpenError lastOpenError() const override { return m_openError; }
    std::vector<ForeignLock> foreignLocks() const override { return m_lock.foreignLocks(); }
    bool configure(const LineSettings& settings) override;
    std::optional<RateRefusal> rateRefusal() const override { return m_rateRefusal; }
    std::vector<LineControl> takeNotKept() override { return m_notKept.take(); }
    bool setDtr(bool high) override;
    bool setRts(bool high) override;
    bool setBreak(bool on) override;
    ModemLines modemLines() override;
    void purge() override;
    void purgeOutput() override;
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
    // the line cannot take. A rate that has no speed constant leaves the speed as it was:
    // configure() sets it afterwards, through the driver's own clock.
    static bool toTermios(const LineSettings& settings, termios& attributes);

private:
    // Records why the open failed and lets go of what it had taken.
    bool refuse(int error);
    // Records that the driver would not run the line at the rate asked.
    bool refuseRate(std::uint32_t asked);
    // Notes which of the settings the line, read back, has otherwise than `wanted` gave them.
    void noteKept(const LineSettings& settings, const termios& wanted, const termios& line);
    // DTR and RTS as the settings have them, where they changed since the last configure.
    void applyLines(const LineSettings& settings);
    // Raises (TIOCMBIS) or drops (TIOCMBIC) the lines named. A device without them takes it:
    // they are noted as not kept. False when the device failed.
    bool changeLines(unsigned long request, int lines);

    std::shared_ptr<TermiosCalls> m_calls;
    std::string m_procRoot;
    UucpLock m_lock;
    OpenError m_openError;
    std::optional<RateRefusal> m_rateRefusal;
    NotKept m_notKept;
    // DTR and RTS as the last configure() since the open asked them.
    std::optional<bool> m_dtrAsked;
    std::optional<bool> m_rtsAsked;
    int m_fd = -1;
};

}  // namespace platform
