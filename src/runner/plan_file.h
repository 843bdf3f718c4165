#pragma once

#include <string>

#include "run_plan.h"

namespace runner {

// Reads a command file named on the command line and makes its steps; a file that cannot
// be read is refused with the system's reason.
PlanResult loadPlan(const std::string& path);

}  // namespace runner
