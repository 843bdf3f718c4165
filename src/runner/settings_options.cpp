/*
 * Fills the run options that the command line left open from a stored terminal settings record.
 * loadSettings reads the CfgTerminal file in options.settingsDir, asking for exactly one record's
 * size, and rejects a file that is missing, unreadable or short. It then hands the bytes to
 * applySettings, which checks each field against the o.given bit set, so an option given by the
 * user always wins. List positions become values through the serial choice tables. The first
 * position or value that selects nothing ends it with a message, and options written before that
 * point stay written.
 */
#include "settings_options.h"

#include <array>

#include "app/cfg_terminal_record.h"
#include "platform/record_file.h"
#include "serial/line_choices.h"

namespace runner {
namespace {

// The window's list position as a value; a position past the list selects nothing.
template <std::size_t N>
std::optional<std::string_view> listItem(const std::array<std::string_view, N>& items, std::uint8_t index) {
    // A position of N or more yields nothing rather than reading past the array; with three items,
    // position 3 selects nothing.
    if (index >= N) return std::nullopt;
    return items[index];
}

// Names a list position that selects nothing, with the raw position appended so the stored byte
// can be seen.
std::string noItem(const char* what, std::uint8_t index) {
    return std::string("в настройках ") + what + " (позиция в списке " + std::to_string(index) + ")";
}

// Like noItem, but for a stored enum value rather than a list position.
std::string noValue(const char* what, std::uint8_t value) {
    return std::string("в настройках ") + what + " (значение " + std::to_string(value) + ")";
}

}  // namespace

std::optional<std::string> applySettings(const app::CfgTerminalRecord& r, RunOptions& o) {
    // True when the command line did not set this option, so the record may fill it.
    const auto open = [&o](unsigned flag) { return (o.given & flag) == 0; };
    if (open(RunOptions::GivenPort)) {
        // Name and identity are taken together so that both describe the same port.
        o.port = r.portName();
        o.portIdentity = r.portIdentity();
    }
    if (open(RunOptions::GivenBaud)) {
        // A nonzero stored rate takes precedence; only zero falls back to the list position in
        // serial::kBaudRates.
        if (r.baudRate() != 0) {
            o.baudRate = r.baudRate();
        } else if (const auto item = listItem(serial::kBaudRates, r.baudIndex())) {
            // The list items are text, parsed as a decimal number: an item reading 9600 becomes
            // 9600.
            o.baudRate = static_cast<std::uint32_t>(std::stoul(std::string(*item)));
        } else {
            return noItem("не выбрана скорость линии", r.baudIndex());
        }
    }
    if (open(RunOptions::GivenBits)) {
        const auto item = listItem(serial::kDataBits, r.bitsIndex());
        if (!item) return noItem("не выбрано число бит данных", r.bitsIndex());
        // As with the baud rate, the item's text is parsed as a number.
        o.dataBits = std::stoi(std::string(*item));
    }
    if (open(RunOptions::GivenStop)) {
        // The position is checked against the list but stored as the position itself, so the
        // StopBits enum value equals its list position.
        if (r.stopBitsIndex() >= serial::kStopBits.size())
            return noItem("не выбрано число стоповых бит", r.stopBitsIndex());
        o.stopBits = static_cast<RunOptions::StopBits>(r.stopBitsIndex());
    }
    // A data mode other than 1 or 2 selects nothing in the window, which keeps ASCII.
    const serial::OutputMode stored = r.dataMode() == 2 ? serial::OutputMode::Hex : serial::OutputMode::Ascii;
    if (open(RunOptions::GivenMode)) o.mode = stored;
    // The tail is taken only when the mode in effect is the record's own; a Hex mode given on the
    // command line against an ASCII record keeps its own tail.
    if (open(RunOptions::GivenTail) && o.mode == stored) o.tail = r.tail();
    const app::CfgTerminalRecord::Line line = r.line();
    if (open(RunOptions::GivenParity)) {
        // Raw values 0 through Space are taken as the enum; anything above is rejected.
        if (line.parity > static_cast<std::uint8_t>(platform::Parity::Space))
            return noValue("не выбрана чётность", line.parity);
        o.parity = static_cast<platform::Parity>(line.parity);
    }
    if (open(RunOptions::GivenFlow)) {
        // Raw values up to XonXoff are taken as the enum directly.
        if (line.flow > static_cast<std::uint8_t>(platform::FlowControl::XonXoff))
            return noValue("не выбрано управление потоком", line.flow);
        o.flow = static_cast<platform::FlowControl>(line.flow);
    }
    if (open(RunOptions::GivenDtr)) o.dtr = line.dtr;
    if (open(RunOptions::GivenRts)) o.rts = line.rts;
    // A break of no time would be none: such a record keeps the default.
    if (line.breakMs != 0) o.breakMs = line.breakMs;
    if (open(RunOptions::GivenTimeRx)) o.timeRxMs = r.timeRXMs();
    if (open(RunOptions::GivenTime)) o.timeStamps = r.showTime();
    const app::CfgTerminalRecord::Receive receive = r.receive();
    // As in the window, a line end or stamp of a later version is none of ours.
    if (open(RunOptions::GivenLineEnd) && receive.lineEnd <= static_cast<std::uint8_t>(serial::LineEnd::Any))
        o.lineEnd = serial::LineEnd{receive.lineEnd};
    // Only 1 means FirstByte; every other stored value, including one out of range, gives Written.
    if (open(RunOptions::GivenStamp))
        o.stamp = receive.stamp == 1 ? serial::RxStamp::FirstByte : serial::RxStamp::Written;
    return std::nullopt;
}

std::optional<std::string> loadSettings(RunOptions& o) {
    const std::string path = o.settingsDir + "/CfgTerminal";
    // The read is bounded by the record size; bytes beyond it are not needed.
    const platform::RecordFileRead file = platform::readRecordFile(path, app::cfgterminal::kRecordSize);
    switch (file.state) {
        case platform::RecordFileRead::State::Missing:
            return path + ": нет такого файла";
        case platform::RecordFileRead::State::Failed:
            return path + ": " + file.error;
        case platform::RecordFileRead::State::Read:
            break;
    }
    // A short file is rejected before a CfgTerminalRecord is built from it, so the record always
    // gets at least kRecordSize bytes.
    if (file.bytes.size() < app::cfgterminal::kRecordSize)
        return path + ": короче записи настроек (" + std::to_string(file.bytes.size()) + " байт из " +
               std::to_string(app::cfgterminal::kRecordSize) + ")";
    // A setting that selects nothing is reported with the file's path in front.
    if (std::optional<std::string> wrong = applySettings(app::CfgTerminalRecord(file.bytes), o))
        return path + ": " + *wrong;
    return std::nullopt;
}

}  // namespace runner
