#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/rfc2217.h"
#include "platform/serial_port.h"
#include "platform/telnet_codec.h"

namespace platform {

// The client's side of one connection to a serial-port server (Telnet with the com port
// control option), as plain logic on bytes and times: no sockets. What the server sends
// goes in through receive(); what the client has to send collects in output(), from which
// the caller takes what the connection accepted.
//
// Every setting the server is asked for is answered with the value it set; an answer that
// differs, or the server's refusal of the option, refuses the settings. Answers that are
// outstanding longer than kAnswerTimeoutMs mean the server is not there any more.
class ComPortSession {
public:
    static constexpr std::int64_t kAnswerTimeoutMs = 3000;

    enum class Control { Negotiating, Ready, Refused };
    enum class Settings { None, Pending, Acknowledged, Refused };

    // The offers that open the connection.
    void start();

    // Takes what the server sent; the data goes to `data`.
    void receive(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data,
                 std::int64_t nowMs);

    // Asks the server for the line settings, and for the fixed rest of the line. Before the
    // server has agreed to the option they wait, and go out when it does. False, with
    // nothing asked, for settings a line cannot take.
    bool requestSettings(const LineSettings& settings, std::int64_t nowMs);
    // Asks the server to discard what waits in its queues both ways.
    void requestPurge();

    // Escaped data for the connection, appended to `out`.
    static void escape(const std::uint8_t* data, std::size_t count, std::string& out) {
        TelnetCodec::escape(data, count, out);
    }

    // What is to be sent, in order; the caller erases what it has sent.
    std::string& output() { return m_output; }

    // Refused from the server's first refusal of the option on, whatever it says after.
    Control control() const;
    Settings settings() const { return m_settings; }
    // The setting the server answered with another value, when it refused one.
    std::optional<rfc2217::Answer> refusedAnswer() const { return m_refused; }
    bool answersOutstanding() const { return !m_pending.empty(); }
    // Whether an answer has been outstanding too long. Not while the server holds the
    // client's sending: the requests wait here and cannot be answered, and the wait for
    // them starts anew when the server lets them go.
    bool answerOverdue(std::int64_t nowMs) const;
    // The connection is busy with the server's data, which is itself a sign of life: the
    // answers behind it are waited for anew from now.
    void restartAnswerWait(std::int64_t nowMs);

    // Whether the server has asked the client to send nothing for now, data or commands:
    // until it asks the client to go on, output() is held and the caller sends no data.
    bool sendingSuspended() const { return m_suspended; }
    // The last line and modem state the server reported, if it did.
    std::optional<std::uint8_t> lineState() const { return m_lineState; }
    std::optional<std::uint8_t> modemState() const { return m_modemState; }

private:
    struct Pending {
        rfc2217::Setting setting;
        std::int64_t sentMs;
    };

    void sendSettings(std::int64_t nowMs);
    void answered(const rfc2217::Answer& answer, std::int64_t nowMs);

    TelnetCodec m_telnet;
    // The server has refused the option at some time: what it says after that does not make
    // the settings good.
    bool m_optionRefused = false;
    std::string m_output;
    std::vector<std::string> m_subnegotiations;
    std::optional<std::array<rfc2217::Setting, 4>> m_wanted;
    bool m_wantedSent = false;
    std::deque<Pending> m_pending;
    Settings m_settings = Settings::None;
    std::optional<rfc2217::Answer> m_refused;
    bool m_suspended = false;
    std::optional<std::uint8_t> m_lineState;
    std::optional<std::uint8_t> m_modemState;
};

}  // namespace platform
