#include "plan_file.h"

#include "commands/command_file_lines.h"
#include "platform/text_file.h"

namespace runner {

PlanResult loadPlan(const std::string& path) {
    commands::CommandFileLines lines;
    lines.separateExpectations();
    lines.limitLines(kMaxPlanLines);
    // A line too long for the window refuses the file: nothing after it is needed, however
    // big the file is.
    lines.stopAtLineLength(commands::CommandFileLines::kMaxCommandChars + 1);
    // Past the last line read one more piece tells whether the file goes on.
    const std::optional<std::string> error = platform::readFileInPieces(
        path, [&lines](std::string_view piece) { return lines.feed(piece) || !lines.restKnown(); });
    if (error) return {std::nullopt, path + ": " + *error};
    lines.finish();
    return buildPlan(path, lines);
}

}  // namespace runner
