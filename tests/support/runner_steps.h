#pragma once

#include <string>
#include <utility>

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
    r.note = std::move(note);
    r.expected = std::move(expected);
    r.received = std::move(received);
    return r;
}

}  // namespace testing_support
