#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "run_options.h"

namespace runner {

// A file of port names as --ports reads it: one a line, blanks around a name dropped, empty
// lines and lines that begin with "#" passed over. Read as the command files are, as
// anyone's file: a regular file only, and no more of it than a rack can need.
struct PortNamesResult {
    std::optional<std::vector<std::string>> names;
    std::string error;  // none: "FILE: what is wrong" or "FILE:LINE: what is wrong"
};
PortNamesResult loadPortNames(const std::string& path);

constexpr std::size_t kMaxPorts = 256;
constexpr std::size_t kMaxPortNameBytes = 1024;

// Every port the files play on, in the order named: the --port ones, then the file's. A
// port named twice, or two that would share a log file, are refused: "what is wrong".
std::optional<std::string> portsOfRun(const RunOptions& options, const std::vector<std::string>& fromFile,
                                      std::vector<std::string>& ports);

// A port's name as a part of a file's name: "/dev/" dropped, and every byte but a letter,
// a digit, "-", "." and "_" as "_" ("rfc2217://rack:4001" becomes "rfc2217___rack_4001").
std::string fileNameOfPort(const std::string& port);
// The log file of one port of several: "{port}" in the name given replaced by the port's
// file name, or without one the name given is a folder that takes "PORT.log".
std::string logFileOfPort(const std::string& log, const std::string& port);
// The same for the capture of the line, "PORT.pcap" in a folder.
std::string captureFileOfPort(const std::string& capture, const std::string& port);

}  // namespace runner
