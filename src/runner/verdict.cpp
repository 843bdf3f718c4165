/*
 * Counts the step results of every file of a run into a Summary and turns that summary into the
 * process's exit status. exitStatus() reads only the counts and the stop reason that summarize()
 * stored.
 */
#include "verdict.h"

namespace runner {

Summary summarize(const std::vector<std::vector<StepResult>>& results,
                  std::optional<StepMachine::Stop> stoppedBy) {
    Summary s;
    s.files = results.size();
    s.stoppedBy = stoppedBy;
    for (std::size_t f = 0; f < results.size(); ++f) {
        for (std::size_t k = 0; k < results[f].size(); ++k) {
            const StepResult& r = results[f][k];
            ++s.steps;
            // A skipped step counts as not run even if it began.
            s.ran += r.began && r.status != StepResult::Status::Skipped;
            switch (r.status) {
                case StepResult::Status::Passed:
                    ++s.passed;
                    break;
                case StepResult::Status::Failed:
                    ++s.failed;
                    s.failedSteps.push_back({f, k});
                    break;
                case StepResult::Status::Error:
                    ++s.errors;
                    s.failedSteps.push_back({f, k});
                    // An Error step is listed with the failures; the first one in file and step
                    // order is kept as where the port was lost, along with its note.
                    if (!s.portLostAt) {
                        s.portLostAt = StepRef{f, k};
                        s.portLost = r.note;
                    }
                    break;
                case StepResult::Status::NotRun:
                case StepResult::Status::Skipped:
                    ++s.skipped;
                    break;
            }
        }
    }
    return s;
}

int exitStatus(const Summary& s) {
    if (s.stoppedBy == StepMachine::Stop::HungUp) return exitstatus::kHungUp;
    if (s.stoppedBy == StepMachine::Stop::Interrupted) return exitstatus::kInterrupted;
    if (s.stoppedBy == StepMachine::Stop::Terminated) return exitstatus::kTerminated;
    if (s.stoppedBy == StepMachine::Stop::PortLost || s.stoppedBy == StepMachine::Stop::NotStarted ||
        s.errors > 0)
        return exitstatus::kUsageOrPort;
    // Steps that never ran and no reason why: not a pass.
    if (s.failed > 0 || s.passed < s.steps) return exitstatus::kFailed;
    return exitstatus::kPassed;
}

}  // namespace runner
