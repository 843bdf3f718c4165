#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_port.h"
#include "run_plan.h"
#include "serial/output_mode.h"

namespace runner {

// What one run of sarvik-run is told on its command line. The defaults are the window's
// designed ones: 1200 baud, 8 data bits, 1 stop bit, no parity, no flow control, DTR and RTS
// low at open, ASCII with the tail "$0D", TimeRX 0, CR ending a received line, no stamps (a
// stamp is the time a line is written), commands after each answer.
struct RunOptions {
    enum class StopBits { One, OneAndHalf, Two };  // the positions of "1", "1,5", "2"

    std::string port;  // as listed, a /dev path or a /dev/serial/by-id name
    // The same files play on each of these too, at once, in the same run: the --port given
    // after the first, and the file of --ports names more.
    std::vector<std::string> morePorts;
    std::string portsFile;  // none when empty
    // How long a port that another program holds is tried again; 0: not at all.
    std::int32_t waitPortSeconds = 0;
    std::string portIdentity;  // from the settings: what else names the port last opened
    std::uint32_t baudRate = 1200;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;
    platform::Parity parity = platform::Parity::None;
    platform::FlowControl flow = platform::FlowControl::None;
    bool dtr = false;  // DTR and RTS at open
    bool rts = false;
    // How long a "break" of a command file lasts when the line gives no length: the
    // window's own, from the settings.
    std::int64_t breakMs = 250;
    std::string tail = "$0D";  // Windows-1251
    serial::OutputMode mode = serial::OutputMode::Ascii;
    std::int32_t timeRxMs = 0;
    std::string logFile;      // none when empty
    std::string captureFile;  // the capture of the line; none when empty
    bool timeStamps = false;
    serial::LineEnd lineEnd = serial::LineEnd::Cr;
    serial::RxStamp stamp = serial::RxStamp::Written;
    std::string settingsDir;               // none when empty
    std::optional<std::int32_t> periodMs;  // none: each command after the answer to the one before
    std::int32_t answerTimeoutMs = 1000;
    std::string junitFile;  // none when empty
    bool quiet = false;
    std::vector<std::string> failOn;  // Windows-1251, escapes read: fail the step under way
    bool stopOnFailure = false;
    bool stripAnsi = false;
    std::vector<std::string> files;

    // The options given on the command line, which the settings of --settings leave alone.
    enum Given : unsigned {
        GivenPort = 1u << 0,
        GivenBaud = 1u << 1,
        GivenBits = 1u << 2,
        GivenStop = 1u << 3,
        GivenTail = 1u << 4,
        GivenMode = 1u << 5,
        GivenTimeRx = 1u << 6,
        GivenTime = 1u << 7,
        GivenParity = 1u << 8,
        GivenFlow = 1u << 9,
        GivenDtr = 1u << 10,
        GivenRts = 1u << 11,
        GivenLineEnd = 1u << 12,
        GivenStamp = 1u << 13,
    };
    unsigned given = 0;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, Refused };
    Action action = Action::Refused;
    RunOptions options;
    std::string error;  // Refused: what is wrong, one line
};

// Reads the arguments after the program's name. "--name value" and "--name=value" are
// alike; "--" ends the options. Nothing here looks at files or the port.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// What the runner checks once the settings have been taken: a port is named, and the
// answer time-out leaves room for a packet, which is handed over TimeRX after its last
// byte. Returns what is wrong, or nothing.
std::optional<std::string> checkReady(const RunOptions& options);
// The same for the time limits of the steps of the files: "FILE:LINE: what is wrong", or
// nothing.
std::optional<std::string> checkSteps(const RunOptions& options, const std::vector<Plan>& plans);

// The text of --help and of --version.
std::string usageText();
std::string versionText();

constexpr std::int32_t kMaxPeriodMs = 99999;
constexpr std::int32_t kMaxWaitPortSeconds = 86400;
constexpr std::int32_t kMaxAnswerTimeoutMs = 86400000;

}  // namespace runner
