#pragma once

#include <QRegularExpression>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "line_actions.h"
#include "value_text.h"

namespace commands {
class CommandFileLines;
}

namespace runner {

// One step of a run: send a command and check its answer, wait for a text the device
// sends unasked, or act on the line.
struct Step {
    enum class Kind { Command, Await, Line };
    struct Pattern {
        std::string source;  // as written, Windows-1251
        QRegularExpression regex;
    };

    Kind kind = Kind::Command;
    std::string file;     // the included file it stands in; empty: the plan's own
    int line = 0;         // of the command, the await or the action, counted from 1
    std::string command;  // Command: as the window sends it, before the tail
    // Command: the answer holds each of these; Await: the one text waited for.
    std::vector<std::string> texts;
    std::vector<Pattern> patterns;  // Command: the answer matches each
    // Command, Await: the step fails as soon as one of these comes while it is under way.
    std::vector<std::string> forbidden;
    std::vector<Pattern> forbiddenPatterns;
    int retries = 0;                       // Command, Await: how many times more a failed step is played
    std::optional<std::int64_t> withinMs;  // the step's own time limit
    int pausesBefore = 0;                  // empty lines before the command: one period each
    LineAction action;                     // Line
    // A command, text or pattern of the step that names values captured before it (or, a
    // command, writes "$${"): the line as read. The step is played with the values put in.
    struct ValueUse {
        enum class Where { Command, Text, Forbidden, Pattern, ForbiddenPattern };
        Where where = Where::Command;
        std::size_t index = 0;  // in texts, forbidden, patterns or forbiddenPatterns
        int line = 0;           // of its own line
        ValueText text;
    };
    std::vector<ValueUse> uses;
};

// The steps of one command file.
struct Plan {
    std::string file;  // as named on the command line
    std::vector<Step> steps;
};

struct PlanResult {
    std::optional<Plan> plan;
    std::string error;  // when there is none: "FILE:LINE: what is wrong"
};

// "FILE:LINE" of a step, in the file it stands in.
std::string stepPlace(const Plan& plan, const Step& step);

// The steps of the file that "=> include NAME" on `line` names, or why it gives none
// ("FILE:LINE: what is wrong", of whichever file it is in).
using IncludeFile = std::function<PlanResult(const std::string& name, int line)>;

// A runner's file may be longer than the window's 500 lines; the bound only stops a file
// that runs away.
constexpr int kMaxPlanLines = 100000;

// Makes the steps of a file whose lines were read with expectations kept apart. A file is
// refused when it would not play as written (a line the window leaves out for its length,
// lines past those read), when an expectation line or an action on the line does not
// parse, when an expectation stands where it has no command to belong to, and when the file
// has nothing to send, wait for or do (a file of actions alone resets a board). An included
// file's steps stand where its include line does; without `include` the line is refused.
// A value named ("${NAME}") must be captured by a pattern of a step before it.
PlanResult buildPlan(const std::string& file, const commands::CommandFileLines& lines,
                     const IncludeFile& include = {});
// The same for a file that another includes: the values it names may be captured before the
// include line, and are looked for there, in the plan the file's steps stand in.
PlanResult buildIncludedPlan(const std::string& file, const commands::CommandFileLines& lines,
                             const IncludeFile& include = {});

}  // namespace runner
