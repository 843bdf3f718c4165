#pragma once

#include <string>
#include <vector>

namespace app {

// What the command line asks of the program, which otherwise takes no arguments.
struct Invocation {
    enum class Kind { Run, Help, Version, Unknown };
    Kind kind = Kind::Run;
    std::string unknown{};  // the first argument that is no option of the program's
};

// Looked at before Qt starts, so that help, version and a refused command line need no
// display: any -h or --help asks for help, else any -v or --version for the version, else
// the first argument that is none of Qt's own options (-platform, -display...) is unknown.
Invocation askedBeforeStart(const std::vector<std::string>& arguments);

// Looked at once Qt has taken its own options out: whatever is left (an option of Qt's
// that this platform does not take) is unknown.
Invocation askedAfterQt(const std::vector<std::string>& arguments);

// What is written: help and version on standard output, an unknown argument (its line,
// then the usage) on standard error, each ending with a line break.
std::string usageText();
std::string versionText();
std::string unknownArgumentText(const std::string& argument);

// The exit status of a refused command line, as usual for a usage error.
inline constexpr int kUsageErrorStatus = 2;

}  // namespace app
