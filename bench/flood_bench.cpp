// Floods the terminal through a pseudo-terminal and reports what got through, how fast, and
// at what cost; then what a quiet terminal costs.
//
//   sarvik_flood_bench [--megabytes N] [--idle-seconds S] [--mode ascii|hex|both] [--plot]
//                      [--pieces large|small] [--busy N] [--window designed|screen]
//
// Run it under X (Xvfb will do) to measure a real window; without DISPLAY it runs offscreen.
// For each mode a device process writes N MB of 62-character lines ending in CR LF as fast as
// the line takes them, while the terminal runs with its real timers, time stamps on and its
// log recorded to a file. The device writes 4 KB at a time, or with --pieces small 1 to 64
// bytes at a time, as a slow UART or a busy machine delivers them; --busy N keeps N more
// processes spinning beside it (0, the default, for a quiet machine; "cores" for one a core),
// as a firmware build on the same laptop would. Reported: the drain rate (and as a ratio to `cat` draining the same
// kind of pseudo-terminal in the same run), CPU seconds per MB received, the growth of the
// resident memory, bytes lost between the port and the log file (the file is read back and
// compared byte for byte with what was sent), and the longest stall of the event loop; and the
// drain as the device sees it, by when its last write completed, as a peer is measured. Then
// the CPU share of a minute with nothing arriving, connected and with no port open.
// With --plot the plot window is open through the flood: each line's leading number is a point.
// With --window screen the window fills the screen, so that each repaint of the log is as large
// as a maximised window's.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/window/main_form.h"
#include "platform/termios_serial_port.h"
#include "serial/window/log_file.h"
#include "serial/window/log_view.h"
#include "serial/window/port_driver.h"
#include "serial/window/receive_assembly.h"
#include "serial/window/statistics.h"
#include "printed_dialogs.h"
#include "support/fake_port_list.h"
#include "support/pty_device.h"
#include "ui/window/widgets.h"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The flood: 62 characters and CR LF a line, each line different, so that a lost, doubled
// or misplaced piece shows in the comparison.
QByteArray floodBytes(long long bytes) {
    QByteArray out;
    out.reserve(qsizetype(bytes));
    for (long long line = 0; out.size() < bytes; ++line) {
        QByteArray text = QByteArray::number(line).rightJustified(10, '0');
        while (text.size() < 62) text += char('A' + (line + text.size()) % 26);
        out += text + "\r\n";
    }
    out.truncate(qsizetype(bytes));
    return out;
}

QByteArray withoutLineBreaks(QByteArray bytes) {
    bytes.replace('\r', QByteArray());
    bytes.replace('\n', QByteArray());
    return bytes;
}

// What the log file says arrived: its entries with the time stamp and marker taken off,
// text without line breaks, or hexadecimal pairs decoded.
QByteArray bytesInLog(const QByteArray& file, bool hex) {
    static const QRegularExpression stamp(QStringLiteral("^ \\[ \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d < \\] "));
    QByteArray out;
    for (const QByteArray& piece : file.split('\n')) {
        QByteArray line = piece;
        const QRegularExpressionMatch m = stamp.match(QString::fromLatin1(line));
        if (m.hasMatch()) line = line.mid(m.capturedLength());
        out += hex ? QByteArray::fromHex(line) : line;
    }
    return hex ? out : withoutLineBreaks(out);
}

using bench::PrintedDialogs;

bool g_smallPieces = false;

// Writes the bytes into the device side from a process of its own, so that its work does
// not count as the terminal's CPU time: 4 KB a write, or 1 to 64 bytes with small pieces.
pid_t startDevice(testing_support::PtyDevice& device, const QByteArray& bytes) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::mt19937 random(24);
        std::uniform_int_distribution<qsizetype> piece(1, 64);
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype n = std::min(g_smallPieces ? piece(random) : qsizetype(4096), bytes.size() - at);
            device.send(std::string_view(bytes.constData() + at, size_t(n)));
            at += n;
        }
        ::_exit(0);
    }
    return child;
}

// Processes that spin until they are killed: the other work of a busy machine.
std::vector<pid_t> startSpinners(int count) {
    std::vector<pid_t> spinners;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
        if (child > 0) spinners.push_back(child);
    }
    return spinners;
}

void stopSpinners(const std::vector<pid_t>& spinners) {
    for (const pid_t p : spinners) ::kill(p, SIGKILL);
    for (const pid_t p : spinners) ::waitpid(p, nullptr, 0);
}

QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// How fast `cat` drains a pseudo-terminal of the same kind: the yardstick for this machine
// at this moment.
double catRate(const QByteArray& bytes) {
    testing_support::PtyDevice device;
    const std::string slave = device.slavePath();
    const pid_t reader = ::fork();
    if (reader == 0) {
        const int sink = ::open("/dev/null", O_WRONLY);
        ::dup2(sink, STDOUT_FILENO);
        ::execlp("cat", "cat", slave.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::usleep(200000);  // let cat open the line
    QElapsedTimer elapsed;
    elapsed.start();
    const pid_t writer = startDevice(device, bytes);
    ::waitpid(writer, nullptr, 0);
    const double seconds = elapsed.elapsed() / 1000.0;
    ::kill(reader, SIGTERM);
    ::waitpid(reader, nullptr, 0);
    return bytes.size() / seconds;
}

// A terminal with live timers, in a directory of its own, connected (or not) to a
// pseudo-terminal that plays the device.
struct Bench {
    QTemporaryDir dir;
    ui::SystemClock clock;
    PrintedDialogs dialogs;
    platform::TermiosSerialPort port;
    testing_support::FakePortList ports;
    testing_support::PtyDevice device;
    std::unique_ptr<app::TForm1> form;

    Bench(bool hex, bool connect, bool fillScreen = false) {
        QDir::setCurrent(dir.path());
        ports.names = {device.slavePath()};
        form = std::make_unique<app::TForm1>(app::Services{clock, dialogs, port, ports, ui::TimerDrive::Live});
        form->show();
        // Set by hand: an X server without a window manager maximises nothing.
        if (fillScreen) form->setGeometry(form->screen()->availableGeometry());
        ui::child<QRadioButton>(*form, hex ? "RBHEX" : "RBASCII").setChecked(true);
        ui::child<QCheckBox>(*form, "VisTime").setChecked(true);
        form->port().ScanComPorts(true);
        if (connect) ui::child<QPushButton>(*form, "BTConnect").click();
    }
    ~Bench() {
        form.reset();
        QDir::setCurrent(QDir::tempPath());
    }
};

struct Result {
    double seconds = 0;
    double deviceSeconds = 0;  // until the device's last write completed
    double cpuSeconds = 0;
    double memoryGrowthMb = 0;
    long long received = 0;
    long long lost = 0;  // between the port and the log file
    bool fileMatches = false;
    int longestStallMs = 0;
};

Result flood(bool hex, const QByteArray& sent, bool plot, bool fillScreen) {
    Bench bench(hex, true, fillScreen);
    app::TForm1& form = *bench.form;
    ui::child<QPushButton>(form, "StartLog").click();
    if (plot) form.BTPlotClick();
    // Settle: the window drawn, the first allocations made.
    QEventLoop settleLoop;
    QTimer::singleShot(500, &settleLoop, &QEventLoop::quit);
    settleLoop.exec();

    const double memoryBefore = residentMb();
    double memoryPeak = memoryBefore;
    QElapsedTimer sinceTick;
    int longestStall = 0;
    QTimer stallProbe;
    stallProbe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stallProbe, &QTimer::timeout, [&] { longestStall = std::max(longestStall, int(sinceTick.restart())); });

    const double cpuBefore = cpuSeconds();
    QElapsedTimer elapsed;
    elapsed.start();
    const pid_t writer = startDevice(bench.device, sent);
    sinceTick.start();
    stallProbe.start(1);
    // A loop of its own: quitting the application's loop would close the window, and with
    // it the log file, before the last packet is in.
    QEventLoop loop;
    QTimer watch;
    double deviceSeconds = 0;
    bool writerDone = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!writerDone && ::waitpid(writer, nullptr, WNOHANG) == writer) {
            writerDone = true;
            deviceSeconds = elapsed.elapsed() / 1000.0;
        }
        memoryPeak = std::max(memoryPeak, residentMb());
        if (form.statistics().rxBytesTotal() >= sent.size() || elapsed.elapsed() > 1800000) loop.quit();
    });
    watch.start(20);
    loop.exec();
    Result r;
    r.seconds = elapsed.elapsed() / 1000.0;
    r.cpuSeconds = cpuSeconds() - cpuBefore;
    stallProbe.stop();
    if (!writerDone) ::waitpid(writer, nullptr, 0);
    r.deviceSeconds = writerDone ? deviceSeconds : r.seconds;
    // The last packet reaches the log at the first poll after the line went quiet.
    QElapsedTimer settle;
    settle.start();
    while (form.receive().bufferedBytes() > 0 && settle.elapsed() < 10000) QApplication::processEvents();
    QApplication::processEvents();
    r.memoryGrowthMb = std::max(memoryPeak, residentMb()) - memoryBefore;
    r.received = form.statistics().rxBytesTotal();
    r.longestStallMs = longestStall;

    const QString name = QString::fromStdString(form.logFile().LogFileName());
    form.logView().flush();
    form.logFile().close();
    QFile f(bench.dir.filePath(name));
    f.open(QIODevice::ReadOnly);
    const QByteArray logged = bytesInLog(f.readAll(), hex);
    const QByteArray expected = hex ? sent : withoutLineBreaks(sent);
    r.lost = expected.size() - logged.size();
    r.fileMatches = logged == expected;
    return r;
}

double idleCpuShare(int seconds, bool connected) {
    Bench bench(false, connected);
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - before) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::setupApplication(application);
    long long megabytes = 64;
    int idleSeconds = 60;
    QByteArray modes = "both";
    bool plot = false;
    bool fillScreen = false;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--plot") plot = true;
    int busy = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray flag = argv[i];
        if (flag == "--plot") --i;
        if (flag == "--megabytes") megabytes = QByteArray(argv[i + 1]).toLongLong();
        if (flag == "--idle-seconds") idleSeconds = QByteArray(argv[i + 1]).toInt();
        if (flag == "--mode") modes = argv[i + 1];
        if (flag == "--pieces") g_smallPieces = QByteArray(argv[i + 1]) == "small";
        if (flag == "--window") fillScreen = QByteArray(argv[i + 1]) == "screen";
        if (flag == "--busy")
            busy = QByteArray(argv[i + 1]) == "cores" ? int(::sysconf(_SC_NPROCESSORS_ONLN))
                                                      : QByteArray(argv[i + 1]).toInt();
    }
    std::printf("platform %s, %lld MB of 62-character lines with CR LF, time stamps on, log file on, plot %s, "
                "window %s\n",
                qPrintable(QGuiApplication::platformName()), megabytes, plot ? "open" : "closed",
                fillScreen ? "filling the screen" : "at its designed size");
    std::printf("device writes %s; %d spinning processes beside it; load average before: %s\n",
                g_smallPieces ? "1 to 64 bytes at a time" : "4 KB at a time", busy, loadAverage().constData());
    const std::vector<pid_t> spinners = startSpinners(busy);
    const QByteArray sent = floodBytes(megabytes * 1024 * 1024);
    const double mb = sent.size() / (1024.0 * 1024.0);
    const double cat = catRate(sent);
    std::printf("cat drains the pseudo-terminal at %.1f MB/s\n", cat / (1024 * 1024));
    for (bool hex : {false, true}) {
        if ((hex && modes == "ascii") || (!hex && modes == "hex")) continue;
        const Result r = flood(hex, sent, plot, fillScreen);
        const double rate = r.received / r.seconds;
        std::printf("%-5s drain %.2f MB/s (%.3f of cat), by the device's writes %.2f MB/s, CPU %.3f s per MB, "
                    "memory growth %.1f MB, lost %lld bytes, log file %s, longest event-loop stall %d ms\n",
                    hex ? "HEX" : "ASCII", rate / (1024 * 1024), rate / cat, sent.size() / r.deviceSeconds / (1024 * 1024),
                    r.cpuSeconds / mb, r.memoryGrowthMb, r.lost, r.fileMatches ? "exact" : "NOT what was sent",
                    r.longestStallMs);
    }
    stopSpinners(spinners);
    std::printf("load average after: %s\n", loadAverage().constData());
    if (idleSeconds > 0) {
        std::printf("idle %d s, connected: %.2f %% of a core\n", idleSeconds, 100 * idleCpuShare(idleSeconds, true));
        std::printf("idle %d s, no port open: %.2f %% of a core\n", idleSeconds, 100 * idleCpuShare(idleSeconds, false));
    }
    return 0;
}
