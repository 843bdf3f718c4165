// Plays a long series of steps through the built sarvik-run against a device that answers
// every command at once, and reports what a step costs:
//
//   sarvik_runner_bench [--steps N] [--timeout-rx MS[,MS...]] [--plain] [--quiet] [--idle-seconds S]
//                       [--ports N[,N...] [--network]] [--no-pexpect]
//
// The device, played here on a pseudo-terminal, answers each CR-terminated "AT<n>" with
// "OK<n>" CR LF as soon as it has read it. The steps are "AT<n>" followed by
// "=> contains OK<n>" (with --plain: the commands alone), in as many command files of at
// most 500 lines as they take, all played in one run. For each TimeRX given (by default the
// program's own, 0, and 5 ms) reported are the wall time of the run, the steps per second,
// and the program's CPU time (user and system, from the kernel's accounting of the waited-for
// child) per step. A run of a one-step file shows the start-up and shut-down on their own.
// --quiet passes -q, so that only the verdict is printed instead of a line per step.
//
// With --ports, instead: for each N given, the same files played at once on N pseudo-terminal
// devices in one run (with -q), and the wall time and the program's CPU time per step of
// every port together, so that the cost of a step can be seen to stay flat as ports are added.
// --network serves the same devices through one ser2net, a board behind each of its ports.
//
// Beside it, the same checks as a pexpect script over pyserial (bench/pexpect_steps.py, run
// by Debian's /usr/bin/python3 with python3-pexpect and python3-serial) against the same
// device: its wall time and CPU per step, with and without its own start-up, so that the
// two read side by side. Without those packages that part is left out and says how to get
// them; --no-pexpect leaves it out.
//
// Then a run that waits S seconds (10 by default; 0 leaves it out) for the device's "READY"
// with nothing else going on, once on the pseudo-terminal and once through ser2net on the
// loopback serving another: the program's CPU time for each. A quiet run sleeps between
// the port's once-a-second probes on either kind of port, so the two should cost alike.

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/child_program.h"
#include "support/runner_program.h"
#include "support/scripted_device.h"
#include "support/ser2net_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// A command file of the window holds at most this many lines.
constexpr int kLinesPerFile = 500;

struct Options {
    int steps = 10000;
    std::vector<int> timeRx{0, 5};
    bool plain = false;
    bool quiet = false;
    int idleSeconds = 10;
    std::vector<int> ports;  // several ports at once, for each count given
    bool network = false;    // the ports through one ser2net
    bool pexpect = true;
};

struct Outcome {
    bool ok = false;
    std::string why;
    double wallSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    int passed = 0;
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: sarvik_runner_bench [--steps N] [--timeout-rx MS[,MS...]] [--plain] [--quiet] "
                 "[--idle-seconds S] [--ports N[,N...] [--network]] [--no-pexpect]\n");
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool hasValue = k + 1 < argc;
        if (arg == "--steps" && hasValue) {
            o.steps = std::atoi(argv[++k]);
        } else if (arg == "--timeout-rx" && hasValue) {
            o.timeRx.clear();
            for (const QString& ms : QString::fromLocal8Bit(argv[++k]).split(','))
                o.timeRx.push_back(ms.toInt());
        } else if (arg == "--plain") {
            o.plain = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--no-pexpect") {
            o.pexpect = false;
        } else if (arg == "--network") {
            o.network = true;
        } else if (arg == "--ports" && hasValue) {
            for (const QString& n : QString::fromLocal8Bit(argv[++k]).split(','))
                o.ports.push_back(n.toInt());
        } else if (arg == "--idle-seconds" && hasValue) {
            o.idleSeconds = std::atoi(argv[++k]);
        } else {
            usage();
        }
    }
    if (o.steps < 1 || o.timeRx.empty() || o.idleSeconds < 0) usage();
    return o;
}

double seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Writes the command files for steps 1..steps into the folder; returns their names.
QStringList writeFiles(const QString& folder, int steps, bool plain) {
    const int stepsPerFile = plain ? kLinesPerFile : kLinesPerFile / 2;
    QStringList names;
    for (int first = 1; first <= steps; first += stepsPerFile) {
        const QString name = QStringLiteral("steps-%1.txt").arg(names.size(), 3, 10, QLatin1Char('0'));
        QByteArray text;
        for (int n = first; n < first + stepsPerFile && n <= steps; ++n) {
            text += "AT" + QByteArray::number(n) + "\r\n";
            if (!plain) text += "=> contains OK" + QByteArray::number(n) + "\r\n";
        }
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(2);
        }
        names << name;
    }
    return names;
}

Outcome playOnce(const QString& folder, const QStringList& files, int steps, int timeRx, bool quiet) {
    testing_support::ScriptedDevice device;
    std::string wire;
    for (int n = 1; n <= steps; ++n) {
        const std::string command = "AT" + std::to_string(n);
        device.answer(command, {{0, "OK" + std::to_string(n) + "\r\n"}});
        wire += command + "\r";
    }
    QStringList arguments{"--port", QString::fromStdString(device.path()), "--timeout-rx",
                          QString::number(timeRx)};
    if (quiet) arguments << "-q";

    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const Clock::time_point start = Clock::now();
    testing_support::ChildProgram program(testing_support::sarvikRun(folder, arguments + files));
    const bool played = device.play(program, 600000 + steps * 100);
    const int status = program.wait();
    const Clock::time_point end = Clock::now();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);

    Outcome out;
    out.wallSeconds = std::chrono::duration<double>(end - start).count();
    out.userSeconds = seconds(after.ru_utime) - seconds(before.ru_utime);
    out.systemSeconds = seconds(after.ru_stime) - seconds(before.ru_stime);
    const QStringList lines = QString::fromStdString(program.errors()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) out.passed += line.startsWith(QLatin1String("PASS ")) ? 1 : 0;
    const bool verdictPassed =
        !lines.isEmpty() && lines.last().startsWith(QLatin1String("sarvik-run: PASSED"));
    if (!played)
        out.why = "the run did not end in time";
    else if (status != 0 || !verdictPassed)
        out.why = "exit status " + std::to_string(status) +
                  ", last line: " + (lines.isEmpty() ? std::string() : lines.last().toStdString());
    else if (!quiet && out.passed != steps)
        out.why = std::to_string(out.passed) + " steps passed of " + std::to_string(steps);
    else if (device.received() != wire)
        out.why = "the device received other bytes than the commands";
    out.ok = out.why.empty();
    return out;
}

// The same steps on `ports` devices at once, in one run.
Outcome playOnPorts(const QString& folder, const QStringList& files, int steps, int ports, bool network) {
    std::vector<std::unique_ptr<testing_support::ScriptedDevice>> devices;
    std::vector<testing_support::ScriptedDevice*> played;
    QStringList arguments{"-q"};
    std::string wire;
    for (int n = 1; n <= steps; ++n) wire += "AT" + std::to_string(n) + "\r";
    for (int k = 0; k < ports; ++k) {
        auto device = std::make_unique<testing_support::ScriptedDevice>();
        for (int n = 1; n <= steps; ++n)
            device->answer("AT" + std::to_string(n), {{0, "OK" + std::to_string(n) + "\r\n"}});
        played.push_back(device.get());
        devices.push_back(std::move(device));
    }
    std::vector<std::string> paths;
    for (const auto& d : devices) paths.push_back(d->path());
    testing_support::Ser2netServer server(paths, folder.toStdString());
    if (network) server.start();
    for (int k = 0; k < ports; ++k)
        arguments << "--port" << QString::fromStdString(network ? server.portName(k) : paths[k]);
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const Clock::time_point start = Clock::now();
    testing_support::ChildProgram program(testing_support::sarvikRun(folder, arguments + files));
    const bool done = testing_support::ScriptedDevice::playAll(program, played, 600000 + steps * 100);
    const int status = program.wait();
    const Clock::time_point end = Clock::now();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    Outcome out;
    out.wallSeconds = std::chrono::duration<double>(end - start).count();
    out.userSeconds = seconds(after.ru_utime) - seconds(before.ru_utime);
    out.systemSeconds = seconds(after.ru_stime) - seconds(before.ru_stime);
    const QStringList lines = QString::fromStdString(program.errors()).split('\n', Qt::SkipEmptyParts);
    if (!done)
        out.why = "the run did not end in time";
    else if (status != 0)
        out.why = "exit status " + std::to_string(status) +
                  ", last line: " + (lines.isEmpty() ? std::string() : lines.last().toStdString());
    for (const auto& d : devices)
        if (out.why.empty() && d->received() != wire)
            out.why = "a device received other bytes than the commands";
    out.ok = out.why.empty();
    return out;
}

constexpr const char* kPython = "/usr/bin/python3";

bool pexpectPresent() {
    testing_support::ChildProgram check({kPython, {"-c", "import pexpect, pexpect.fdpexpect, serial"}});
    return check.finish(10000) && check.wait() == 0;
}

// The pexpect script's `steps` checks against a device that answers as playOnce's does.
Outcome pexpectOnce(int steps) {
    testing_support::ScriptedDevice device;
    std::string wire;
    for (int n = 1; n <= steps; ++n) {
        const std::string command = "AT" + std::to_string(n);
        device.answer(command, {{0, "OK" + std::to_string(n) + "\r\n"}});
        wire += command + "\r";
    }
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const Clock::time_point start = Clock::now();
    testing_support::ChildProgram program(
        {kPython, {SARVIK_PEXPECT_SCRIPT, device.path(), std::to_string(steps)}});
    const bool played = device.play(program, 600000 + steps * 100);
    const int status = program.wait();
    const Clock::time_point end = Clock::now();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);

    Outcome out;
    out.wallSeconds = std::chrono::duration<double>(end - start).count();
    out.userSeconds = seconds(after.ru_utime) - seconds(before.ru_utime);
    out.systemSeconds = seconds(after.ru_stime) - seconds(before.ru_stime);
    if (!played)
        out.why = "the script did not end in time";
    else if (status != 0 || program.output() != "PASSED " + std::to_string(steps) + "\n")
        out.why = "exit status " + std::to_string(status) + ": " + program.errors();
    else if (device.received() != wire)
        out.why = "the device received other bytes than the commands";
    out.ok = out.why.empty();
    return out;
}

// One await of the device's "READY", which it sends idleSeconds after the port has opened;
// through ser2net when `network`.
Outcome idleOnce(int idleSeconds, bool network) {
    QTemporaryDir folder;
    QFile file(QDir(folder.path()).filePath(QStringLiteral("idle.txt")));
    const QByteArray text =
        "=> await READY\r\n=> within " + QByteArray::number(idleSeconds * 1000 + 5000) + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(2);
    }
    file.close();
    testing_support::ScriptedDevice device;
    device.onOpen({{idleSeconds * 1000, "READY\r\n"}});
    testing_support::Ser2netServer server(device.path(), folder.path().toStdString());
    if (network) server.start();
    const QString port = QString::fromStdString(network ? server.portName() : device.path());

    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const Clock::time_point start = Clock::now();
    testing_support::ChildProgram program(
        testing_support::sarvikRun(folder.path(), {"--port", port, "--baud", "115200", "idle.txt"}));
    const bool played = device.play(program, idleSeconds * 1000 + 30000);
    const int status = program.wait();
    const Clock::time_point end = Clock::now();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);

    Outcome out;
    out.wallSeconds = std::chrono::duration<double>(end - start).count();
    out.userSeconds = seconds(after.ru_utime) - seconds(before.ru_utime);
    out.systemSeconds = seconds(after.ru_stime) - seconds(before.ru_stime);
    if (!played)
        out.why = "the run did not end in time";
    else if (status != 0)
        out.why = "exit status " + std::to_string(status) + ": " + program.errors();
    out.ok = out.why.empty();
    return out;
}

void printIdle(const char* what, const Outcome& r) {
    if (!r.ok) {
        std::printf("%s: FAILED: %s\n", what, r.why.c_str());
        return;
    }
    std::printf("%s: %.2f s wall, program CPU %.3f s (user %.3f s, system %.3f s)\n", what, r.wallSeconds,
                r.userSeconds + r.systemSeconds, r.userSeconds, r.systemSeconds);
}

void print(const char* what, const Outcome& r, int steps, double startupCpu) {
    if (!r.ok) {
        std::printf("%s: FAILED: %s\n", what, r.why.c_str());
        return;
    }
    const double cpu = r.userSeconds + r.systemSeconds;
    std::printf("%s: %d steps in %.2f s wall, %.0f steps/s, %.3f ms wall per step\n", what, steps,
                r.wallSeconds, steps / r.wallSeconds, 1000 * r.wallSeconds / steps);
    std::printf(
        "  program CPU %.2f s (user %.2f s, system %.2f s): %.3f ms per step, %.3f ms without the "
        "start-up\n",
        cpu, r.userSeconds, r.systemSeconds, 1000 * cpu / steps, 1000 * (cpu - startupCpu) / steps);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    const QStringList files = writeFiles(folder.path(), options.steps, options.plain);
    std::printf("sarvik-run: %s\n%d steps (%s) in %lld command files%s\n", SARVIK_RUN_PROGRAM, options.steps,
                options.plain ? "commands alone" : "each with \"contains\"",
                static_cast<long long>(files.size()), options.quiet ? ", -q" : "");

    QTemporaryDir alone;
    const QStringList one = writeFiles(alone.path(), 1, options.plain);
    const Outcome startup = playOnce(alone.path(), one, 1, options.timeRx.front(), options.quiet);
    if (startup.ok)
        std::printf("start-up and shut-down (a one-step run): %.1f ms wall, %.1f ms program CPU\n",
                    1000 * startup.wallSeconds, 1000 * (startup.userSeconds + startup.systemSeconds));
    else
        std::printf("one-step run: FAILED: %s\n", startup.why.c_str());

    bool allOk = startup.ok;
    if (!options.ports.empty()) {
        for (const int n : options.ports) {
            const Outcome r = playOnPorts(folder.path(), files, options.steps, n, options.network);
            if (!r.ok) {
                std::printf("%d ports: FAILED: %s\n", n, r.why.c_str());
                allOk = false;
                continue;
            }
            const double all = double(options.steps) * n;
            const double cpu = r.userSeconds + r.systemSeconds;
            std::printf(
                "%d %s: %d steps each in %.2f s wall, %.3f ms wall per step of a port; program CPU "
                "%.2f s (user %.2f s, system %.2f s), %.3f ms per step of all ports\n",
                n, options.network ? "ports through ser2net" : "ports", options.steps, r.wallSeconds, 1000 * r.wallSeconds / options.steps, cpu, r.userSeconds,
                r.systemSeconds, 1000 * cpu / all);
        }
        return allOk ? 0 : 1;
    }
    for (const int timeRx : options.timeRx) {
        const Outcome r = playOnce(folder.path(), files, options.steps, timeRx, options.quiet);
        const std::string what = "TimeRX " + std::to_string(timeRx) + " ms";
        print(what.c_str(), r, options.steps, startup.userSeconds + startup.systemSeconds);
        allOk = allOk && r.ok;
    }
    if (options.pexpect && !options.plain) {
        if (!pexpectPresent()) {
            std::printf("pexpect+pyserial: left out (apt-get install python3-pexpect python3-serial)\n");
        } else {
            const Outcome alone = pexpectOnce(1);
            const Outcome r = pexpectOnce(options.steps);
            if (alone.ok)
                std::printf(
                    "pexpect+pyserial, start-up and shut-down (one step): %.1f ms wall, %.1f ms CPU\n",
                    1000 * alone.wallSeconds, 1000 * (alone.userSeconds + alone.systemSeconds));
            print("pexpect+pyserial, the same checks", r, options.steps,
                  alone.ok ? alone.userSeconds + alone.systemSeconds : 0);
            allOk = allOk && alone.ok && r.ok;
        }
    }
    if (options.idleSeconds > 0) {
        std::printf("idle for %d s, waiting for the device's READY:\n", options.idleSeconds);
        const Outcome local = idleOnce(options.idleSeconds, false);
        printIdle("  local pseudo-terminal", local);
        const Outcome network = idleOnce(options.idleSeconds, true);
        printIdle("  ser2net on the loopback", network);
        allOk = allOk && local.ok && network.ok;
    }
    return allOk ? 0 : 1;
}
