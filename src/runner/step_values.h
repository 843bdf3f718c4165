#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run_plan.h"
#include "value_text.h"

namespace runner {

// The names of the groups ("(?<NAME>…)") of the step's patterns, whose values it captures.
std::vector<std::string> capturedNames(const Step& step);

// The first value a plan names before any step of it captures it, as the file is refused
// for it: "FILE:LINE: ${NAME}: why".
std::optional<std::string> unsetValue(const Plan& plan);

// The step as it is played with these values: its command, texts and patterns with each
// value in its place. A pattern that does not compile with them is why the step cannot be
// played (UTF-8).
std::optional<std::string> playedStep(const Step& written, const Values& values, Step& played);

}  // namespace runner
