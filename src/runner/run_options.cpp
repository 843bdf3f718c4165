#include "run_options.h"

#include <QString>
#include <functional>
#include <map>

#include "serial/receive_rules.h"
#include "ui/cp1251.h"

namespace runner {
namespace {

constexpr std::uint32_t kMaxBaudRate = 4000000;

std::optional<std::int64_t> decimal(const std::string& text, std::int64_t low, std::int64_t high) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

ParsedCommandLine badCommandLine(std::string why) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Refused;
    parsed.error = std::move(why);
    return parsed;
}

// An option that takes a value sets it from the text, or says what it should have been.
using Setter = std::function<std::optional<std::string>(RunOptions&, const std::string&)>;

Setter number(std::int64_t low, std::int64_t high, const char* what,
              std::function<void(RunOptions&, std::int64_t)> set) {
    return [=](RunOptions& o, const std::string& text) -> std::optional<std::string> {
        const std::optional<std::int64_t> value = decimal(text, low, high);
        if (!value) return std::string(what) + ", " + std::to_string(low) + " to " + std::to_string(high);
        set(o, *value);
        return std::nullopt;
    };
}

Setter text(std::function<void(RunOptions&, const std::string&)> set) {
    return [=](RunOptions& o, const std::string& value) -> std::optional<std::string> {
        set(o, value);
        return std::nullopt;
    };
}

const std::map<std::string, Setter>& valueOptions() {
    static const std::map<std::string, Setter> options = {
        {"--port", text([](RunOptions& o, const std::string& v) {
             o.port = v;
             o.given |= RunOptions::GivenPort;
         })},
        {"--baud", number(1, kMaxBaudRate, "a line speed in bits per second",
                          [](RunOptions& o, std::int64_t v) {
                              o.baudRate = static_cast<std::uint32_t>(v);
                              o.given |= RunOptions::GivenBaud;
                          })},
        {"--bits", number(5, 8, "a number of data bits",
                          [](RunOptions& o, std::int64_t v) {
                              o.dataBits = static_cast<int>(v);
                              o.given |= RunOptions::GivenBits;
                          })},
        {"--stop",
         [](RunOptions& o, const std::string& v) -> std::optional<std::string> {
             if (v == "1")
                 o.stopBits = RunOptions::StopBits::One;
             else if (v == "1,5" || v == "1.5")
                 o.stopBits = RunOptions::StopBits::OneAndHalf;
             else if (v == "2")
                 o.stopBits = RunOptions::StopBits::Two;
             else
                 return std::string("1, 1,5 (or 1.5) or 2 stop bits");
             o.given |= RunOptions::GivenStop;
             return std::nullopt;
         }},
        {"--tail", text([](RunOptions& o, const std::string& v) {
             o.tail = ui::toCp1251(QString::fromLocal8Bit(v));
             o.given |= RunOptions::GivenTail;
         })},
        {"--timeout-rx", number(0, serial::kMaxTimeRx, "a packet time-out in milliseconds",
                                [](RunOptions& o, std::int64_t v) {
                                    o.timeRxMs = static_cast<std::int32_t>(v);
                                    o.given |= RunOptions::GivenTimeRx;
                                })},
        {"--answer-timeout",
         number(1, kMaxAnswerTimeoutMs, "a time in milliseconds",
                [](RunOptions& o, std::int64_t v) { o.answerTimeoutMs = static_cast<std::int32_t>(v); })},
        {"--period",
         number(0, kMaxPeriodMs, "a period in milliseconds",
                [](RunOptions& o, std::int64_t v) { o.periodMs = static_cast<std::int32_t>(v); })},
        {"--log", text([](RunOptions& o, const std::string& v) { o.logFile = v; })},
        {"--settings", text([](RunOptions& o, const std::string& v) { o.settingsDir = v; })},
        {"--junit", text([](RunOptions& o, const std::string& v) { o.junitFile = v; })},
    };
    return options;
}

// Options without a value.
bool takeFlag(const std::string& name, ParsedCommandLine& parsed) {
    RunOptions& o = parsed.options;
    if (name == "--hex" || name == "--ascii") {
        o.mode = name == "--hex" ? serial::OutputMode::Hex : serial::OutputMode::Ascii;
        o.given |= RunOptions::GivenMode;
    } else if (name == "--time") {
        o.timeStamps = true;
        o.given |= RunOptions::GivenTime;
    } else if (name == "--quiet" || name == "-q") {
        o.quiet = true;
    } else if (name == "--help" || name == "-h") {
        parsed.action = ParsedCommandLine::Action::Help;
    } else if (name == "--version" || name == "-V") {
        if (parsed.action != ParsedCommandLine::Action::Help)
            parsed.action = ParsedCommandLine::Action::Version;
    } else {
        return false;
    }
    return true;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Run;
    RunOptions& o = parsed.options;
    bool optionsEnd = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const auto option = valueOptions().find(name);
        if (option == valueOptions().end()) {
            if (equals == std::string::npos && takeFlag(name, parsed)) continue;
            if (equals != std::string::npos && takeFlag(name, parsed))
                return badCommandLine("option " + name + " takes no value");
            return badCommandLine("unknown option " + name);
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (k + 1 < args.size()) {
            value = args[++k];
        } else {
            return badCommandLine("option " + name + " needs a value");
        }
        if (std::optional<std::string> wanted = option->second(o, value))
            return badCommandLine("option " + name + " takes " + *wanted + ", not \"" + value + "\"");
    }
    if (parsed.action != ParsedCommandLine::Action::Run) return parsed;
    if (o.files.empty()) return badCommandLine("no command file to play");
    // As choosing HEX in the window empties the tail, and ASCII sets "$0D".
    if ((o.given & RunOptions::GivenTail) == 0) o.tail = o.mode == serial::OutputMode::Hex ? "" : "$0D";
    return parsed;
}

std::optional<std::string> checkReady(const RunOptions& o) {
    if (o.port.empty())
        return "no port: name one with --port, or take the settings of a working folder with --settings DIR";
    const auto packetsTooLate = [&o](std::int64_t ms, const std::string& what) -> std::optional<std::string> {
        if (ms > o.timeRxMs) return std::nullopt;
        return what + " (" + std::to_string(ms) + " ms) must be longer than TimeRX (" +
               std::to_string(o.timeRxMs) + " ms), since a packet is handed over TimeRX after its last byte";
    };
    if (auto wrong = packetsTooLate(o.answerTimeoutMs, "the answer time-out")) return wrong;
    if (o.periodMs) return packetsTooLate(*o.periodMs, "the period");
    return std::nullopt;
}

std::string usageText() {
    return R"(Usage: sarvik-run [OPTION]... FILE...
Plays Sarvik command files on a serial port, checks the answers and exits with the verdict:
0 every step passed, 1 a step failed, 2 a usage or port error, 130/143 stopped by SIGINT/SIGTERM.

A FILE holds one command per line, as the window plays it. A line that starts with "=> "
says what the answer to the command before it must be:
  => contains TEXT    the answer holds TEXT ("$0D" is the byte 0D, "$24" a dollar sign)
  => matches REGEX    the answer, as Windows-1251 text, matches the Perl-style REGEX
  => within MS        the answer is complete within MS milliseconds
  => await TEXT       (a step of its own) wait until the device has sent TEXT

Port and line (defaults as in the window):
  --port NAME           the port: a name as listed, a /dev path or a /dev/serial/by-id name
  --baud N              line speed in bits per second (1200)
  --bits N              data bits, 5 to 8 (8)
  --stop N              stop bits: 1, 1,5 (or 1.5) or 2 (1)
  --tail TEXT           appended to every command ($0D in ASCII, empty in HEX)
  --hex, --ascii        commands as hexadecimal pairs, or as text (ASCII)
  --timeout-rx MS       packet time-out TimeRX, 0 to 100000 (0)
  --settings DIR        take the port, line, tail, mode, TimeRX and stamps from DIR/CfgTerminal;
                        the options above still win
Playing:
  --period MS           send a command every MS milliseconds, 0 to 99999, instead of after
                        each answer
  --answer-timeout MS   how long an answer may take when the file says no "within" (1000)
Output:
  --log FILE            write the log lines to FILE, as the window's log file
  --time                time stamps on the log lines
  --junit FILE          write a JUnit XML report to FILE
  -q, --quiet           print only the failed steps and the verdict
  -h, --help            print this help
  -V, --version         print the version
)";
}

std::string versionText() {
    return std::string("sarvik-run ") + SARVIK_VERSION + "\n";
}

}  // namespace runner
