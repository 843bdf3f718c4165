#include <algorithm>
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
#include "port_names.h"
#include "rack.h"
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

// One port of the run, with its own line, engine and session; the options are the run's,
// with the port's name and its log file.
struct PortRun {
    runner::RunOptions options;
    platform::SwitchingSerialPort port{std::make_unique<platform::TermiosSerialPort>(),
                                       std::make_unique<platform::NetworkSerialPort>()};
    std::unique_ptr<runner::Session> session;
    std::vector<std::vector<std::string>> shown;  // what each step showed, for the report
};

// A report is written before the port is touched, every step in it not run: a path that
// cannot take it stops the run at once, and no report of an earlier run is left to be
// taken for this one's.
bool writeReport(const runner::RunOptions& options, const std::vector<runner::Plan>& plans,
                 const std::vector<std::unique_ptr<PortRun>>& runs, const std::string& timestamp) {
    if (options.junitFile.empty()) return true;
    std::vector<runner::PortReport> ports;
    for (const std::unique_ptr<PortRun>& run : runs)
        ports.push_back({run->options.port, &run->session->machine().results(), &run->session->stepOutput()});
    const std::optional<std::string> error = runner::writeJUnitReport(
        options.junitFile, runner::junitXml(plans, ports, timestamp, runs.size() > 1));
    if (error) say(runner::errorText(*error));
    return !error;
}

int play(const runner::RunOptions& options, const std::vector<std::string>& portNames,
         const std::vector<runner::Plan>& plans, runner::SignalWatch& stopSignals) {
    ui::WallClock clock;
    // A local device, or a port on the network for a name rfc2217://HOST:PORT.
    platform::LinuxPortList ports;
    const bool several = portNames.size() > 1;
    std::vector<std::unique_ptr<PortRun>> runs;
    std::vector<runner::Session*> sessions;
    for (const std::string& name : portNames) {
        auto run = std::make_unique<PortRun>();
        run->options = options;
        run->options.port = name;
        // What the settings remember of their port names that port alone.
        if (name != options.port) run->options.portIdentity.clear();
        if (several && !options.logFile.empty())
            run->options.logFile = runner::logFileOfPort(options.logFile, name);
        if (several && !options.captureFile.empty())
            run->options.captureFile = runner::captureFileOfPort(options.captureFile, name);
        run->session = std::make_unique<runner::Session>(run->options, plans,
                                                         runner::Session::Parts{run->port, ports, clock});
        sessions.push_back(run->session.get());
        runs.push_back(std::move(run));
    }
    const std::string timestamp = runner::junitTimestamp(clock.now());
    if (!writeReport(options, plans, runs, timestamp)) return runner::exitstatus::kUsageOrPort;

    // With several ports, each line says which port it is about.
    const auto onPort = [several](const std::string& port, const std::string& line) {
        return several ? runner::onPortText(port, line) : line;
    };
    runner::Rack rack(sessions, clock);
    rack.setBusyWaitMs(std::int64_t(options.waitPortSeconds) * 1000);
    std::vector<bool> unstarted(runs.size(), false);
    rack.notStarted = [&](std::size_t k, const std::string& why, bool log) {
        unstarted[k] = true;
        say(log ? runner::errorText(why) : runner::portErrorText(why));
    };
    rack.waitingForPort = [&](std::size_t k, const std::string&) {
        say(runner::errorText(runner::waitingForPortText(runs[k]->options.port, options.waitPortSeconds)));
    };
    rack.started = [&](std::size_t k) {
        runner::Session& session = *runs[k]->session;
        runner::StepMachine& machine = session.machine();
        const std::string& port = runs[k]->options.port;
        if (!session.portNotice().empty()) say(runner::errorText(session.portNotice()));
        if (!session.notKeptAtOpen().empty())
            say(runner::errorText(session.portName() + ": " + runner::notKeptText(session.notKeptAtOpen())));
        session.notKept = [&, port](const std::vector<platform::LineControl>& missed) {
            const auto [file, step] = machine.position();
            say(onPort(port, runner::errorText(runner::stepPlace(plans[file], plans[file].steps[step]) + ": " +
                                               runner::notKeptText(missed))));
        };
        machine.stepEnded = [&, port](std::size_t file, std::size_t step) {
            const std::optional<std::string> line =
                runner::progressLine(plans[file], step, machine.results()[file][step], options.quiet,
                                     several ? port : std::string());
            if (line) say(*line);
        };
        session.logFailed = [](const std::string& why) { say(runner::errorText(why)); };
    };
    rack.run(stopSignals);

    // In this order: the ports and their locks, the log files, the report, the verdict.
    for (runner::Session* session : sessions) session->close();
    int status = runner::exitstatus::kPassed;
    std::vector<int> statuses;
    std::vector<std::string> verdicts;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const runner::StepMachine& machine = runs[k]->session->machine();
        const runner::Summary summary = runner::summarize(machine.results(), machine.stoppedBy());
        statuses.push_back(runner::exitStatus(summary));
        // Signals outweigh a lost port, which outweighs a failed step: the worst port's.
        status = std::max(status, statuses.back());
        if (!unstarted[k] || rack.stoppedWhileOpening(k))
            verdicts.push_back(
                several ? runner::onPortVerdict(runs[k]->options.port, runner::verdictLine(summary, plans))
                        : runner::verdictLine(summary, plans));
    }
    // A run that passed without its report would pass unseen by the CI system reading it.
    if (!writeReport(options, plans, runs, timestamp) && status == runner::exitstatus::kPassed)
        status = runner::exitstatus::kUsageOrPort;
    for (const std::string& line : verdicts) say(line);
    if (several) say(runner::rackVerdictLine(statuses, rack.signal()));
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
    std::vector<std::string> fromFile;
    if (!options.portsFile.empty()) {
        runner::PortNamesResult loaded = runner::loadPortNames(options.portsFile);
        if (!loaded.names) {
            say(runner::errorText(loaded.error));
            return runner::exitstatus::kUsageOrPort;
        }
        fromFile = std::move(*loaded.names);
    }
    std::vector<std::string> portNames;
    if (const std::optional<std::string> error = runner::portsOfRun(options, fromFile, portNames)) {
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
    return play(options, portNames, plans, stopSignals);
}
