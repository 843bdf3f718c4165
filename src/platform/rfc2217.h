#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"

// The commands of the Telnet Com Port Control Option (RFC 2217) that a client sends, and
// the server's answers, as plain logic on bytes.
namespace platform::rfc2217 {

// Client to server; the server's answer to a command carries the command's code plus 100.
enum Command : std::uint8_t {
    kSignature = 0,
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kFlowControlSuspend = 8,
    kFlowControlResume = 9,
    kSetLineStateMask = 10,
    kSetModemStateMask = 11,
    kPurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

// The parities in the terminal's order, from 1: none, odd, even, mark, space.
inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kStopOne = 1;
inline constexpr std::uint8_t kStopTwo = 2;
inline constexpr std::uint8_t kStopOneAndHalf = 3;
// SET-CONTROL: each line has a value that asks for its state, followed by its settings.
inline constexpr std::uint8_t kControlNoFlowControl = 1;
inline constexpr std::uint8_t kControlXonXoff = 2;
inline constexpr std::uint8_t kControlHardwareFlowControl = 3;
inline constexpr std::uint8_t kControlBreakOn = 5;
inline constexpr std::uint8_t kControlBreakOff = 6;
inline constexpr std::uint8_t kControlDtrOn = 8;
inline constexpr std::uint8_t kControlDtrOff = 9;
inline constexpr std::uint8_t kControlRtsOn = 11;
inline constexpr std::uint8_t kControlRtsOff = 12;
inline constexpr std::uint8_t kPurgeTransmit = 2;  // what the server holds for the device
inline constexpr std::uint8_t kPurgeBoth = 3;
// The modem state's lines; the low four bits say which of them changed. The server tells
// the state AND the mask when that is not zero: only a mask with the change bits tells a
// state in which every line is low.
inline constexpr std::uint8_t kModemCts = 0x10;
inline constexpr std::uint8_t kModemDsr = 0x20;
inline constexpr std::uint8_t kModemRi = 0x40;
inline constexpr std::uint8_t kModemDcd = 0x80;
inline constexpr std::uint8_t kModemStateMaskAll = 0xff;

// One command, whole: IAC SB COM-PORT-OPTION, the code, the value (255 doubled), IAC SE.
std::string command(Command code, std::string_view value);
std::string setBaudRate(std::uint32_t baudRate);  // big-endian, as the option asks
std::string setByte(Command code, std::uint8_t value);

// A setting as the server is asked for it and as it answers: the command's code and the
// value's bytes.
struct Setting {
    Command code = kSetBaudRate;
    std::string value{};
    friend bool operator==(const Setting&, const Setting&) = default;
};

// The four line settings in the order the option recommends: speed, size, parity, stop
// bits. Nothing for settings the terminal never makes (no speed, a size outside 5 to 8,
// an unknown parity, stop-bit position or flow control).
//
// One and a half stop bits go out as two: that is what a POSIX serial line does with the
// request (it gives one and a half at five data bits and two at any other size), so a
// remote port behaves as a local one; and ser2net, the usual server, ignores a request for
// one and a half without an answer.
std::optional<std::array<Setting, 4>> settingsFor(const LineSettings& settings);

// The SET-CONTROL value for a flow control, both ways.
std::uint8_t flowControlCode(FlowControl flow);

// Which of the line's controls a SET-CONTROL value (or the server's answer to one) is about.
enum class ControlLine { FlowControl, Break, Dtr, Rts, Other };
ControlLine controlLine(std::uint8_t value);

// The controls beside the four settings: the flow control, DTR and RTS, in that order.
std::string controls(FlowControl flow, bool dtr, bool rts);
// Those of the line as the terminal has always opened it: no flow control, DTR and RTS low.
std::string fixedControls();

// The lines of a NOTIFY-MODEMSTATE.
ModemLines modemLines(std::uint8_t state);

// What a server's subnegotiation says: the command it answers (its code less 100) and the
// value. Nothing when it is no answer of the server (a client's command, or one too short
// for its value). Suspend and resume are the server's own requests and have no value.
struct Answer {
    Command code = kSignature;
    std::string value{};
    friend bool operator==(const Answer&, const Answer&) = default;
};
std::optional<Answer> parseAnswer(std::string_view payload);

}  // namespace platform::rfc2217
