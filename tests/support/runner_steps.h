#pragma once

#include <QChar>
#include <QString>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "runner/run_plan.h"
#include "runner/step_result.h"

namespace testing_support {

// A step that sends text from the given line of its file.
inline runner::Step commandStep(int line, std::string text) {
    runner::Step s;
    s.line = line;
    s.command = std::move(text);
    return s;
}

// A step that waits for text from the device.
inline runner::Step awaitStep(int line, std::string text) {
    runner::Step s;
    s.kind = runner::Step::Kind::Await;
    s.line = line;
    s.texts = {std::move(text)};
    return s;
}

// How a step ended, and what it looked for and got.
inline runner::StepResult stepResult(runner::StepResult::Status status, runner::Ms started = 0,
                                     runner::Ms ended = 0, std::string note = {}, std::string expected = {},
                                     std::string received = {}) {
    runner::StepResult r;
    r.status = status;
    r.startedAt = started;
    r.endedAt = ended;
    // A step that passed, failed or had the port lost under it began; any other only when the
    // test says so.
    r.began = status == runner::StepResult::Status::Passed || status == runner::StepResult::Status::Failed ||
              status == runner::StepResult::Status::Error;
    r.note = std::move(note);
    r.expected = std::move(expected);
    r.received = std::move(received);
    return r;
}

// How a run ended, one letter a step and "|" between files: P passed, F failed, L failed
// with an answer that came whole but late, E in error (the port lost under it), I cut short
// by a signal, S skipped, U kept from running by a port that did not open, N not run yet.
// Each step begins where the one before it ended.
inline std::vector<std::vector<runner::StepResult>> resultsOf(const QString& letters) {
    using Status = runner::StepResult::Status;
    std::vector<std::vector<runner::StepResult>> out(1);
    runner::Ms at = 0;
    for (const QChar c : letters) {
        if (c == '|') {
            out.emplace_back();
            continue;
        }
        runner::StepResult r;
        if (c == 'P') {
            r = stepResult(Status::Passed, at, at + 10);
        } else if (c == 'F') {
            r = stepResult(Status::Failed, at, at + 1001, {}, "ответ в пределах 1000 мс");
        } else if (c == 'L') {
            r = stepResult(Status::Failed, at, at + 51, "ответ пришёл целиком только через 51 мс",
                           "ответ в пределах 50 мс", "OK\r\n");
        } else if (c == 'E') {
            r = stepResult(Status::Error, at, at + 5, "порт потерян: gone");
        } else if (c == 'I') {
            r = stepResult(Status::Skipped, at, at + 500, "прерван: остановлено сигналом SIGINT");
            r.began = true;
        } else if (c == 'U') {
            r = stepResult(Status::Error, at, at, "не выполнен: порт не открылся. gone");
            r.began = false;
        } else if (c == 'S') {
            r = stepResult(Status::Skipped, at, at, "не выполнен");
        } else {
            r = stepResult(Status::NotRun);
        }
        at = r.endedAt;
        out.back().push_back(std::move(r));
    }
    return out;
}

// Plans that the results of resultsOf() are for: "one.txt", then "two.txt" and on, a
// command "C" a line.
inline std::vector<runner::Plan> plansFor(const std::vector<std::vector<runner::StepResult>>& results) {
    std::vector<runner::Plan> plans;
    const char* names[] = {"one.txt", "two.txt", "three.txt"};
    for (std::size_t f = 0; f < results.size(); ++f) {
        runner::Plan plan{f < 3 ? names[f] : "more.txt", {}};
        for (std::size_t k = 0; k < results[f].size(); ++k)
            plan.steps.push_back(commandStep(static_cast<int>(k) + 1, "C"));
        plans.push_back(std::move(plan));
    }
    return plans;
}

}  // namespace testing_support
