// Floods the terminal through a pseudo-terminal and reports what got through, and how fast.
//
//   sarvik_flood_bench [--bytes N] [--idle-seconds S]
//
// For ASCII and HEX mode in turn: a device thread writes N bytes as fast as the line takes
// them while the terminal runs with its real timers and records its log to a file. Reported:
// bytes per second, bytes lost between the device and the counter, whether the log file
// holds exactly the bytes sent, and the longest stall of the event loop. Then the CPU time that a
// connected but quiet terminal uses in S seconds.

#include <sys/resource.h>

#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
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
#include "serial/receive_assembly.h"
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
    long long inFile = 0;     // bytes the log file holds, read back
    bool fileMatches = false;  // and they are exactly the bytes sent
    int longestStallMs = 0;
};

// The bytes the log file says arrived: its lines, CR LF-separated, read back as text or
// as hexadecimal pairs.
QByteArray bytesInLog(const QByteArray& file, bool hex) {
    QByteArray out;
    for (const QByteArray& line : file.split('\n')) {
        const QByteArray body = line.endsWith('\r') ? line.chopped(1) : line;
        out += hex ? QByteArray::fromHex(body) : body;
    }
    return out;
}

// A benchmark shows no modal windows: what the terminal would say is printed instead.
class PrintedDialogs final : public ui::Dialogs {
public:
    void message(QWidget*, const QString& text) override { std::printf("message: %s\n", qPrintable(text)); }
    void runModal(QDialog& dialog) override { std::printf("dialog: %s\n", qPrintable(dialog.objectName())); }
    std::optional<QString> openFileName(QWidget*) override { return std::nullopt; }
};

// A terminal with live timers, in a directory of its own, connected to a pseudo-terminal
// that plays the device.
struct Bench {
    QTemporaryDir dir;
    ui::SystemClock clock;
    PrintedDialogs dialogs;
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
    QByteArray sent;
    for (long long left = bytes; left > 0; left -= (long long)chunk.size())
        sent.append(chunk.data(), qsizetype(std::min<long long>(left, (long long)chunk.size())));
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
    // A loop of its own: quitting the application's loop would close the window, and with
    // it the log file, before the last packet is in.
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (done && form.statistics().rxBytesTotal() >= bytes) loop.quit();
        if (elapsed.elapsed() > 600000) loop.quit();
    });
    watch.start(5);
    loop.exec();
    const double seconds = elapsed.elapsed() / 1000.0;
    writer.join();
    // The last packet reaches the log at the first poll after the line went quiet.
    QElapsedTimer settle;
    settle.start();
    while (form.receive().bufferedBytes() > 0 && settle.elapsed() < 10000) QApplication::processEvents();
    if (form.receive().bufferedBytes() > 0)
        std::printf("%zu bytes still not in the log after 10 s\n", form.receive().bufferedBytes());

    Result r;
    r.seconds = seconds;
    r.received = form.statistics().rxBytesTotal();
    r.longestStallMs = longestStall;
    const QString name = QString::fromStdString(form.logFile().LogFileName());
    form.logFile().close();
    QFile f(dir.filePath(name));
    f.open(QIODevice::ReadOnly);
    const QByteArray content = f.readAll();
    const QByteArray logged = bytesInLog(content, hex);
    r.inFile = logged.size();
    r.fileMatches = logged == sent;
    return r;
}

double idleCpu(int seconds) {
    Bench bench(false);
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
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
                    "log file holds %lld bytes%s, longest event-loop stall %d ms\n",
                    hex ? "HEX" : "ASCII", bytes, r.seconds, double(r.received) / r.seconds, bytes - r.received,
                    r.inFile, r.fileMatches ? ", exactly those sent" : ", NOT those sent", r.longestStallMs);
    }
    if (idleSeconds > 0) {
        const double cpu = idleCpu(idleSeconds);
        std::printf("idle connected %d s: %.2f s of CPU (%.1f%%)\n", idleSeconds, cpu, 100.0 * cpu / idleSeconds);
    }
    return 0;
}
