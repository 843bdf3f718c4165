// Floods the terminal through a pseudo-terminal and reports what got through, and how fast.
//
//   sarvik_flood_bench [--bytes N] [--idle-seconds S]
//
// For ASCII and HEX mode in turn: a device thread writes N bytes as fast as the line takes
// them while the terminal runs with its real timers and records its log to a file. Reported:
// bytes per second, bytes lost between the device and the counter and between the counter
// and the log file, and the longest stall of the event loop. Then the CPU time that a
// connected but quiet terminal uses in S seconds.

#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <memory>
#include <cstdio>
#include <thread>

#include "app/main_form.h"
#include "platform/termios_serial_port.h"
#include "serial/log_file.h"
#include "serial/port_driver.h"
#include "serial/statistics.h"
#include "support/fake_port_list.h"
#include "support/pty_device.h"
#include "ui/widgets.h"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Result {
    double seconds = 0;
    long long received = 0;
    long long inFile = 0;
    long long expectedInFile = 0;
    int longestStallMs = 0;
};

// What the log file should hold for n bytes of printable data cut into the given packets.
long long fileBytesFor(const QByteArray& file, bool hex, long long* expected, long long sent) {
    const QList<QByteArray> lines = file.split('\n');
    long long lineCount = 0;
    for (const QByteArray& l : lines)
        if (!l.isEmpty()) ++lineCount;
    *expected = hex ? sent * 3 - lineCount + lineCount * 2 : sent + lineCount * 2;
    return file.size();
}

// A terminal with live timers, in a directory of its own, connected to a pseudo-terminal
// that plays the device.
struct Bench {
    QTemporaryDir dir;
    ui::SystemClock clock;
    ui::QtDialogs dialogs;
    platform::TermiosSerialPort port;
    testing_support::FakePortList ports;
    testing_support::PtyDevice device;
    std::unique_ptr<app::TForm1> form;

    explicit Bench(bool hex) {
        QDir::setCurrent(dir.path());
        ports.names = {device.slavePath()};
        form = std::make_unique<app::TForm1>(app::Services{clock, dialogs, port, ports, ui::TimerDrive::Live});
        form->show();
        ui::child<QRadioButton>(*form, hex ? "RBHEX" : "RBASCII").setChecked(true);
        form->port().ScanComPorts(true);
        ui::child<QPushButton>(*form, "BTConnect").click();
    }
    ~Bench() {
        form.reset();
        QDir::setCurrent(QDir::tempPath());
    }
};

Result flood(bool hex, long long bytes) {
    Bench bench(hex);
    app::TForm1& form = *bench.form;
    testing_support::PtyDevice& device = bench.device;
    QTemporaryDir& dir = bench.dir;
    ui::child<QPushButton>(form, "StartLog").click();

    QElapsedTimer sinceTick;
    int longestStall = 0;
    QTimer stallProbe;
    stallProbe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stallProbe, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, int(sinceTick.restart()));
    });

    std::string chunk(4096, ' ');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = char('A' + i % 26);
    std::atomic<bool> done{false};
    QElapsedTimer elapsed;
    elapsed.start();
    std::thread writer([&] {
        long long left = bytes;
        while (left > 0) {
            const long long n = std::min<long long>(left, (long long)chunk.size());
            device.send(std::string_view(chunk.data(), size_t(n)));
            left -= n;
        }
        done = true;
    });

    sinceTick.start();
    stallProbe.start(1);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (done && form.statistics().rxBytesTotal() >= bytes) QApplication::quit();
        if (elapsed.elapsed() > 600000) QApplication::quit();
    });
    watch.start(5);
    QApplication::exec();
    const double seconds = elapsed.elapsed() / 1000.0;
    writer.join();
    // Let the last packet reach the log: a while, and many turns of the loop, since one
    // turn that repaints a large log can take longer than the while.
    QElapsedTimer settle;
    settle.start();
    for (int turns = 0; turns < 200 || settle.elapsed() < 300; ++turns) QApplication::processEvents();

    Result r;
    r.seconds = seconds;
    r.received = form.statistics().rxBytesTotal();
    r.longestStallMs = longestStall;
    const QString name = QString::fromStdString(form.logFile().LogFileName());
    form.logFile().close();
    QFile f(dir.filePath(name));
    f.open(QIODevice::ReadOnly);
    const QByteArray content = f.readAll();
    if (qEnvironmentVariableIsSet("SARVIK_BENCH_KEEP")) {
        QFile keep(QStringLiteral("/tmp/sarvik_bench_%1.txt").arg(hex ? "hex" : "ascii"));
        keep.open(QIODevice::WriteOnly);
        keep.write(content);
    }
    r.inFile = fileBytesFor(content, hex, &r.expectedInFile, r.received);
    return r;
}

double idleCpu(int seconds) {
    Bench bench(false);
    const double before = cpuSeconds();
    QTimer::singleShot(seconds * 1000, [] { QApplication::quit(); });
    QApplication::exec();
    return cpuSeconds() - before;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::setupApplication(application);
    long long bytes = 4 * 1024 * 1024;
    int idleSeconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray flag = argv[i];
        if (flag == "--bytes") bytes = QByteArray(argv[i + 1]).toLongLong();
        if (flag == "--idle-seconds") idleSeconds = QByteArray(argv[i + 1]).toInt();
    }
    for (bool hex : {false, true}) {
        const Result r = flood(hex, bytes);
        std::printf("%-5s %lld bytes in %.2f s: %.0f bytes/s, lost before the counter %lld, "
                    "log file %lld of %lld bytes, longest event-loop stall %d ms\n",
                    hex ? "HEX" : "ASCII", bytes, r.seconds, double(r.received) / r.seconds, bytes - r.received,
                    r.inFile, r.expectedInFile, r.longestStallMs);
    }
    if (idleSeconds > 0) {
        const double cpu = idleCpu(idleSeconds);
        std::printf("idle connected %d s: %.2f s of CPU (%.1f%%)\n", idleSeconds, cpu, 100.0 * cpu / idleSeconds);
    }
    return 0;
}
