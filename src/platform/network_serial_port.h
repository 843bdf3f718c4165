#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_port_session.h"
#include "platform/host_resolver.h"
#include "platform/serial_port.h"

namespace platform {

// A serial port that a server publishes on the network (ser2net, a terminal server), named
// rfc2217://HOST:PORT: a TCP connection that speaks Telnet with the com port control option
// (RFC 2217) and never blocks.
//
// The open runs as SerialPort describes: the name is looked up, the connection made, the
// options negotiated and the line settings acknowledged, all within kOpenTimeoutMs of the
// call to open(). Once open, the settings are asked for again at every configure(), and an
// answer outstanding longer than that, or a connection that the server closed, makes the
// port one whose device has gone: configure() and write() fail, readyHandle() polls
// readable and read() gives what was received before and then nothing.
//
// The data the server sends is taken in as the caller asks how much waits, a bounded piece
// at a time, so that a flood stays in the kernel's queue and, beyond it, in TCP's flow
// control. readyHandle() polls readable while data waits here, while the connection has
// something to say (data, the protocol's own messages, its end) and while output waits for
// room in the connection.
//
// The parity, the flow control, DTR, RTS, a break and the modem lines are asked of the server
// as ComPortSession says; what it did not keep takeNotKept() names, the port staying open.
// modemLines() are those the server last reported.
//
// A server that asks the client to hold its sending gets nothing, data or commands, until it
// asks it to go on: write() takes nothing meanwhile, as a local driver whose queue is full,
// and the answers to configure()'s requests are waited for only from then on.
class NetworkSerialPort final : public SerialPort {
public:
    static constexpr std::int64_t kOpenTimeoutMs = 3000;
    // A monotonic clock in milliseconds.
    using Clock = std::function<std::int64_t()>;

    explicit NetworkSerialPort(Clock clock = {});
    ~NetworkSerialPort() override;
    NetworkSerialPort(const NetworkSerialPort&) = delete;
    NetworkSerialPort& operator=(const NetworkSerialPort&) = delete;

    bool open(const std::string& name) override;
    bool opening() const override;
    void continueOpen() override;
    OpenError lastOpenError() const override { return m_openError; }
    bool configure(const LineSettings& settings) override;
    void purge() override;
    void purgeOutput() override;
    std::uint32_t queuedBytes() override;
    std::size_t read(std::uint8_t* buffer, std::size_t count) override;
    std::optional<std::size_t> write(const std::uint8_t* data, std::size_t count) override;
    void close() override;
    bool isOpen() const override { return m_stage != Stage::Closed; }
    int readyHandle() const override { return m_epoll; }
    bool wakesOnlyForData() const override { return false; }
    bool connectionLost() const override { return m_lost; }
    OpenError lossReason() const override { return m_lossReason; }
    std::vector<LineControl> takeNotKept() override { return m_session.takeNotKept(now()); }
    bool setDtr(bool high) override;
    bool setRts(bool high) override;
    bool setBreak(bool on) override;
    ModemLines modemLines() override;

    // The last modem and line state the server reported (RFC 2217 bit masks), if it did.
    std::optional<std::uint8_t> modemState() const { return m_session.modemState(); }
    std::optional<std::uint8_t> lineState() const { return m_session.lineState(); }

private:
    enum class Stage { Closed, Resolving, Connecting, Negotiating, Open };

    std::int64_t now() const { return m_clock(); }
    void advance();
    bool resolved();
    bool connectNext();
    bool connected();
    void negotiate();
    bool fail(RemoteFailure reason, int systemError, std::string systemText);
    void lose(RemoteFailure reason, int systemError);
    void closeHandles();
    // Sends what a request of the session put out, once the port is open.
    bool sendRequest(bool asked);

    // Takes in one piece of what the server sent, unless enough data waits already. False
    // when nothing came.
    bool pump();
    bool takeIn(std::uint8_t* chunk, std::size_t size);
    void flushOutput();
    void watchSocket(std::uint32_t events);
    void updateInterest();
    void updateDataSignal();
    std::size_t available() const { return m_input.size() - m_inputStart; }
    void consume(std::size_t count);

    Clock m_clock;
    Stage m_stage = Stage::Closed;
    OpenError m_openError;
    OpenError m_lossReason;
    bool m_lost = false;
    std::int64_t m_deadlineMs = 0;
    std::optional<LineSettings> m_settings;

    std::unique_ptr<HostResolver> m_resolver;
    std::vector<SocketAddress> m_addresses;
    std::size_t m_nextAddress = 0;
    int m_lastConnectError = 0;

    int m_epoll = -1;
    int m_dataEvent = -1;
    bool m_dataSignalled = false;
    int m_socket = -1;
    std::uint32_t m_socketEvents = 0;

    ComPortSession m_session;
    std::vector<std::uint8_t> m_input;
    std::size_t m_inputStart = 0;
    std::string m_escaped;
};

}  // namespace platform
