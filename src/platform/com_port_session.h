#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/not_kept.h"
#include "platform/rfc2217.h"
#include "platform/serial_port.h"
#include "platform/telnet_codec.h"

namespace platform {

// The client's side of one connection to a serial-port server (Telnet with the com port
// control option), as plain logic on bytes and times: no sockets. What the server sends
// goes in through receive(); what the client has to send collects in output(), from which
// the caller takes what the connection accepted.
//
// Every setting the server is asked for is answered with the value it set. For the speed,
// the data size and the stop bits an answer that differs, or the server's refusal of the
// option, refuses the settings, and answers outstanding longer than kAnswerTimeoutMs mean
// the server is not there any more. The parity, the flow control, DTR, RTS, a break and
// the modem state's mask it may make otherwise, or leave unanswered for as long: the line
// still opens, and takeNotKept() names them as the local port does.
//
// DTR and RTS take the settings' states when first asked, and later only where the settings
// change them; each request asks for them as they are now, so that asking again changes
// neither a line set with requestDtr() and requestRts() nor one at its state from the open.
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
    // The same for what the server holds to send to the device only.
    void requestPurgeOutput();
    // Raises or drops DTR or RTS, or starts or ends a break. False, with nothing asked, until
    // the server has agreed to the option.
    bool requestDtr(bool high, std::int64_t nowMs);
    bool requestRts(bool high, std::int64_t nowMs);
    bool requestBreak(bool on, std::int64_t nowMs);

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
    // Whether an answer to the speed, the size or the stop bits is outstanding.
    bool answersOutstanding() const;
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
    // The modem lines as the server last reported them; nothing before it has.
    ModemLines modemLines() const;

    // The settings and controls the server did not keep, as SerialPort::takeNotKept(): those
    // it answered with another value, and those unanswered for kAnswerTimeoutMs at `nowMs`
    // (not counting the time the server held the client).
    std::vector<LineControl> takeNotKept(std::int64_t nowMs);

private:
    struct Pending {
        rfc2217::Setting setting;
        std::int64_t sentMs;
        // For what the line opens without: the control named when not kept, and the value
        // asked, as NotKept takes it.
        std::optional<LineControl> control;
        int asked = 0;
    };

    void sendSettings(std::int64_t nowMs);
    void ask(rfc2217::Command code, std::uint8_t value, std::optional<LineControl> control, int asked,
             std::int64_t nowMs);
    void answered(const rfc2217::Answer& answer, std::int64_t nowMs);
    // Notes as not kept what has waited too long for an answer the line opens without.
    void expireUnanswered(std::int64_t nowMs);
    bool reportsModemLines(LineControl control) const;

    TelnetCodec m_telnet;
    // The server has refused the option at some time: what it says after that does not make
    // the settings good.
    bool m_optionRefused = false;
    std::string m_output;
    std::vector<std::string> m_subnegotiations;
    std::optional<std::array<rfc2217::Setting, 4>> m_wanted;
    FlowControl m_flow = FlowControl::None;
    std::optional<LineSettings> m_asked;  // the last settings requested
    bool m_dtr = false;                   // DTR and RTS as they are to be now
    bool m_rts = false;
    bool m_wantedSent = false;
    NotKept m_notKept;
    std::deque<Pending> m_pending;
    Settings m_settings = Settings::None;
    std::optional<rfc2217::Answer> m_refused;
    bool m_suspended = false;
    std::optional<std::uint8_t> m_lineState;
    std::optional<std::uint8_t> m_modemState;
};

}  // namespace platform
