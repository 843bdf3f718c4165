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

// Looked at before Qt starts, so that help and version need no display: any -h or --help
// asks for help, else any -v or --version for the version.
Invocation askedBeforeStart(const std::vector<std::string>& arguments);

// Looked at once Qt has taken its own options (-platform, -display...) out: whatever is
// left is unknown.
Invocation askedAfterQt(const std::vector<std::string>& arguments);

// What is written: help and version on standard output, an unknown argument (its line,
// then the usage) on standard error, each ending with a line break.
std::string usageText();
std::string versionText();
std::string unknownArgumentText(const std::string& argument);

// The exit status of a refused command line, as usual for a usage error.
inline constexpr int kUsageErrorStatus = 2;

}  // namespace app
