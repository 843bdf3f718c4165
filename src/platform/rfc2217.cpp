/*
 * Builds the bytes a client sends for the Com Port Control Option and reads the server's answers.
 * Each command is its code byte followed by its value, handed to TelnetCodec::subnegotiation.
 * settingsFor checks a LineSettings and turns it into the four setting values, and controls adds
 * flow control, DTR and RTS. parseAnswer maps a server's payload back to the command it answers.
 */
#include "rfc2217.h"

#include "platform/telnet_codec.h"

namespace platform::rfc2217 {

std::string command(Command code, std::string_view value) {
    std::string payload(1, static_cast<char>(code));
    payload += value;
    return TelnetCodec::subnegotiation(TelnetCodec::kComPortOption, payload);
}

namespace {

// Big-endian, most significant byte first: 115200 (0x0001C200) gives the bytes 00 01 C2 00.
std::string baudRateBytes(std::uint32_t baudRate) {
    return {static_cast<char>(baudRate >> 24), static_cast<char>(baudRate >> 16),
            static_cast<char>(baudRate >> 8), static_cast<char>(baudRate)};
}

// Maps the LineSettings numbering (0 one, 1 one and a half, 2 two) to the option's codes. Any
// value above 2 gives nothing, which makes settingsFor fail.
std::optional<std::uint8_t> stopSizeCode(std::uint8_t stopBits) {
    switch (stopBits) {
        case 0:
            return kStopOne;
        case 1:
        case 2:
            return kStopTwo;
        default:
            return std::nullopt;
    }
}

// How many value bytes an answer to each command carries: the server's requests to hold
// and to go on sending carry none.
std::size_t answerValueSize(std::uint8_t code) {
    // The signature never reaches here, since parseAnswer handles it first. Every other unnamed
    // code, including the mask and purge answers, has one byte.
    switch (code) {
        case kSetBaudRate:
            return 4;
        case kFlowControlSuspend:
        case kFlowControlResume:
            return 0;
        default:
            return 1;
    }
}

}  // namespace

std::string setBaudRate(std::uint32_t baudRate) {
    return command(kSetBaudRate, baudRateBytes(baudRate));
}

std::string setByte(Command code, std::uint8_t value) {
    return command(code, std::string(1, static_cast<char>(value)));
}

std::optional<std::array<Setting, 4>> settingsFor(const LineSettings& settings) {
    const std::optional<std::uint8_t> stop = stopSizeCode(settings.stopBits);
    // A speed of 0 would ask the server for its speed instead of setting it.
    if (settings.baudRate == 0 || settings.byteSize < 5 || settings.byteSize > 8 ||
        settings.parity > static_cast<std::uint8_t>(Parity::Space) || !stop ||
        settings.flow > FlowControl::XonXoff)
        return std::nullopt;
    const auto one = [](std::uint8_t value) { return std::string(1, static_cast<char>(value)); };
    // Parity is shifted by kParityNone, so the terminal's 0 to 4 become 1 to 5: even (2) is sent
    // as 3.
    return std::array<Setting, 4>{
        Setting{kSetBaudRate, baudRateBytes(settings.baudRate)},
        Setting{kSetDataSize, one(settings.byteSize)},
        Setting{kSetParity, one(static_cast<std::uint8_t>(kParityNone + settings.parity))},
        Setting{kSetStopSize, one(*stop)}};
}

std::uint8_t flowControlCode(FlowControl flow) {
    switch (flow) {
        case FlowControl::RtsCts:
            return kControlHardwareFlowControl;
        case FlowControl::XonXoff:
            return kControlXonXoff;
        case FlowControl::None:
            break;
    }
    return kControlNoFlowControl;
}

ControlLine controlLine(std::uint8_t value) {
    // Relies on the codes being grouped by line in ascending order: 0 to 3 flow control, 4 to 6
    // break, 7 to 9 DTR, 10 to 12 RTS. For example, 4 counts as Break, and 13 and above is Other.
    if (value <= kControlHardwareFlowControl) return ControlLine::FlowControl;
    if (value <= kControlBreakOff) return ControlLine::Break;
    if (value <= kControlDtrOff) return ControlLine::Dtr;
    if (value <= kControlRtsOff) return ControlLine::Rts;
    return ControlLine::Other;
}

std::string controls(FlowControl flow, bool dtr, bool rts) {
    // These are three separate SET-CONTROL commands joined together, so the server sees flow
    // control first.
    return setByte(kSetControl, flowControlCode(flow)) +
           setByte(kSetControl, dtr ? kControlDtrOn : kControlDtrOff) +
           setByte(kSetControl, rts ? kControlRtsOn : kControlRtsOff);
}

std::string fixedControls() {
    return controls(FlowControl::None, false, false);
}

ModemLines modemLines(std::uint8_t state) {
    // Only the high four bits are read and the change bits are ignored, so 0x31 gives CTS and DSR
    // high, and DCD and RI low.
    return ModemLines{(state & kModemCts) != 0, (state & kModemDsr) != 0, (state & kModemDcd) != 0,
                      (state & kModemRi) != 0};
}

std::optional<Answer> parseAnswer(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    const auto code = static_cast<std::uint8_t>(payload.front());
    // Only codes 100 to 112 pass; anything lower is a client's command.
    if (code < kServerOffset || code > kServerOffset + kPurgeData) return std::nullopt;
    const auto command = static_cast<Command>(code - kServerOffset);
    const std::string_view value = payload.substr(1);
    // A signature is text of any length; every other answer has a value of fixed size.
    if (command == kSignature) return Answer{command, std::string(value)};
    // A value too short rejects the answer, and extra bytes are dropped: a baud-rate answer with 5
    // value bytes keeps the first 4.
    if (value.size() < answerValueSize(command)) return std::nullopt;
    return Answer{command, std::string(value.substr(0, answerValueSize(command)))};
}

}  // namespace platform::rfc2217
