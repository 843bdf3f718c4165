#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_plan.h"
#include "step_result.h"
#include "ui/clock.h"

namespace runner {

// A JUnit XML report as CI systems read it: one <testsuite> per command file, named as the
// file was named, and one <testcase> per step, named by its line and title, with a
// <failure> (the answer was wrong or late), an <error> (the port was lost) or <skipped/>
// (not run). Times are in seconds. Text is UTF-8; what XML cannot carry becomes U+FFFD.
// timestamp: when the run began, "2026-12-14T09:05:03"; left out when empty.
std::string junitXml(const std::vector<Plan>& plans, const std::vector<std::vector<StepResult>>& results,
                     const std::string& timestamp);

// The files played on one port: the results of their steps and what each step showed.
struct PortReport {
    std::string port;
    const std::vector<std::vector<StepResult>>* results = nullptr;
    const std::vector<std::vector<StepOutput>>* output = nullptr;  // none: nothing shown
};
// The same for a run on one port or several. Each test case carries what its step showed
// as the log shows it, in <system-out>, cut after StepOutput::kMaxShownBytes with a note.
// With suitePerPort, there is one <testsuite> per port instead, named as the port was, its
// cases classed by the port and the file.
std::string junitXml(const std::vector<Plan>& plans, const std::vector<PortReport>& ports,
                     const std::string& timestamp, bool suitePerPort);

// The local time as a JUnit timestamp.
std::string junitTimestamp(const ui::LocalTime& t);

// Writes the report whole, or leaves the old file as it was; returns what went wrong.
std::optional<std::string> writeJUnitReport(const std::string& path, std::string_view xml);

// Text as XML carries it in an element, or in an attribute (line breaks kept there too).
std::string xmlEscaped(std::string_view utf8, bool attribute);

}  // namespace runner
