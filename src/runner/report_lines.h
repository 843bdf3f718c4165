#pragma once

#include <optional>
#include <string>

#include "run_plan.h"
#include "step_result.h"
#include "verdict.h"

namespace runner {

// A step as a person finds it in the file: the command (non-printable bytes as "$XX",
// cut after 60 bytes), the await and its text, or the action on the line ("pulse dtr 100").
std::string stepTitle(const Step& step);

// Why a step did not pass, on one line: what it expected, what came and when; or why it
// was skipped or in error.
std::string stepProblem(const StepResult& result, std::size_t maxShownBytes);

// The progress line of an ended step on standard error ("PASS  FILE:LINE  TITLE  (12 мс)");
// with --quiet, only the lines of the steps that failed or were in error are printed.
// On one port of several, the port's name comes before the file's.
std::optional<std::string> progressLine(const Plan& plan, std::size_t step, const StepResult& result,
                                        bool quiet, const std::string& port = {});

// The last line of a run, which --quiet prints too.
std::string verdictLine(const Summary& summary, const std::vector<Plan>& plans);

// With several ports: a line of the program's about one port ("sarvik-run: PORT: ..."), and
// the last line of the run, over the exit statuses of every port; a signal stops them all.
std::string onPortText(const std::string& port, const std::string& line);
std::string onPortVerdict(const std::string& port, const std::string& verdict);
std::string rackVerdictLine(const std::vector<int>& statuses, std::optional<int> signal);
// A port that another program holds is waited for.
std::string waitingForPortText(const std::string& port, int seconds);

// The lines for a run that could not start: a usage error, which points to --help, or a
// port that would not open (the reason as the window gives it).
std::string usageErrorText(const std::string& error);
// Anything else the program has to say, on a line of its own: a file it cannot read or
// write, a notice about the port.
std::string errorText(const std::string& what);
std::string portErrorText(const std::string& reason);
// Why the steps of a run whose port did not open could not run, as its error line says it.
std::string portNotOpened(const std::string& reason);

}  // namespace runner
