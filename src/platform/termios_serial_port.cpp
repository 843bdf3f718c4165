#include "termios_serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/line_speed.h"
#include "platform/port_holders.h"

namespace platform {

namespace {

// The rates that have a speed constant; any other goes through the driver's own clock.
// B134 is left out: it means 134.5.
std::optional<speed_t> speedFor(std::uint32_t baudRate) {
    static constexpr std::pair<std::uint32_t, speed_t> kSpeeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {150, B150},
        {200, B200},         {300, B300},         {600, B600},         {1200, B1200},
        {1800, B1800},       {2400, B2400},       {4800, B4800},       {9600, B9600},
        {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
#ifdef B230400
        {230400, B230400},
#endif
#ifdef B460800
        {460800, B460800},
#endif
#ifdef B500000
        {500000, B500000},   {576000, B576000},
#endif
#ifdef B921600
        {921600, B921600},
#endif
#ifdef B1000000
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
        {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
    };
    for (const auto& [rate, speed] : kSpeeds) {
        if (rate == baudRate) return speed;
    }
    return std::nullopt;
}

std::optional<tcflag_t> sizeFlag(std::uint8_t byteSize) {
    switch (byteSize) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            return std::nullopt;
    }
}

// As ls -l shows them: the name, or the number where the system has none.
std::string groupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::to_string(gid);
    return found->gr_name;
}

std::string userName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::to_string(uid);
    return found->pw_name;
}

// The slave side of a Unix 98 pseudo-terminal: the kernel gives it majors 136 to 143.
bool isPseudoTerminal(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

}  // namespace

TermiosSerialPort::TermiosSerialPort(BusyChecks checks)
    : m_procRoot(checks.procRoot), m_lock(std::move(checks.lockDirs), std::move(checks.procRoot)) {}

TermiosSerialPort::~TermiosSerialPort() {
    close();
}

bool TermiosSerialPort::refuse(int error) {
    m_lock.release();
    m_openError.systemError = error;
    m_openError.systemText = std::strerror(error);
    return false;
}

bool TermiosSerialPort::open(const std::string& name) {
    close();
    m_openError = OpenError{};
    m_openError.device = name;

    // Who else uses the device is asked before it is opened: opening a serial line raises
    // its modem lines, which some boards take for a reset.
    struct stat device {};
    if (::stat(name.c_str(), &device) != 0) return refuse(errno);
    if (S_ISCHR(device.st_mode)) {
        const dev_t number = device.st_rdev;
        std::vector<PortHolder> holders = otherHolders(scanProcesses(m_procRoot, number), ::getpid(),
                                                       ptySlaveIndex(major(number), minor(number)));
        if (!holders.empty()) {
            m_openError.holders = std::move(holders);
            return refuse(EBUSY);
        }
    }
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(name, ec);
    if (auto refusal = m_lock.acquire(lockFileNames(name, ec ? name : real.string()))) {
        m_openError.lockFile = refusal->file;
        m_openError.holders = {refusal->holder};
        return refuse(EBUSY);
    }

    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES) {
            m_openError.deviceGroup = groupName(device.st_gid);
            m_openError.deviceOwner = userName(device.st_uid);
            m_openError.deviceMode = device.st_mode;
        }
        return refuse(error);
    }
    // The lock is what other terminal programs look for, and it holds against privileged
    // ones too; TIOCEXCL also keeps out programs that never look, though not root.
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked < 0 && errno == EINTR);
    if (locked < 0) {
        ::close(fd);
        return refuse(EBUSY);
    }
    ::ioctl(fd, TIOCEXCL);  // refused by some drivers; the lock still stands
    // The kernel raises DTR and RTS when it opens a serial line. Boards that reset on DTR
    // see a pulse all the same, but drop the lines at once to keep it as short as can be.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
    m_fd = fd;
    m_openError = OpenError{};
    return true;
}

bool TermiosSerialPort::toTermios(const LineSettings& settings, termios& attributes) {
    const std::optional<tcflag_t> size = sizeFlag(settings.byteSize);
    // Rate 0 would hang the line up.
    if (settings.baudRate == 0 || !size || settings.parity != 0 || settings.stopBits > 2) return false;

    termios t = attributes;
    cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= *size | CLOCAL | CREAD;
    // POSIX offers one or two stop bits only. With CSTOPB a UART sends one and a half at
    // five data bits and two at any other size, the nearest a "one and a half" can get.
    if (settings.stopBits != 0) t.c_cflag |= CSTOPB;
    // Reads come from a timer tick and must return at once with whatever is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (const std::optional<speed_t> speed = speedFor(settings.baudRate)) {
        if (cfsetispeed(&t, *speed) != 0 || cfsetospeed(&t, *speed) != 0) return false;
    }
    attributes = t;
    return true;
}

bool TermiosSerialPort::configure(const LineSettings& settings) {
    m_rateRefusal.reset();
    if (m_fd < 0) return false;
    // A device that has gone (adapter unplugged, pseudo-terminal whose master closed) is
    // hung up, and the kernel then fails every tty request on it with EIO: that makes
    // these calls the liveness probe.
    termios attributes{};
    if (::tcgetattr(m_fd, &attributes) != 0) return false;
    if (!toTermios(settings, attributes)) return false;
    if (::tcsetattr(m_fd, TCSANOW, &attributes) != 0) {
        // A pseudo-terminal has no line, so its data bits mean nothing; yet newer kernels
        // refuse any size but eight on one, which would keep a port emulator from opening
        // at, say, 7 data bits. It gets eight; a real port keeps the refusal.
        if (errno != EINVAL || !isPseudoTerminal(m_fd)) return false;
        attributes.c_cflag = (attributes.c_cflag & ~CSIZE) | CS8;
        if (::tcsetattr(m_fd, TCSANOW, &attributes) != 0) return false;
    }
    if (!speedFor(settings.baudRate)) {
        const int refused = setLineRate(m_fd, settings.baudRate);
        if (refused == EIO) return false;  // hung up: no word on the rate
        if (refused != 0) return refuseRate(settings.baudRate);
    }
    // A pseudo-terminal has no modem lines and refuses this; that says nothing about the
    // device's health.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_fd, TIOCMBIC, &lines);
    // A driver that cannot make a rate may keep the old one, or fall back to another,
    // without a word; what it reports now is what the line runs at.
    const std::optional<std::uint32_t> actual = lineRate(m_fd);
    if (!actual) return false;
    if (!rateHeld(settings.baudRate, *actual)) return refuseRate(settings.baudRate);
    return true;
}

bool TermiosSerialPort::refuseRate(std::uint32_t asked) {
    m_rateRefusal = RateRefusal{asked, lineRate(m_fd).value_or(0)};
    return false;
}

void TermiosSerialPort::purge() {
    if (m_fd >= 0) ::tcflush(m_fd, TCIOFLUSH);
}

std::uint32_t TermiosSerialPort::queuedBytes() {
    int waiting = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
    return static_cast<std::uint32_t>(waiting);
}

std::size_t TermiosSerialPort::read(std::uint8_t* buffer, std::size_t count) {
    if (m_fd < 0 || count == 0) return 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;
    }
}

std::optional<std::size_t> TermiosSerialPort::write(const std::uint8_t* data, std::size_t count) {
    if (m_fd < 0) return std::nullopt;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(m_fd, data + done, count - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            // What went before the failure was taken; the next call reports the failure.
            if (done > 0) break;
            return std::nullopt;
        }
    }
    return done;
}

void TermiosSerialPort::close() {
    if (m_fd < 0) return;
    // The exclusive flag belongs to the tty, not to this descriptor: while a port emulator
    // keeps the slave open, a flag left behind would refuse our own next open.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_lock.release();
}

}  // namespace platform
