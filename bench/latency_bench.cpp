// How soon a short answer shows: a device answers now and then on a pseudo-terminal, and the
// time from its write to the answer's line in the log file and to the repaint of the log
// window that shows it is reported, as the median and the 90th percentile. A second mode
// only holds the window open, quiet, so that its wake-ups can be counted from outside.
//
//   sarvik_latency_bench [--answers N] [--time-stamps on|off]
//   sarvik_latency_bench --hold SECONDS [--connect]
//
// Run it under X (Xvfb will do) to measure a real window; without DISPLAY it runs offscreen.
// The device is a thread of its own that sleeps between answers (20 to 60 ms, so that each
// answer comes to a quiet line) and writes one answer of 12 characters and CR LF at a time;
// the log file is watched by another thread through inotify; the window's repaint is seen
// by an event filter on the log's viewport, as the paint event that comes once the line is
// among the window's lines. Time is the system's monotonic clock in all three threads.
//
// The hold mode shows the window with no port open, or with --connect connected to a
// pseudo-terminal on which nothing arrives, for SECONDS seconds; count its wake-ups with
//   strace -f -c -e trace=poll,ppoll,epoll_wait,select -p PID
// while xdotool puts the pointer where it should rest (see bench/idle_wakeups.sh).

#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/window/main_form.h"
#include "platform/termios_serial_port.h"
#include "serial/window/log_file.h"
#include "serial/window/port_driver.h"
#include "printed_dialogs.h"
#include "support/fake_port_list.h"
#include "support/pty_device.h"
#include "ui/window/line_view.h"
#include "ui/window/widgets.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

using bench::PrintedDialogs;

struct Bench {
    QTemporaryDir dir;
    ui::SystemClock clock;
    PrintedDialogs dialogs;
    platform::TermiosSerialPort port;
    testing_support::FakePortList ports;
    testing_support::PtyDevice device;
    std::unique_ptr<app::TForm1> form;

    explicit Bench(bool connect) {
        QDir::setCurrent(dir.path());
        ports.names = {device.slavePath()};
        form = std::make_unique<app::TForm1>(app::Services{clock, dialogs, port, ports, ui::TimerDrive::Live});
        form->show();
        form->port().ScanComPorts(true);
        if (connect) ui::child<QPushButton>(*form, "BTConnect").click();
    }
    ~Bench() {
        form.reset();
        QDir::setCurrent(QDir::tempPath());
    }
};

std::string answerText(int k) {
    char text[32];
    std::snprintf(text, sizeof text, "ANSWER %05d\r\n", k);
    return text;
}

// Waits on the log file and notes when each answer's marker first stands in it.
class FileWatch {
public:
    FileWatch(const std::string& path, int answers) : m_path(path), m_seen(static_cast<size_t>(answers)) {
        m_inotify = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(m_inotify, path.c_str(), IN_MODIFY);
        m_thread = std::thread([this] { run(); });
    }
    ~FileWatch() {
        m_stop = true;
        // The watch wakes on the file's next change; one more byte in a file about to be
        // thrown away does it.
        std::ofstream(m_path, std::ios::app) << ' ';
        m_thread.join();
        ::close(m_inotify);
    }
    bool seen(int k) const { return m_done.load() > k; }
    Clock::time_point when(int k) const { return m_seen[static_cast<size_t>(k)]; }

private:
    void run() {
        std::ifstream file(m_path, std::ios::binary);
        std::string text;
        char events[4096];
        while (!m_stop) {
            if (::read(m_inotify, events, sizeof events) <= 0) continue;
            const Clock::time_point now = Clock::now();
            file.clear();
            std::string more((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            text += more;
            for (int k = m_done.load(); k < static_cast<int>(m_seen.size()); ++k) {
                std::string marker = answerText(k);
                marker.resize(marker.size() - 2);
                if (text.find(marker) == std::string::npos) break;
                m_seen[static_cast<size_t>(k)] = now;
                m_done = k + 1;
            }
        }
    }

    std::string m_path;
    int m_inotify = -1;
    std::vector<Clock::time_point> m_seen;
    std::atomic<int> m_done{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Notes the first paint of the log window once it holds more lines than it did.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(ui::LineView& view) : m_view(view) { view.viewport()->installEventFilter(this); }
    void expectMoreThan(std::size_t lines) {
        m_linesBefore = lines;
        m_painted = false;
    }
    bool painted() const { return m_painted; }
    Clock::time_point when() const { return m_when; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted && m_view.lineCount() > m_linesBefore) {
            m_when = Clock::now();
            m_painted = true;
        }
        return false;
    }

private:
    ui::LineView& m_view;
    std::size_t m_linesBefore = 0;
    bool m_painted = true;
    Clock::time_point m_when;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

int measureLatency(int answers, bool timeStamps) {
    Bench bench(true);
    app::TForm1& form = *bench.form;
    ui::child<QCheckBox>(form, "VisTime").setChecked(timeStamps);
    ui::child<QPushButton>(form, "StartLog").click();
    auto& view = ui::child<ui::LineView>(form, "MainWindow");
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    FileWatch file(bench.dir.filePath(QString::fromStdString(form.logFile().LogFileName())).toStdString(),
                   answers);
    PaintWatch paint(view);

    std::mutex mutex;
    std::condition_variable wake;
    int toWrite = -1;
    std::vector<Clock::time_point> written(static_cast<size_t>(answers));
    std::thread device([&] {
        std::mt19937 random(24);
        std::uniform_int_distribution<int> pause(20, 60);
        for (int k = 0; k < answers; ++k) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return toWrite == k; });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            written[static_cast<size_t>(k)] = Clock::now();
            bench.device.send(answerText(k));
        }
    });

    std::vector<double> toFile;
    std::vector<double> toScreen;
    int k = 0;
    QEventLoop loop;
    auto next = [&] {
        paint.expectMoreThan(view.lineCount());
        std::lock_guard<std::mutex> lock(mutex);
        toWrite = k;
        wake.notify_one();
    };
    // Done when both have seen it; a timer of the bench's own looks, which wakes the loop
    // but does not hasten the terminal's work.
    QTimer check;
    const Clock::time_point start = Clock::now();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (msBetween(start, Clock::now()) > 1000.0 * answers) loop.quit();
        if (!file.seen(k) || !paint.painted()) return;
        toFile.push_back(msBetween(written[static_cast<size_t>(k)], file.when(k)));
        toScreen.push_back(msBetween(written[static_cast<size_t>(k)], paint.when()));
        if (++k == answers) {
            loop.quit();
            return;
        }
        next();
    });
    check.start(50);
    next();
    loop.exec();
    {
        std::lock_guard<std::mutex> lock(mutex);
        toWrite = answers;  // a device still waiting ends
        wake.notify_one();
    }
    if (k < answers) {
        std::printf("only %d of %d answers were seen\n", k, answers);
        device.detach();
        return 1;
    }
    device.join();
    std::printf("%d answers, time stamps %s: to the log file median %.2f ms, 90th percentile %.2f ms; "
                "to the window's repaint median %.2f ms, 90th percentile %.2f ms\n",
                answers, timeStamps ? "on" : "off", percentile(toFile, 0.5), percentile(toFile, 0.9),
                percentile(toScreen, 0.5), percentile(toScreen, 0.9));
    return 0;
}

int hold(int seconds, bool connect) {
    Bench bench(connect);
    std::printf("window shown, %s, pid %d\n", connect ? bench.device.slavePath().c_str() : "no port open",
                static_cast<int>(::getpid()));
    std::fflush(stdout);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::setupApplication(application);
    int answers = 200;
    bool timeStamps = true;
    int holdSeconds = 0;
    bool connect = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray flag = argv[i];
        const QByteArray value = i + 1 < argc ? QByteArray(argv[i + 1]) : QByteArray();
        if (flag == "--answers") answers = value.toInt();
        if (flag == "--time-stamps") timeStamps = value != "off";
        if (flag == "--hold") holdSeconds = value.toInt();
        if (flag == "--connect") connect = true;
    }
    if (holdSeconds > 0) return hold(holdSeconds, connect);
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    return measureLatency(std::max(1, answers), timeStamps);
}
