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

inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kStopOne = 1;
inline constexpr std::uint8_t kStopTwo = 2;
inline constexpr std::uint8_t kStopOneAndHalf = 3;
inline constexpr std::uint8_t kControlNoFlowControl = 1;
inline constexpr std::uint8_t kControlDtrOff = 9;
inline constexpr std::uint8_t kControlRtsOff = 12;
inline constexpr std::uint8_t kPurgeBoth = 3;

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
// any parity, an unknown stop-bit position).
//
// One and a half stop bits go out as two: that is what a POSIX serial line does with the
// request (it gives one and a half at five data bits and two at any other size), so a
// remote port behaves as a local one; and ser2net, the usual server, ignores a request for
// one and a half without an answer.
std::optional<std::array<Setting, 4>> settingsFor(const LineSettings& settings);

// The line as the terminal always has it beside the four settings: no flow control, DTR
// and RTS low.
std::string fixedControls();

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
