/*
 * Reads a --ports file into port names, merges them with the ports named in the options into one
 * run's list, and turns a port name into its log and capture file names. loadPortNames collects
 * bytes piece by piece into a line buffer, and take closes each line. portsOfRun then checks the
 * merged list for its count, for repeated names and for names that would share a file. It uses the
 * same fileOfPort mapping that logFileOfPort and captureFileOfPort apply when the run opens those
 * files.
 */
#include "port_names.h"

#include <set>
#include <string_view>

#include "platform/text_file.h"

namespace runner {
namespace {

constexpr std::string_view kPortPlace = "{port}";

// Only space, tab and CR count as blanks, so a CRLF line loses its CR; an all-blank line gives an
// empty view.
std::string_view trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

PortNamesResult loadPortNames(const std::string& path) {
    std::vector<std::string> names;
    std::string line;
    std::size_t lineNo = 0;
    std::string wrong;
    // Closes the line held in `line`: it counts it, clears the buffer, and passes over blanks and
    // "#" lines. It refuses only when a name would be added past kMaxPorts, so comment lines after
    // the limit still pass.
    const auto take = [&]() -> bool {
        ++lineNo;
        const std::string name(trimmed(line));
        line.clear();
        if (name.empty() || name.front() == '#') return true;
        if (names.size() == kMaxPorts) {
            wrong = path + ":" + std::to_string(lineNo) + ": портов больше " + std::to_string(kMaxPorts);
            return false;
        }
        names.emplace_back(name);
        return true;
    };
    const std::optional<std::string> error = platform::readFileInPieces(path, [&](std::string_view piece) {
        for (const char c : piece) {
            if (c == '\n') {
                if (!take()) return false;
                continue;
            }
            // The line being built is not counted yet, hence lineNo + 1 for its number.
            if (c == '\0') {
                wrong = path + ":" + std::to_string(lineNo + 1) + ": в имени порта нулевой байт";
                return false;
            }
            line += c;
            // Checked on each byte before trimming, so surrounding blanks count toward the limit,
            // and reading stops at once instead of buffering a huge line.
            if (line.size() > kMaxPortNameBytes) {
                wrong = path + ":" + std::to_string(lineNo + 1) + ": имя порта длиннее " +
                        std::to_string(kMaxPortNameBytes) + " байт";
                return false;
            }
        }
        return true;
    });
    if (error) return {std::nullopt, path + ": " + *error};
    // A last line without a newline is taken here; if it is refused, `wrong` is set and checked
    // next.
    if (wrong.empty() && !line.empty()) take();
    if (!wrong.empty()) return {std::nullopt, wrong};
    if (names.empty()) return {std::nullopt, path + ": в файле не назван ни один порт"};
    return {std::move(names), {}};
}

std::optional<std::string> portsOfRun(const RunOptions& o, const std::vector<std::string>& fromFile,
                                      std::vector<std::string>& ports) {
    ports.clear();
    // The order is fixed as --port, the further ports, then the file's names; this is the order of
    // runs and verdicts.
    if (!o.port.empty()) ports.push_back(o.port);
    ports.insert(ports.end(), o.morePorts.begin(), o.morePorts.end());
    ports.insert(ports.end(), fromFile.begin(), fromFile.end());
    // The limit is on the merged list, so 200 names in the file plus 100 on the command line are
    // refused.
    if (ports.size() > kMaxPorts) return "портов больше " + std::to_string(kMaxPorts);
    std::set<std::string> named;
    for (const std::string& port : ports)
        if (!named.insert(port).second) return "порт " + port + " назван дважды";
    // A single port keeps the log and capture names as given, so clashes matter only with several.
    if (ports.size() < 2) return std::nullopt;
    std::set<std::string> logs;
    // Different names can map to one file: "/dev/ttyS0" and "ttyS0" both give "ttyS0", and "a:b"
    // and "a_b" both give "a_b".
    if (!o.logFile.empty())
        for (const std::string& port : ports)
            if (!logs.insert(logFileOfPort(o.logFile, port)).second)
                return "у порта " + port +
                       " тот же файл лога, что у другого: " + logFileOfPort(o.logFile, port);
    std::set<std::string> captures;
    if (!o.captureFile.empty())
        for (const std::string& port : ports)
            if (!captures.insert(captureFileOfPort(o.captureFile, port)).second)
                return "у порта " + port +
                       " тот же файл захвата, что у другого: " + captureFileOfPort(o.captureFile, port);
    return std::nullopt;
}

std::string fileNameOfPort(const std::string& port) {
    std::string name = port.starts_with("/dev/") ? port.substr(5) : port;
    for (char& c : name) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_';
        if (!kept) c = '_';
    }
    // Never a hidden file, nor "." or "..".
    if (name.empty() || name.front() == '.') name.insert(0, "_");
    return name;
}

namespace {

std::string fileOfPort(const std::string& given, const std::string& port, const char* extension) {
    const std::string name = fileNameOfPort(port);
    std::string path = given;
    // Without "{port}" the name is a folder: "logs" and "/dev/ttyS0" give "logs/ttyS0.log", and
    // "logs/" gets no second slash.
    if (path.find(kPortPlace) == std::string::npos)
        return path + (path.ends_with('/') ? "" : "/") + name + extension;
    // Every "{port}" is replaced and no extension is added: "run-{port}.txt" gives
    // "run-ttyS0.txt". The search resumes after the inserted name.
    for (std::size_t at = 0; (at = path.find(kPortPlace, at)) != std::string::npos; at += name.size())
        path.replace(at, kPortPlace.size(), name);
    return path;
}

}  // namespace

std::string logFileOfPort(const std::string& log, const std::string& port) {
    return fileOfPort(log, port, ".log");
}

std::string captureFileOfPort(const std::string& capture, const std::string& port) {
    return fileOfPort(capture, port, ".pcap");
}

}  // namespace runner
