#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "run_plan.h"
#include "step_machine.h"
#include "step_result.h"

namespace runner {

// The exit statuses of sarvik-run.
namespace exitstatus {
constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kUsageOrPort = 2;
constexpr int kHungUp = 129;       // 128 + SIGHUP
constexpr int kInterrupted = 130;  // 128 + SIGINT
constexpr int kTerminated = 143;   // 128 + SIGTERM
}  // namespace exitstatus

struct StepRef {
    std::size_t file = 0;
    std::size_t step = 0;
    friend bool operator==(const StepRef&, const StepRef&) = default;
};

// How a run ended, counted over the steps of every file. A step that never ran counts as
// skipped, or as an error when the run never began.
struct Summary {
    std::size_t files = 0;
    std::size_t steps = 0;
    std::size_t ran = 0;  // passed, failed, or in error once begun
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t errors = 0;
    std::size_t skipped = 0;
    std::vector<StepRef> failedSteps;  // and the steps in error, in order
    std::optional<StepMachine::Stop> stoppedBy;
    std::optional<StepRef> portLostAt;  // the step in error
    std::string portLost;               // what it says about the lost port
};

Summary summarize(const std::vector<std::vector<StepResult>>& results,
                  std::optional<StepMachine::Stop> stoppedBy);

// A signal outweighs a lost port, which outweighs a failed step; a run passes only when
// every step passed.
int exitStatus(const Summary& summary);

}  // namespace runner
