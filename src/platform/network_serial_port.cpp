#include "network_serial_port.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "platform/remote_port_name.h"

namespace platform {

namespace {

// One piece taken from the connection at a time; taking in more only while less than
// kRefillBelow waits keeps what is held here bounded.
constexpr std::size_t kReceiveChunk = 16384;
constexpr std::size_t kRefillBelow = 4096;
// What one write escapes and offers to the connection at most.
constexpr std::size_t kWriteChunk = 16384;
// What a purge throws away from the connection at most, so that a server that floods
// cannot keep it going.
constexpr std::size_t kPurgeLimit = 65536;

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

RemoteFailure connectFailure(int error) {
    switch (error) {
        case ECONNREFUSED:
            return RemoteFailure::Refused;
        case ETIMEDOUT:
            return RemoteFailure::NoAnswer;
        default:
            return RemoteFailure::Unreachable;
    }
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

NetworkSerialPort::NetworkSerialPort(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(steadyMilliseconds)) {}

NetworkSerialPort::~NetworkSerialPort() {
    close();
}

bool NetworkSerialPort::opening() const {
    return m_stage == Stage::Resolving || m_stage == Stage::Connecting || m_stage == Stage::Negotiating;
}

bool NetworkSerialPort::open(const std::string& name) {
    close();
    m_openError = OpenError{};
    m_openError.device = name;
    m_lossReason = OpenError{};
    const std::optional<RemotePortName> remote = parseRemotePortName(name);
    if (!remote) return fail(RemoteFailure::None, EINVAL, std::strerror(EINVAL));

    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_dataEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_epoll < 0 || m_dataEvent < 0) return fail(RemoteFailure::None, errno, std::strerror(errno));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_dataEvent;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_dataEvent, &event) != 0)
        return fail(RemoteFailure::None, errno, std::strerror(errno));

    m_deadlineMs = now() + kOpenTimeoutMs;
    m_resolver = std::make_unique<HostResolver>(remote->host, remote->port);
    if (m_resolver->readyHandle() >= 0) {
        event.data.fd = m_resolver->readyHandle();
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_resolver->readyHandle(), &event);
    }
    m_stage = Stage::Resolving;
    // The connection is started here, but nothing goes further before continueOpen(): the
    // caller hands over the line settings first, and the port is open only once the server
    // has acknowledged them. A server that answers at once must not open it without them.
    resolved();
    return isOpen();
}

void NetworkSerialPort::continueOpen() {
    if (opening()) advance();
}

void NetworkSerialPort::advance() {
    if (m_stage == Stage::Resolving && !resolved()) return;
    if (m_stage == Stage::Connecting && !connected()) return;
    if (m_stage == Stage::Negotiating) negotiate();
}

bool NetworkSerialPort::resolved() {
    if (!m_resolver->done()) {
        if (now() > m_deadlineMs) fail(RemoteFailure::NoAnswer, ETIMEDOUT, std::strerror(ETIMEDOUT));
        return false;
    }
    const HostResolver::Result result = m_resolver->result();
    if (m_resolver->readyHandle() >= 0)
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_resolver->readyHandle(), nullptr);
    m_resolver.reset();
    if (result.error != 0) return fail(RemoteFailure::NotResolved, 0, result.errorText);
    m_addresses = result.addresses;
    m_nextAddress = 0;
    m_lastConnectError = ECONNREFUSED;
    m_stage = Stage::Connecting;
    return connectNext();
}

// Tries the addresses of the host in the resolver's order until one takes the connection
// under way.
bool NetworkSerialPort::connectNext() {
    while (m_nextAddress < m_addresses.size()) {
        const SocketAddress& address = m_addresses[m_nextAddress++];
        const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
            m_lastConnectError = errno;
            continue;
        }
        int result = 0;
        do {
            result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length);
        } while (result != 0 && errno == EINTR);
        if (result == 0 || errno == EINPROGRESS) {
            m_socket = fd;
            m_socketEvents = 0;
            watchSocket(EPOLLOUT);
            return true;
        }
        m_lastConnectError = errno;
        ::close(fd);
    }
    return fail(connectFailure(m_lastConnectError), m_lastConnectError, std::strerror(m_lastConnectError));
}

bool NetworkSerialPort::connected() {
    pollfd p{m_socket, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) {
        if (now() > m_deadlineMs) fail(RemoteFailure::NoAnswer, ETIMEDOUT, std::strerror(ETIMEDOUT));
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) {
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_socket, nullptr);
        ::close(m_socket);
        m_socket = -1;
        m_lastConnectError = error;
        connectNext();
        return false;
    }
    // Commands at a terminal are short and wait for an answer: send each at once.
    const int on = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_addresses.clear();
    m_session = ComPortSession{};
    m_session.start();
    if (m_settings) m_session.requestSettings(*m_settings, now());
    m_stage = Stage::Negotiating;
    flushOutput();
    return true;
}

void NetworkSerialPort::negotiate() {
    while (!m_lost && pump()) {
    }
    flushOutput();
    if (m_lost) {
        const OpenError loss = m_lossReason;
        fail(RemoteFailure::ConnectionLost, loss.systemError, loss.systemText);
        return;
    }
    const bool refused = m_session.control() == ComPortSession::Control::Refused ||
                         m_session.settings() == ComPortSession::Settings::Refused;
    if (refused) {
        fail(RemoteFailure::SettingsRefused, 0, {});
        return;
    }
    const bool ready = m_session.control() == ComPortSession::Control::Ready &&
                       (m_settings ? m_session.settings() == ComPortSession::Settings::Acknowledged
                                   : !m_session.answersOutstanding());
    if (ready) {
        m_stage = Stage::Open;
        m_openError = OpenError{};
        updateDataSignal();
        return;
    }
    if (now() > m_deadlineMs) fail(RemoteFailure::NoAnswer, ETIMEDOUT, std::strerror(ETIMEDOUT));
}

bool NetworkSerialPort::fail(RemoteFailure reason, int systemError, std::string systemText) {
    closeHandles();
    m_openError.remote = reason;
    m_openError.systemError = systemError;
    m_openError.systemText = std::move(systemText);
    return false;
}

void NetworkSerialPort::lose(RemoteFailure reason, int systemError) {
    if (m_lost) return;
    m_lost = true;
    m_lossReason = OpenError{};
    m_lossReason.device = m_openError.device;
    m_lossReason.remote = reason;
    m_lossReason.systemError = systemError;
    if (systemError != 0) m_lossReason.systemText = std::strerror(systemError);
    // What was received before stays readable; beyond it the port reads as a device that
    // has gone, readable with nothing to read.
    updateDataSignal();
}

bool NetworkSerialPort::configure(const LineSettings& settings) {
    if (!isOpen()) return false;
    if (!rfc2217::settingsFor(settings)) {
        if (opening()) fail(RemoteFailure::SettingsRefused, 0, {});
        return false;
    }
    if (opening()) {
        m_settings = settings;
        if (m_stage == Stage::Negotiating) {
            m_session.requestSettings(settings, now());
            flushOutput();
        }
        return true;
    }
    if (m_lost) return false;
    // The answers to the last request come in among the data. While the caller has not
    // read enough to let them through, the data that keeps coming shows the server is there.
    while (!m_lost && pump()) {
    }
    if (available() >= kRefillBelow) m_session.restartAnswerWait(now());
    if (m_lost) return false;
    if (m_session.settings() == ComPortSession::Settings::Refused) {
        lose(RemoteFailure::SettingsRefused, 0);
        return false;
    }
    if (m_session.answerOverdue(now())) {
        lose(RemoteFailure::NoAnswer, ETIMEDOUT);
        return false;
    }
    // Asked again, like a local line, once the last request has been answered; the answers
    // are what tells that the server is still there.
    if (!m_session.answersOutstanding() || !m_settings || settings != *m_settings) {
        m_settings = settings;
        m_session.requestSettings(settings, now());
        flushOutput();
    }
    return !m_lost;
}

bool NetworkSerialPort::sendRequest(bool asked) {
    if (!asked) return false;
    flushOutput();
    return !m_lost;
}

bool NetworkSerialPort::setDtr(bool high) {
    return m_stage == Stage::Open && !m_lost && sendRequest(m_session.requestDtr(high, now()));
}

bool NetworkSerialPort::setRts(bool high) {
    return m_stage == Stage::Open && !m_lost && sendRequest(m_session.requestRts(high, now()));
}

bool NetworkSerialPort::setBreak(bool on) {
    return m_stage == Stage::Open && !m_lost && sendRequest(m_session.requestBreak(on, now()));
}

ModemLines NetworkSerialPort::modemLines() {
    return m_stage == Stage::Open ? m_session.modemLines() : ModemLines{};
}

void NetworkSerialPort::purge() {
    if (m_stage != Stage::Open || m_lost) return;
    m_input.clear();
    m_inputStart = 0;
    // What the server sent before is in the kernel's queue already; it goes too, while the
    // protocol's messages in it still count.
    std::size_t discarded = 0;
    while (discarded < kPurgeLimit && pump()) {
        discarded += available();
        m_input.clear();
        m_inputStart = 0;
    }
    m_session.requestPurge();
    flushOutput();
    updateDataSignal();
}

void NetworkSerialPort::purgeOutput() {
    if (m_stage != Stage::Open || m_lost) return;
    // What is already on its way in the connection cannot be called back; the server drops
    // what it holds for the device.
    m_session.requestPurgeOutput();
    flushOutput();
    updateDataSignal();
}

std::uint32_t NetworkSerialPort::queuedBytes() {
    if (m_stage != Stage::Open) return 0;
    if (!m_session.output().empty()) flushOutput();
    if (available() < kRefillBelow) pump();
    updateDataSignal();
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(available(), std::numeric_limits<std::uint32_t>::max()));
}

std::size_t NetworkSerialPort::read(std::uint8_t* buffer, std::size_t count) {
    if (m_stage != Stage::Open || count == 0) return 0;
    if (available() == 0) pump();
    const std::size_t n = std::min(count, available());
    if (n == 0) return 0;
    std::memcpy(buffer, m_input.data() + m_inputStart, n);
    consume(n);
    updateDataSignal();
    return n;
}

std::optional<std::size_t> NetworkSerialPort::write(const std::uint8_t* data, std::size_t count) {
    if (opening()) return 0;
    if (m_stage != Stage::Open || m_lost) return std::nullopt;
    flushOutput();
    if (m_lost) return std::nullopt;
    // Data waits behind the protocol's messages, so that a purge or a setting is never
    // overtaken by the bytes the caller sends after it.
    if (!m_session.output().empty() || m_session.sendingSuspended() || count == 0) return 0;
    count = std::min(count, kWriteChunk);
    m_escaped.clear();
    ComPortSession::escape(data, count, m_escaped);
    ssize_t sent = -1;
    do {
        sent = ::send(m_socket, m_escaped.data(), m_escaped.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        if (wouldBlock(errno)) {
            updateInterest();
            return 0;
        }
        lose(RemoteFailure::ConnectionLost, errno);
        return std::nullopt;
    }
    if (static_cast<std::size_t>(sent) == m_escaped.size()) return count;
    // The second half of a 255 that the connection took half of leads what is sent next.
    const std::size_t taken =
        TelnetCodec::dataSent(data, count, static_cast<std::size_t>(sent), m_session.output());
    updateInterest();
    return taken;
}

void NetworkSerialPort::close() {
    closeHandles();
    m_settings.reset();
}

void NetworkSerialPort::closeHandles() {
    m_resolver.reset();
    if (m_socket >= 0) ::close(m_socket);
    if (m_dataEvent >= 0) ::close(m_dataEvent);
    if (m_epoll >= 0) ::close(m_epoll);
    m_socket = -1;
    m_dataEvent = -1;
    m_epoll = -1;
    m_socketEvents = 0;
    m_dataSignalled = false;
    m_stage = Stage::Closed;
    m_lost = false;
    m_addresses.clear();
    m_session = ComPortSession{};
    m_input = {};
    m_inputStart = 0;
    m_escaped = {};
}

bool NetworkSerialPort::pump() {
    if (m_socket < 0 || m_lost || available() >= kRefillBelow) return false;
    std::uint8_t chunk[kReceiveChunk];
    return takeIn(chunk, sizeof chunk);
}

bool NetworkSerialPort::takeIn(std::uint8_t* chunk, std::size_t size) {
    ssize_t got = -1;
    do {
        got = ::recv(m_socket, chunk, size, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && wouldBlock(errno)) return false;
    if (got <= 0) {
        lose(RemoteFailure::ConnectionLost, got < 0 ? errno : 0);
        return false;
    }
    if (m_inputStart > 0 && m_inputStart == m_input.size()) {
        m_input.clear();
        m_inputStart = 0;
    }
    m_session.receive(chunk, static_cast<std::size_t>(got), m_input, now());
    if (!m_session.output().empty()) flushOutput();
    return true;
}

void NetworkSerialPort::flushOutput() {
    std::string& output = m_session.output();
    while (!output.empty() && !m_session.sendingSuspended() && m_socket >= 0 && !m_lost) {
        const ssize_t sent = ::send(m_socket, output.data(), output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            output.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && wouldBlock(errno)) {
            break;
        } else {
            lose(RemoteFailure::ConnectionLost, sent < 0 ? errno : 0);
        }
    }
    updateInterest();
}

void NetworkSerialPort::watchSocket(std::uint32_t events) {
    if (m_socket < 0 || m_epoll < 0 || events == m_socketEvents) return;
    epoll_event event{};
    event.events = events;
    event.data.fd = m_socket;
    const int op = m_socketEvents == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
    if (::epoll_ctl(m_epoll, op, m_socket, &event) == 0) m_socketEvents = events;
}

// Readable wakes the caller for what the server sends; writable only while output waits
// for room in the connection, which the next call sends on. Output that the server holds
// waits for its word to go on, which comes readable.
void NetworkSerialPort::updateInterest() {
    if (m_stage != Stage::Negotiating && m_stage != Stage::Open) return;
    const bool waitsForRoom = !m_session.output().empty() && !m_session.sendingSuspended() && !m_lost;
    watchSocket(EPOLLIN | (waitsForRoom ? static_cast<std::uint32_t>(EPOLLOUT) : 0u));
}

void NetworkSerialPort::updateDataSignal() {
    if (m_dataEvent < 0) return;
    const bool wanted = m_stage == Stage::Open && (available() > 0 || m_lost);
    if (wanted == m_dataSignalled) return;
    std::uint64_t value = 1;
    const ssize_t done =
        wanted ? ::write(m_dataEvent, &value, sizeof value) : ::read(m_dataEvent, &value, sizeof value);
    if (done == sizeof value) m_dataSignalled = wanted;
}

void NetworkSerialPort::consume(std::size_t count) {
    m_inputStart += count;
    if (m_inputStart == m_input.size()) {
        m_input.clear();
        m_inputStart = 0;
    } else if (m_inputStart >= kReceiveChunk) {
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(m_inputStart));
        m_inputStart = 0;
    }
}

}  // namespace platform
