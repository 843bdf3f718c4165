#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace runner {

// Milliseconds on a clock that only goes forward, as the caller reads it.
using Ms = std::int64_t;

struct StepResult {
    enum class Status { NotRun, Passed, Failed, Error, Skipped };
    Status status = Status::NotRun;
    Ms startedAt = 0;  // its command went out, or its wait began
    Ms endedAt = 0;
    // Its command went out, or its wait began: from startedAt to endedAt is its time, also
    // when a signal or a lost port cut it short.
    bool began = false;
    std::string expected;  // Failed: what the step waited for, as a person reads it (UTF-8)
    std::string received;  // Failed: the bytes that had come by then (the last 64 KiB at most)
    std::string note;      // Failed: when a late answer came; Error, Skipped: why (UTF-8)
};

// What a step showed, as its lines stand in the log (Windows-1251, each line without its CR
// LF), for the report: the first kMaxShownBytes of it, and how many bytes after them were
// left out.
struct StepOutput {
    static constexpr std::size_t kMaxShownBytes = 64 * 1024;
    std::string text;
    std::size_t leftOut = 0;
};

}  // namespace runner
