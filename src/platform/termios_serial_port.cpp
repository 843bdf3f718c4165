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

// PARENB, PARODD and CMSPAR for each parity; mark and space are the "stick" parities, the
// bit always one or always zero.
std::optional<tcflag_t> parityFlags(std::uint8_t parity) {
    switch (static_cast<Parity>(parity)) {
        case Parity::None:
            return 0;
        case Parity::Odd:
            return PARENB | PARODD;
        case Parity::Even:
            return PARENB;
        case Parity::Mark:
            return PARENB | CMSPAR | PARODD;
        case Parity::Space:
            return PARENB | CMSPAR;
    }
    return std::nullopt;
}

struct FlowFlags {
    tcflag_t control = 0;
    tcflag_t input = 0;
};

std::optional<FlowFlags> flowFlags(FlowControl flow) {
    switch (flow) {
        case FlowControl::None:
            return FlowFlags{};
        case FlowControl::RtsCts:
            return FlowFlags{CRTSCTS, 0};
        case FlowControl::XonXoff:
            return FlowFlags{0, IXON | IXOFF};
    }
    return std::nullopt;
}

// What a driver says when the device has no modem lines: a pseudo-terminal's ENOTTY, the
// EINVAL of some USB adapters.
bool lacksModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

}  // namespace

TermiosSerialPort::TermiosSerialPort(BusyChecks checks, std::shared_ptr<TermiosCalls> calls)
    : m_calls(calls ? std::move(calls) : std::make_shared<TermiosCalls>()),
      m_procRoot(checks.procRoot),
      m_lock(std::move(checks.lockDirs), std::move(checks.procRoot)) {}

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
    // configure() then raises those the settings want high.
    int lines = TIOCM_DTR | TIOCM_RTS;
    m_calls->modemBits(fd, TIOCMBIC, lines);
    m_fd = fd;
    m_openError = OpenError{};
    m_notKept.reset();
    m_dtrAsked.reset();
    m_rtsAsked.reset();
    return true;
}

bool TermiosSerialPort::toTermios(const LineSettings& settings, termios& attributes) {
    const std::optional<tcflag_t> size = sizeFlag(settings.byteSize);
    const std::optional<tcflag_t> parity = parityFlags(settings.parity);
    const std::optional<FlowFlags> flow = flowFlags(settings.flow);
    // Rate 0 would hang the line up.
    if (settings.baudRate == 0 || !size || !parity || !flow || settings.stopBits > 2) return false;

    termios t = attributes;
    cfmakeraw(&t);
    // Without INPCK a byte that came with a parity error is passed on as it came, not as a
    // NUL: the terminal shows what the line carried.
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_iflag |= flow->input;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= *size | *parity | flow->control | CLOCAL | CREAD;
    // POSIX offers one or two stop bits only. With CSTOPB a UART sends one and a half at
    // five data bits and two at any other size, the nearest a "one and a half" can get.
    if (settings.stopBits != 0) t.c_cflag |= CSTOPB;
    // An earlier user of the line may have made other bytes the flow-control ones.
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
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
    if (m_calls->getAttributes(m_fd, attributes) != 0) return false;
    if (!toTermios(settings, attributes)) return false;
    const termios wanted = attributes;
    if (const int refused = m_calls->setAttributes(m_fd, attributes); refused != 0) {
        // The C library reads the line back and says EINVAL when the driver made another
        // data size or parity bit of it, though the driver took the rest: a pseudo-terminal
        // keeps 8 bits and no parity, some adapters have no 5 bits. Asked again for what it
        // keeps of those two, it takes the request, and the read-back below names them. A
        // request the driver itself refuses is refused again.
        termios left{};
        if (refused != EINVAL || m_calls->getAttributes(m_fd, left) != 0) return false;
        const tcflag_t keptByDriver = CSIZE | PARENB;
        attributes.c_cflag = (attributes.c_cflag & ~keptByDriver) | (left.c_cflag & keptByDriver);
        if (m_calls->setAttributes(m_fd, attributes) != 0) return false;
    }
    if (!speedFor(settings.baudRate)) {
        const int refused = m_calls->setLineRate(m_fd, settings.baudRate);
        if (refused == EIO) return false;  // hung up: no word on the rate
        if (refused != 0) return refuseRate(settings.baudRate);
    }
    // tcsetattr() succeeds when the driver took any part of the request, and a driver drops
    // what its line cannot do without a word: only the line read back tells.
    termios line{};
    if (m_calls->getAttributes(m_fd, line) != 0) return false;
    noteKept(settings, wanted, line);
    applyLines(settings);
    // A driver that cannot make a rate may keep the old one, or fall back to another,
    // without a word; what it reports now is what the line runs at.
    const std::optional<std::uint32_t> actual = m_calls->lineRate(m_fd);
    if (!actual) return false;
    if (!rateHeld(settings.baudRate, *actual)) return refuseRate(settings.baudRate);
    return true;
}

void TermiosSerialPort::noteKept(const LineSettings& settings, const termios& wanted, const termios& line) {
    const auto same = [&wanted, &line](tcflag_t termios::*field, tcflag_t bits) {
        return (wanted.*field & bits) == (line.*field & bits);
    };
    // Without PARENB the other two parity bits mean nothing.
    const bool parityKept = same(&termios::c_cflag, PARENB) &&
                            ((wanted.c_cflag & PARENB) == 0 || same(&termios::c_cflag, PARODD | CMSPAR));
    m_notKept.note(LineControl::Parity, parityKept, settings.parity);
    m_notKept.note(LineControl::ByteSize, same(&termios::c_cflag, CSIZE), settings.byteSize);
    m_notKept.note(LineControl::StopBits, same(&termios::c_cflag, CSTOPB), settings.stopBits);
    m_notKept.note(LineControl::FlowControl,
                   same(&termios::c_cflag, CRTSCTS) && same(&termios::c_iflag, IXON | IXOFF),
                   static_cast<int>(settings.flow));
}

void TermiosSerialPort::applyLines(const LineSettings& settings) {
    int raise = 0;
    int drop = 0;
    const auto want = [&raise, &drop](int line, bool high, std::optional<bool>& asked) {
        if (asked == high) return;
        asked = high;
        (high ? raise : drop) |= line;
    };
    want(TIOCM_DTR, settings.dtr, m_dtrAsked);
    want(TIOCM_RTS, settings.rts, m_rtsAsked);
    // The probe's liveness is the attributes' business: a failure here is not the device's end.
    if (raise != 0) changeLines(TIOCMBIS, raise);
    if (drop != 0) changeLines(TIOCMBIC, drop);
}

bool TermiosSerialPort::changeLines(unsigned long request, int lines) {
    int bits = lines;
    const int error = m_calls->modemBits(m_fd, request, bits);
    if (error == 0) return true;
    if (!lacksModemLines(error)) return false;
    const int high = request == TIOCMBIS ? 1 : 0;
    if ((lines & TIOCM_DTR) != 0) m_notKept.note(LineControl::Dtr, false, high);
    if ((lines & TIOCM_RTS) != 0) m_notKept.note(LineControl::Rts, false, high);
    return true;
}

bool TermiosSerialPort::setDtr(bool high) {
    return m_fd >= 0 && changeLines(high ? TIOCMBIS : TIOCMBIC, TIOCM_DTR);
}

bool TermiosSerialPort::setRts(bool high) {
    return m_fd >= 0 && changeLines(high ? TIOCMBIS : TIOCMBIC, TIOCM_RTS);
}

bool TermiosSerialPort::setBreak(bool on) {
    if (m_fd < 0) return false;
    const int error = m_calls->breakControl(m_fd, on ? TIOCSBRK : TIOCCBRK);
    if (error != 0 && !lacksModemLines(error)) return false;
    // A pseudo-terminal takes a break without a word and sends nothing.
    if (error != 0 || m_calls->isPseudoTerminal(m_fd)) m_notKept.note(LineControl::Break, false);
    return true;
}

ModemLines TermiosSerialPort::modemLines() {
    if (m_fd < 0) return {};
    int bits = 0;
    const int error = m_calls->modemBits(m_fd, TIOCMGET, bits);
    if (error != 0) {
        if (lacksModemLines(error)) m_notKept.note(LineControl::ModemLines, false);
        return {};
    }
    return ModemLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CAR) != 0,
                      (bits & TIOCM_RNG) != 0};
}

bool TermiosSerialPort::refuseRate(std::uint32_t asked) {
    m_rateRefusal = RateRefusal{asked, m_calls->lineRate(m_fd).value_or(0)};
    return false;
}

void TermiosSerialPort::purge() {
    if (m_fd >= 0) ::tcflush(m_fd, TCIOFLUSH);
}

void TermiosSerialPort::purgeOutput() {
    if (m_fd >= 0) ::tcflush(m_fd, TCOFLUSH);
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
