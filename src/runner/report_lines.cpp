/*
 * Turns step results, run summaries and port notices into the one-line texts the runner prints.
 * stepTitle and stepProblem describe one step, progressLine joins them into the line for an ended
 * step, and verdictLine chooses the last line of a single-port run from its summary.
 * rackVerdictLine gives the last line over the exit statuses of several ports, and onPortText puts
 * a port's name into a program line. Every function only builds strings from the plan, result or
 * summary it is given and keeps no state.
 */
#include "report_lines.h"

#include <algorithm>
#include <string_view>

#include "shown_bytes.h"

namespace runner {
namespace {

// Limits that keep each line readable: a title shows at most 60 command bytes, a progress line at
// most 200 received bytes, and a verdict lists at most 10 failed steps before an ellipsis.
constexpr std::size_t kTitleBytes = 60;
constexpr std::size_t kProgressShownBytes = 200;
constexpr std::size_t kVerdictListedSteps = 10;

// The FILE:LINE of the step at index step; step must be below plan.steps.size(), since operator[]
// does not check it.
std::string place(const Plan& plan, std::size_t step) {
    return stepPlace(plan, plan.steps[step]);
}

}  // namespace

std::string stepTitle(const Step& step) {
    // An await step shows only its first text, so such a step must have at least one text.
    if (step.kind == Step::Kind::Await) return "await " + quotedBytes(step.texts.front(), kTitleBytes);
    if (step.kind == Step::Kind::Line) return lineActionText(step.action);
    // A command of exactly 60 bytes is shown whole. From 61 bytes on, only the first 60 are shown
    // and "…" marks the cut.
    if (step.command.size() <= kTitleBytes) return shownText(step.command);
    return shownText(std::string_view(step.command).substr(0, kTitleBytes)) + "…";
}

std::string stepProblem(const StepResult& r, std::size_t maxShownBytes) {
    // Only a failed step has an expectation to set against what came. Skipped, error and not-run
    // results give their note alone, which may be empty.
    if (r.status != StepResult::Status::Failed) return r.note;
    // The received bytes are quoted with at most maxShownBytes of them shown, and any note follows
    // after a comma.
    std::string problem = "ожидался " + r.expected + "; пришло: " + quotedBytes(r.received, maxShownBytes);
    if (!r.note.empty()) problem += ", " + r.note;
    return problem;
}

std::optional<std::string> progressLine(const Plan& plan, std::size_t step, const StepResult& r, bool quiet,
                                        const std::string& port) {
    // Skipped and not-run results both keep the SKIP tag. Every tag is five characters wide so
    // that the columns after it line up.
    const char* tag = "SKIP ";
    switch (r.status) {
        case StepResult::Status::Passed:
            tag = "PASS ";
            break;
        case StepResult::Status::Failed:
            tag = "FAIL ";
            break;
        case StepResult::Status::Error:
            tag = "ERROR";
            break;
        case StepResult::Status::NotRun:
        case StepResult::Status::Skipped:
            break;
    }
    // With quiet, only failed and error steps make a line, and the caller gets nullopt for every
    // other step.
    if (quiet && r.status != StepResult::Status::Failed && r.status != StepResult::Status::Error)
        return std::nullopt;
    // An empty port, the single-port case, leaves the port column out. Otherwise the port name and
    // two spaces come before FILE:LINE.
    std::string line = std::string(tag) + " " + (port.empty() ? std::string() : port + "  ") +
                       place(plan, step) + "  " + stepTitle(plan.steps[step]);
    // The duration appears only for a step that began and was not skipped. For example, startedAt
    // 1012 and endedAt 1024 give "(12 мс)".
    if (r.began && r.status != StepResult::Status::Skipped)
        line += "  (" + std::to_string(r.endedAt - r.startedAt) + " мс)";
    // Every status except Passed gets its reason appended, a skip included.
    if (r.status != StepResult::Status::Passed) line += ": " + stepProblem(r, kProgressShownBytes);
    return line;
}

// Chooses the verdict in a fixed order: a signal first, then a run that never started, then a lost
// port or any step in error, then failures or steps that did not pass, and PASSED only when none
// of these holds. Every line except PASSED ends with the same tally of steps run, total, passed
// and failed.
std::string verdictLine(const Summary& s, const std::vector<Plan>& plans) {
    const std::string tally = "выполнено шагов: " + std::to_string(s.ran) + " из " + std::to_string(s.steps) +
                              ", пройдено: " + std::to_string(s.passed) +
                              ", не пройдено: " + std::to_string(s.failed);
    // The run counts as stopped by a signal only when signalName gives a name for the stop.
    // Otherwise the checks below decide.
    if (const char* signal = s.stoppedBy ? StepMachine::signalName(*s.stoppedBy) : nullptr)
        return std::string("sarvik-run: STOPPED: остановлено сигналом ") + signal + "; " + tally;
    if (s.stoppedBy == StepMachine::Stop::NotStarted)
        return "sarvik-run: PORT ERROR: работа не началась; " + tally;
    if (s.stoppedBy == StepMachine::Stop::PortLost || s.errors > 0) {
        // The place where the port was lost is named only when the summary records one. With no
        // recorded reason, a general "port lost" text is used.
        const std::string where =
            s.portLostAt ? place(plans[s.portLostAt->file], s.portLostAt->step) + ": " : std::string();
        return "sarvik-run: PORT ERROR: " + where + (s.portLost.empty() ? "порт потерян" : s.portLost) +
               "; " + tally;
    }
    // This is also reached when nothing failed but some steps did not pass, for example 3 passed
    // of 5 with the rest skipped. The failed list is then empty, and the line gives the skipped
    // count in its place.
    if (s.failed > 0 || s.passed < s.steps) {
        std::string listed;
        for (std::size_t k = 0; k < s.failedSteps.size() && k < kVerdictListedSteps; ++k) {
            const StepRef& ref = s.failedSteps[k];
            listed += (listed.empty() ? "" : ", ") + place(plans[ref.file], ref.step);
        }
        // With 12 failed steps, for example, the first 10 places are listed and "…" stands for the
        // other 2.
        if (s.failedSteps.size() > kVerdictListedSteps) listed += ", …";
        return "sarvik-run: FAILED: не пройдено шагов: " + std::to_string(s.failed) + " из " +
               std::to_string(s.steps) +
               (listed.empty() ? ", не выполнено: " + std::to_string(s.skipped) : " (" + listed + ")");
    }
    return "sarvik-run: PASSED: пройдены все шаги (шагов: " + std::to_string(s.steps) +
           ", файлов: " + std::to_string(s.files) + ")";
}

namespace {

// The prefix of every program line; onPortText inserts the port name right after it.
constexpr std::string_view kProgram = "sarvik-run: ";

}  // namespace

std::string onPortText(const std::string& port, const std::string& line) {
    // For example, port ttyS0 and "sarvik-run: FAILED: …" give "sarvik-run: ttyS0: FAILED: …". A
    // line without the prefix just gets "ttyS0: " in front.
    if (line.starts_with(kProgram)) return std::string(kProgram) + port + ": " + line.substr(kProgram.size());
    return port + ": " + line;
}

std::string onPortVerdict(const std::string& port, const std::string& verdict) {
    return onPortText(port, verdict);
}

// Counts the ports by exit status and keeps the highest status as the worst, so with the codes 0,
// 1 and 2 a port error outranks a failure. Statuses other than these three raise worst but are
// counted in no tally.
std::string rackVerdictLine(const std::vector<int>& statuses, std::optional<int> signal) {
    std::size_t passed = 0, failed = 0, portErrors = 0;
    int worst = exitstatus::kPassed;
    for (const int status : statuses) {
        passed += status == exitstatus::kPassed;
        failed += status == exitstatus::kFailed;
        portErrors += status == exitstatus::kUsageOrPort;
        worst = std::max(worst, status);
    }
    const std::string tally =
        "портов: " + std::to_string(statuses.size()) + ", пройдены все шаги: " + std::to_string(passed) +
        ", не пройдены: " + std::to_string(failed) + ", ошибка порта: " + std::to_string(portErrors);
    // A signal stops every port, so it decides the verdict before any port's status does. stopFor
    // maps the raw signal number to the stop whose name is shown.
    if (const char* name = signal ? StepMachine::signalName(StepMachine::stopFor(*signal)) : nullptr)
        return std::string(kProgram) + "STOPPED: остановлено сигналом " + name + "; " + tally;
    if (worst == exitstatus::kUsageOrPort) return std::string(kProgram) + "PORT ERROR: " + tally;
    if (worst == exitstatus::kFailed) return std::string(kProgram) + "FAILED: " + tally;
    // An empty statuses list also ends here, as PASSED with 0 ports.
    return std::string(kProgram) +
           "PASSED: пройдены все шаги на всех портах (портов: " + std::to_string(statuses.size()) + ")";
}

std::string waitingForPortText(const std::string& port, int seconds) {
    return port + " занят другой программой: ждём, пока он освободится, до " + std::to_string(seconds) + " с";
}

// The error is followed by a second line pointing to --help, so this text spans two lines.
std::string usageErrorText(const std::string& error) {
    return "sarvik-run: " + error + "\nПодробнее: sarvik-run --help";
}

std::string errorText(const std::string& what) {
    return "sarvik-run: " + what;
}

std::string portNotOpened(const std::string& reason) {
    return "порт не открылся. " + reason;
}

// Built on portNotOpened, so the error line and the reason given for the steps use the same words.
std::string portErrorText(const std::string& reason) {
    return "sarvik-run: PORT ERROR: " + portNotOpened(reason);
}

}  // namespace runner
