#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "junit_report.h"
#include "plan_file.h"
#include "platform/linux_port_list.h"
#include "platform/network_serial_port.h"
#include "platform/switching_serial_port.h"
#include "platform/termios_serial_port.h"
#include "report_lines.h"
#include "run_options.h"
#include "session.h"
#include "settings_options.h"
#include "signal_watch.h"
#include "ui/clock.h"
#include "verdict.h"

namespace {

void say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// A report is written before the port is touched, every step in it not run: a path that
// cannot take it stops the run at once, and no report of an earlier run is left to be
// taken for this one's.
bool writeReport(const runner::RunOptions& options, const std::vector<runner::Plan>& plans,
                 const std::vector<std::vector<runner::StepResult>>& results, const std::string& timestamp) {
    if (options.junitFile.empty()) return true;
    const std::optional<std::string> error =
        runner::writeJUnitReport(options.junitFile, runner::junitXml(plans, results, timestamp));
    if (error) say(runner::errorText(*error));
    return !error;
}

int play(const runner::RunOptions& options, const std::vector<runner::Plan>& plans,
         runner::SignalWatch& stopSignals) {
    ui::WallClock clock;
    // A local device, or a port on the network for a name rfc2217://HOST:PORT.
    platform::SwitchingSerialPort port(std::make_unique<platform::TermiosSerialPort>(),
                                       std::make_unique<platform::NetworkSerialPort>());
    platform::LinuxPortList ports;
    runner::Session session(options, plans, {port, ports, clock});
    runner::StepMachine& machine = session.machine();
    const std::string timestamp = runner::junitTimestamp(clock.now());
    if (!writeReport(options, plans, machine.results(), timestamp)) return runner::exitstatus::kUsageOrPort;

    std::optional<std::string> unstarted = session.openLog();
    if (unstarted) {
        say(runner::errorText(*unstarted));
    } else if ((unstarted = session.openPort(stopSignals)) && !session.signalWhileOpening()) {
        say(runner::portErrorText(*unstarted));
        *unstarted = runner::portNotOpened(*unstarted);
    }
    if (const std::optional<int> signal = session.signalWhileOpening()) {
        machine.stop(clock.steadyMs(), runner::StepMachine::stopFor(*signal));
    } else if (unstarted) {
        machine.stop(clock.steadyMs(), runner::StepMachine::Stop::NotStarted, *unstarted);
    } else {
        if (!session.portNotice().empty()) say(runner::errorText(session.portNotice()));
        if (!session.notKeptAtOpen().empty())
            say(runner::errorText(session.portName() + ": " + runner::notKeptText(session.notKeptAtOpen())));
        session.notKept = [&](const std::vector<platform::LineControl>& missed) {
            const auto [file, step] = machine.position();
            say(runner::errorText(runner::stepPlace(plans[file], plans[file].steps[step]) + ": " +
                                  runner::notKeptText(missed)));
        };
        machine.stepEnded = [&](std::size_t file, std::size_t step) {
            const std::optional<std::string> line =
                runner::progressLine(plans[file], step, machine.results()[file][step], options.quiet);
            if (line) say(*line);
        };
        session.logFailed = [](const std::string& why) { say(runner::errorText(why)); };
        session.run(stopSignals);
    }
    // In this order: the port and its lock, the log file, the report, the verdict.
    session.close();
    const runner::Summary summary = runner::summarize(machine.results(), machine.stoppedBy());
    int status = runner::exitStatus(summary);
    // A run that passed without its report would pass unseen by the CI system reading it.
    if (!writeReport(options, plans, machine.results(), timestamp) && status == runner::exitstatus::kPassed)
        status = runner::exitstatus::kUsageOrPort;
    if (!unstarted || session.signalWhileOpening()) say(runner::verdictLine(summary, plans));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The system's texts (why a port or a file would not open) in the user's language, as
    // the window has them.
    std::setlocale(LC_ALL, "");
    // A closed pipe on standard error must not end a run before it has let the port go.
    std::signal(SIGPIPE, SIG_IGN);

    const runner::ParsedCommandLine parsed =
        runner::parseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (parsed.action) {
        case runner::ParsedCommandLine::Action::Help:
            std::cout << runner::usageText() << std::flush;
            return std::cout ? 0 : 1;
        case runner::ParsedCommandLine::Action::Version:
            std::cout << runner::versionText() << std::flush;
            return std::cout ? 0 : 1;
        case runner::ParsedCommandLine::Action::Refused:
            say(runner::usageErrorText(parsed.error));
            return runner::exitstatus::kUsageOrPort;
        case runner::ParsedCommandLine::Action::Run:
            break;
    }
    // From here on a signal waits for the run to end in order.
    runner::SignalWatch stopSignals;
    runner::RunOptions options = parsed.options;
    if (!options.settingsDir.empty()) {
        if (const std::optional<std::string> error = runner::loadSettings(options)) {
            say(runner::errorText(*error));
            return runner::exitstatus::kUsageOrPort;
        }
    }
    if (const std::optional<std::string> error = runner::checkReady(options)) {
        say(runner::usageErrorText(*error));
        return runner::exitstatus::kUsageOrPort;
    }
    std::vector<runner::Plan> plans;
    for (const std::string& file : options.files) {
        runner::PlanResult loaded = runner::loadPlan(file);
        if (!loaded.plan) {
            say(runner::errorText(loaded.error));
            return runner::exitstatus::kUsageOrPort;
        }
        plans.push_back(std::move(*loaded.plan));
    }
    if (const std::optional<std::string> error = runner::checkSteps(options, plans)) {
        say(runner::errorText(*error));
        return runner::exitstatus::kUsageOrPort;
    }
    return play(options, plans, stopSignals);
}
