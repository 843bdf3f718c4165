// Measures what the macro lists cost at start-up and on a save, with a CmdConfig of 100
// lists whose every field is full (10 MB), a full history and a settings file:
//
//   sarvik_startup_bench [--saves N]
//
// Reported: the time from main() to the first paint of the main window (and, coarser, from
// the start of the process), the part of it spent in the main window's creation, one
// LoadCmdConfig on its own, N runs of SaveAllListCmd, and the resident memory afterwards.
// Run it on the display the terminal is used on (DISPLAY set) or offscreen.

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/window/program.h"
#include "macros/window/macro_store.h"
#include "platform/linux_port_list.h"
#include "platform/termios_serial_port.h"
#include "printed_dialogs.h"
#include "support/cfg_terminal_image.h"
#include "support/cmd_config_image.h"
#include "ui/window/widgets.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string text(std::size_t length, char first) {
    std::string s(length, ' ');
    for (std::size_t k = 0; k < length; ++k) s[k] = static_cast<char>(first + k % 26);
    return s;
}

void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A terminal that has been used a lot: every text of every list at its longest.
void prepareFiles() {
    testing_support::CmdConfigImage lists;
    for (int n = 1; n <= 100; ++n) {
        lists.setListName(n, text(151, 'A'));
        for (int i = 1; i <= 48; ++i) {
            lists.setMacroCmd(n, i, text(251, 'a'));
            lists.setMacroName(n, i, text(51, 'A'));
            for (int j = 1; j <= 12; ++j) lists.setMacroHelp(n, i, j, text(151, 'a'));
        }
    }
    writeFile("CmdConfig", lists.bytes());
    std::string history;
    for (int k = 0; k < 50; ++k) history += char(254) + text(254, char('a' + k % 26)) + '\0';
    writeFile("OldCmd", history);
    testing_support::CfgTerminalImage settings = testing_support::CfgTerminalImage::startValues();
    settings.putString(12, text(250, 'f'));
    settings.putString(285, text(250, 'c'));
    writeFile("CfgTerminal", settings.bytes());
}

// Milliseconds since the kernel started this process, to the kernel's 10 ms tick.
double msSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    for (int k = 3; k <= 22; ++k) fields >> field;  // field 22: start time in clock ticks
    const double startTicks = std::stod(field);
    std::ifstream uptime("/proc/uptime");
    double upSeconds = 0;
    uptime >> upSeconds;
    return upSeconds * 1000.0 - startTicks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

using bench::PrintedDialogs;

// Notes the first paint of a widget and ends a loop.
class FirstPaint final : public QObject {
public:
    QEventLoop loop;
    Clock::time_point at{};
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && at == Clock::time_point{}) {
            at = Clock::now();
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        }
        return false;
    }
};

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s, %zu runs: min %.1f ms, median %.1f ms, max %.1f ms\n", what, ms.size(), ms.front(),
                ms[ms.size() / 2], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point entered = Clock::now();
    const double processAgeAtEntry = msSinceProcessStart();
    int saves = 10;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--saves") saves = std::max(1, std::atoi(argv[i + 1]));

    char folder[] = "/tmp/sarvik-startup-XXXXXX";
    if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0) return 1;
    prepareFiles();

    const Clock::time_point t0 = Clock::now();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::setupApplication(application);
    const Clock::time_point appMade = Clock::now();

    ui::SystemClock clock;
    PrintedDialogs dialogs;
    platform::TermiosSerialPort port;
    platform::LinuxPortList ports;
    app::Program program({clock, dialogs, port, ports, ui::TimerDrive::Live});
    const Clock::time_point windowsMade = Clock::now();

    FirstPaint paint;
    program.mainWindow().installEventFilter(&paint);
    program.showMainWindow();
    paint.loop.exec();

    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf(
        "start-up to the first paint of the window: %.1f ms from main() (without writing the files),"
        " about %.0f ms from the start of the process\n",
        msBetween(t0, paint.at), processAgeAtEntry + msBetween(entered, paint.at) - msBetween(entered, t0));
    std::printf("  the application object %.1f ms, the windows with FormCreate %.1f ms, showing %.1f ms\n",
                msBetween(t0, appMade), msBetween(appMade, windowsMade), msBetween(windowsMade, paint.at));

    macros::MacroStore& store = program.mainWindow().macroStore();
    std::vector<double> loads, writes;
    for (int k = 0; k < saves; ++k) {
        const Clock::time_point a = Clock::now();
        store.LoadCmdConfig();
        loads.push_back(msBetween(a, Clock::now()));
    }
    for (int k = 0; k < saves; ++k) {
        const Clock::time_point a = Clock::now();
        if (!store.SaveAllListCmd()) std::printf("the save failed\n");
        writes.push_back(msBetween(a, Clock::now()));
    }
    report("LoadCmdConfig (10258000 bytes, list 1 shown)", loads);
    report("SaveAllListCmd (10258000 bytes written aside, flushed to the disk, renamed)", writes);
    std::printf("resident memory: %ld kB\n", residentKb());

    program.mainWindow().hide();
    QDir(QString::fromLocal8Bit(folder)).removeRecursively();
    return 0;
}
