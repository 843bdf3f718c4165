#include <poll.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "serial/window/log_file.h"
#include "serial/window/log_view.h"
#include "serial/window/port_driver.h"
#include "serial/window/receive_assembly.h"
#include "serial/window/statistics.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/line_view.h"
#include "ui/window/readiness.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::PtyDevice;

// What wakes a terminal: it reads when the port has bytes and ticks only while a tick can
// find something to do; what it shows and logs stays as a millisecond poll would make it.
class WakeupsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;

    void advance(int ms) { m_fx->clock.advanceMs(ms); }
    ui::Timer& timer(const char* name) { return m_form->timer(name); }
    ui::LineView& logWindow() { return ui::child<ui::LineView>(*m_form, "MainWindow"); }
    QStringList logLines() {
        m_form->logView().flush();
        const QString all = logWindow().toPlainText();
        return all.isEmpty() ? QStringList() : all.split(QChar('\n'));
    }

    QByteArray logFileBytes() {
        QFile file(QString::fromStdString(m_form->logFile().LogFileName()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        m_fx->clock.setWeekMs(10 * 3600000);
        m_form = m_fx->makeForm();
    }
    void cleanup() {
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    // The poll ticks every millisecond only while a packet waits for its time-out.
    void pollTicksOnlyWhileAPacketWaits() {
        QVERIFY(!timer("RxTimer").isTicking());  // no port
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        QVERIFY(timer("RxTimer").isEnabled());
        QVERIFY(!timer("RxTimer").isTicking());  // the descriptor wakes it
        m_device->send("OK\r");
        QVERIFY(m_fx->waitQueued(3));
        m_form->RxTimerTimer();
        QVERIFY(timer("RxTimer").isTicking());
        advance(1);
        m_form->RxTimerTimer();
        QCOMPARE(logLines(), QStringList{QStringLiteral("OK")});
        QVERIFY(!timer("RxTimer").isTicking());
        QTest::mouseClick(&ui::child(*m_form, "BTConnect"), Qt::LeftButton);
        QVERIFY(!timer("RxTimer").isTicking());
    }

    // The port's descriptor wakes the poll. When it wakes it with nothing to read (the
    // device has gone and the watchdog has not yet seen it), the poll falls back to
    // every millisecond rather than be woken without end.
    void descriptorWakesThePoll_data() {
        QTest::addColumn<bool>("deviceGone");
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("watchPaused");
        QTest::newRow("bytes to read") << false << 1 << false;
        QTest::newRow("nothing to read") << true << 0 << true;
    }
    void descriptorWakesThePoll() {
        QFETCH(bool, deviceGone);
        QFETCH(int, reads);
        QFETCH(bool, watchPaused);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        auto& ready = ui::child<ui::Readiness>(*m_form, "PortReady");
        QVERIFY(ready.isWatching());
        if (deviceGone) {
            m_device->hangUp();
            pollfd hungUp{m_form->port().readyHandle(), POLLIN, 0};
            QCOMPARE(::poll(&hungUp, 1, 3000), 1);  // the kernel has told the terminal's side
        } else {
            m_device->send("OK\r");
            QVERIFY(m_fx->waitQueued(3));
        }
        QVERIFY(!timer("RxTimer").isTicking());
        ready.deliver();
        QCOMPARE(m_form->statistics().readCount(), reads);
        // A packet that waits for its time-out, or a descriptor that cannot be trusted:
        // either way the next look comes a millisecond later.
        QVERIFY(timer("RxTimer").isTicking());
        QCOMPARE(ready.isPaused(), watchPaused);
        advance(1);
        m_form->RxTimerTimer();
        if (!deviceGone) QCOMPARE(logLines(), QStringList{QStringLiteral("OK")});
    }

    // A send takes in what the device said before it; the poll then ticks until that
    // packet's time-out has passed, though no descriptor will wake it for those bytes.
    void bytesTakenInBySendWakeThePoll() {
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        m_device->send("late\r");
        QVERIFY(m_fx->waitQueued(5));
        QVERIFY(!timer("RxTimer").isTicking());
        ui::child<QLineEdit>(*m_form, "MainStrCmd").setText(QStringLiteral("AT"));
        QTest::mouseClick(&ui::child(*m_form, "ButtonSend"), Qt::LeftButton);
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
        QVERIFY(timer("RxTimer").isTicking());
        advance(1);
        m_form->RxTimerTimer();
        QCOMPARE(logLines(), (QStringList{QStringLiteral("AT"), QStringLiteral("late")}));
        QVERIFY(!timer("RxTimer").isTicking());
    }

    // A cut for size while more bytes wait reads on within the same poll, and gives the
    // packets a poll every millisecond would give.
    void cutPacketsWithinOnePoll() {
        ui::child<QRadioButton>(*m_form, "RBHEX").setChecked(true);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        std::string data;
        for (int i = 0; i < 4000; ++i) data.push_back(static_cast<char>(i % 256));
        m_device->send(data);
        QVERIFY(m_fx->waitQueued(4000));
        m_form->RxTimerTimer();
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].size(), 2048 * 3 - 1);
        QCOMPARE(lines[1].size(), 1952 * 3 - 1);
        QCOMPARE(QByteArray::fromHex((lines[0] + lines[1]).toLatin1()), QByteArray::fromStdString(data));
        QCOMPARE(m_form->receive().bufferedBytes(), std::size_t(0));
        QCOMPARE(m_form->statistics().readCount(), 2);
        // Two reads in one millisecond: no gap between them.
        QCOMPARE(m_form->statistics().minTimeWaitMs(), serial::Statistics::kNoGapYet);
        QVERIFY(!timer("RxTimer").isTicking());
    }

    // The housekeeping ticks while lines wait for the window; otherwise it sleeps and wakes
    // at the next second for the clock.
    void housekeepingSleepsBetweenSeconds() {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        auto& housekeeping = timer("CustomFunctions");
        m_fx->clock.setWeekMs(10 * 3600000 + 250);
        m_form->CustomFunctionsTimer();
        QVERIFY(!housekeeping.isTicking());
        QVERIFY(timer("ClockTick").isTicking());
        QCOMPARE(timer("ClockTick").interval(), 751);
        m_form->logView().WriteLogLine(serial::Direction::Sent, "AT");
        QVERIFY(housekeeping.isTicking());
        QVERIFY(!timer("ClockTick").isTicking());
        m_form->CustomFunctionsTimer();
        QCOMPARE(logWindow().lineCount(), std::size_t(1));
        QVERIFY(!housekeeping.isTicking());
        // A change of size is seen within a tick.
        m_form->resize(m_form->width() + 40, m_form->height());
        QVERIFY(housekeeping.isTicking());
    }

    // An answer that ends with the line quiet is in the window and the log file when the
    // poll that cuts it returns, with no housekeeping tick between; the after-answer
    // command it sends goes with it.
    void answerShowsInThePollThatCutsIt_data() {
        QTest::addColumn<bool>("afterAnswer");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QByteArray>("logged");  // the body keeps the device's CR, as designed
        QTest::newRow("answer") << false << QStringList{QStringLiteral("OK")} << QByteArray("OK\r\r\n");
        QTest::newRow("answer and the command it sends")
            << true << QStringList{QStringLiteral("OK"), QStringLiteral("AT")} << QByteArray("OK\r\r\nAT\r\r\n");
    }
    void answerShowsInThePollThatCutsIt() {
        QFETCH(bool, afterAnswer);
        QFETCH(QStringList, shown);
        QFETCH(QByteArray, logged);
        if (afterAnswer) {
            ui::child<QLineEdit>(*m_form, "MainStrCmd").setText(QStringLiteral("AT"));
            ui::child<QRadioButton>(*m_form, "RBAfterAns").setChecked(true);
        }
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        QTest::mouseClick(&ui::child(*m_form, "StartLog"), Qt::LeftButton);
        m_device->send("OK\r");
        QVERIFY(m_fx->waitQueued(3));
        m_form->RxTimerTimer();
        QCOMPARE(logWindow().lineCount(), std::size_t(0));  // not yet cut: the line may go on
        advance(1);
        m_form->RxTimerTimer();
        QVERIFY(!m_form->logView().linesWaiting());
        QCOMPARE(logWindow().toPlainText().split(QChar('\n')), shown);
        QCOMPARE(logFileBytes(), logged);
    }

    // A packet cut while the port holds more leaves its line for the batch, as does a line
    // logged by itself; the next packet that ends with the line quiet takes all of them
    // to the window and the file, in their order, also one that shows as nothing.
    void linesBatchWhileMoreKeepsComing_data() {
        QTest::addColumn<QString>("last");  // empty: a packet that shows as nothing
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QByteArray>("logged");
        const QStringList before{QStringLiteral("first"), QStringLiteral("AT"), QStringLiteral("second")};
        const QByteArray beforeLogged("first\r\nAT\r\nsecond\r\n");
        QTest::newRow("an answer") << QStringLiteral("last") << before + QStringList{QStringLiteral("last")}
                                   << beforeLogged + "last\r\n";
        QTest::newRow("a packet that shows as nothing") << QString() << before << beforeLogged;
    }
    void linesBatchWhileMoreKeepsComing() {
        QFETCH(QString, last);
        QFETCH(QStringList, shown);
        QFETCH(QByteArray, logged);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        QTest::mouseClick(&ui::child(*m_form, "StartLog"), Qt::LeftButton);
        serial::LogView& log = m_form->logView();
        serial::ReceivedPacket packet;
        packet.body = "first";
        packet.moreWaiting = true;
        log.ReadBufRxInLog(packet);
        log.WriteLogLine(serial::Direction::Sent, "AT");
        packet.body = "second";
        log.ReadBufRxInLog(packet);
        QVERIFY(log.linesWaiting());
        QCOMPARE(logWindow().lineCount(), std::size_t(0));
        QCOMPARE(logFileBytes(), QByteArray());
        QVERIFY(timer("CustomFunctions").isTicking());  // the batch has its tick coming
        const std::string lastBody = last.toStdString();
        packet.body = last.isEmpty() ? std::nullopt : std::optional<std::string_view>(lastBody);
        packet.moreWaiting = false;
        log.ReadBufRxInLog(packet);
        QVERIFY(!log.linesWaiting());
        QCOMPARE(logWindow().toPlainText().split(QChar('\n')), shown);
        QCOMPARE(logFileBytes(), logged);
    }

    // With nothing arriving, whether a port is open or not, the only timer that wakes the
    // window is the clock's, once a second at the second; each of its ticks shows the new
    // second and sets it for the next.
    void quietWindowWakesOnlyForTheClock_data() {
        QTest::addColumn<bool>("connected");
        QTest::newRow("no port open") << false;
        QTest::newRow("a quiet port open") << true;
    }
    void quietWindowWakesOnlyForTheClock() {
        QFETCH(bool, connected);
        if (connected) QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        m_fx->clock.setWeekMs(10 * 3600000 + 250);
        m_form->CustomFunctionsTimer();
        auto& clock = timer("ClockTick");
        for (int second = 1; second <= 3; ++second) {
            for (const char* name : {"RxTimer", "CustomFunctions", "CheckConnect", "TimerPeriod", "ReconnectDelay"})
                QVERIFY2(!timer(name).isTicking(), name);
            QVERIFY(clock.isTicking());
            QCOMPARE(ui::child<ui::Readiness>(*m_form, "PortReady").isWatching(), connected);
            const int toNextSecond = clock.interval();
            advance(toNextSecond);
            clock.advance(toNextSecond);
            QCOMPARE(ui::caption(ui::child(*m_form, "TextTime")), QStringLiteral("10:00:0%1").arg(second));
        }
        QCOMPARE(clock.interval(), 1000);
    }

    // The watchdog keeps its once a second on the housekeeping's ticks: a device gone is
    // seen at the first tick nearer to a second since the watchdog last looked than the
    // tick after it, the clock's while the window sleeps, and only then.
    void watchdogLooksOnceASecond_data() {
        QTest::addColumn<int>("lookedAtMs");  // on the week's clock
        QTest::addColumn<int>("tickAtMs");
        QTest::addColumn<bool>("awake");  // the housekeeping ticks every 10 ms meanwhile
        QTest::addColumn<bool>("seen");
        const int ten = 10 * 3600000;
        const int weekEnd = 7 * 24 * 3600000;
        QTest::newRow("awake, half a second later") << ten << ten + 500 << true << false;
        QTest::newRow("awake, a tick before the second") << ten << ten + 990 << true << false;
        QTest::newRow("awake, at the second") << ten << ten + 1000 << true << true;
        QTest::newRow("the clock's tick, 400 ms later") << ten << ten + 400 << false << false;
        QTest::newRow("the clock's tick, 751 ms later") << ten + 250 << ten + 1001 << false << true;
        QTest::newRow("the clock's tick, a second later") << ten + 1 << ten + 1001 << false << true;
        QTest::newRow("across Monday midnight") << weekEnd - 200 << 300 << false << true;
    }
    void watchdogLooksOnceASecond() {
        QFETCH(int, lookedAtMs);
        QFETCH(int, tickAtMs);
        QFETCH(bool, awake);
        QFETCH(bool, seen);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        m_fx->clock.setWeekMs(lookedAtMs);
        m_form->CheckConnectTimer();
        QVERIFY(m_form->port().PortOpen());
        m_device->hangUp();
        m_fx->clock.setWeekMs(tickAtMs);
        if (awake) {
            // A hover count keeps the housekeeping ticking.
            QWidget& helped = ui::child(*m_form, "RBPeriod");
            QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), helped.mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&helped, &move);
        }
        m_form->CustomFunctionsTimer();
        QCOMPARE(timer("CustomFunctions").isTicking(), awake);
        QCOMPARE(!m_form->port().PortOpen(), seen);
        QCOMPARE(ui::background(ui::child(*m_form, "ComPort")), seen ? ui::colors::clRed : ui::colors::clLime);
    }

    // The periodic timer, once enabled, wakes the program only when the periodic mode is
    // chosen and a port is open: otherwise its ticks would send nothing.
    void periodicTimerWakesOnlyWhenItCanSend() {
        auto& periodic = timer("TimerPeriod");
        ui::child<QRadioButton>(*m_form, "RBPeriod").setChecked(true);
        QVERIFY(periodic.isEnabled());
        QVERIFY(!periodic.isTicking());
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        QVERIFY(periodic.isTicking());
        ui::child<QRadioButton>(*m_form, "RBManual").setChecked(true);
        QVERIFY(periodic.isEnabled());  // as designed, choosing another mode leaves it on
        QVERIFY(!periodic.isTicking());
    }

    // A flood of text or hexadecimal bytes reaches the log file byte for byte, in the
    // window's batches; also while a command goes out every millisecond.
    void floodReachesTheLogFileWhole_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("periodic");
        QTest::newRow("text") << false << false;
        QTest::newRow("hexadecimal") << true << false;
        QTest::newRow("text, sending every millisecond") << false << true;
        QTest::newRow("hexadecimal, sending every millisecond") << true << true;
    }
    void floodReachesTheLogFileWhole() {
        QFETCH(bool, hex);
        QFETCH(bool, periodic);
        ui::child<QRadioButton>(*m_form, hex ? "RBHEX" : "RBASCII").setChecked(true);
        ui::child<QCheckBox>(*m_form, "VisTime").setChecked(true);
        if (periodic) {
            ui::child<QLineEdit>(*m_form, "MainStrCmd").setText(QStringLiteral("AT"));
            ui::child<QLineEdit>(*m_form, "PeriodTX").setText(QStringLiteral("0"));
            ui::child<QRadioButton>(*m_form, "RBPeriod").setChecked(true);
        }
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        QTest::mouseClick(&ui::child(*m_form, "StartLog"), Qt::LeftButton);
        QByteArray sent;
        for (int line = 0; sent.size() < 200000; ++line)
            sent += QByteArray::number(line).rightJustified(10, '0') + QByteArray(52, char('A' + line % 26)) + "\r\n";
        qsizetype at = 0;
        for (int ticks = 0; m_form->statistics().rxBytesTotal() < sent.size() || m_form->receive().bufferedBytes() > 0;
             ++ticks) {
            QVERIFY(ticks < 100000);
            if (at < sent.size()) {
                const qsizetype n = std::min<qsizetype>(4096, sent.size() - at);
                m_device->send(std::string_view(sent.constData() + at, size_t(n)));
                at += n;
            }
            if (m_form->statistics().rxBytesTotal() < at) QVERIFY(m_fx->waitQueued(1));
            if (periodic) {
                m_form->TimerPeriodTimer();
                m_device->drain();
            }
            m_form->RxTimerTimer();
            advance(1);
            if (m_fx->clock.weekMs() % 10 == 0) m_form->CustomFunctionsTimer();
        }
        m_form->RxTimerTimer();
        QCOMPARE(m_form->statistics().rxBytesTotal(), sent.size());
        m_form->close();
        QFile file(QString::fromStdString(m_form->logFile().LogFileName()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        static const QRegularExpression stamp(QStringLiteral("^ \\[ \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d < \\] "));
        static const QRegularExpression sentStamp(
            QStringLiteral("^ \\[ \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d > \\] AT"));
        QByteArray logged;
        int entries = 0;
        int sentLines = 0;
        for (const QByteArray& piece : file.readAll().split('\n')) {
            QByteArray line = piece;
            if (sentStamp.match(QString::fromLatin1(line)).hasMatch()) {
                ++sentLines;
                continue;
            }
            const QRegularExpressionMatch m = stamp.match(QString::fromLatin1(line));
            if (m.hasMatch()) {
                line = line.mid(m.capturedLength());
                ++entries;
            }
            logged += hex ? QByteArray::fromHex(line) : line;
        }
        QVERIFY(entries > 1);
        QCOMPARE(sentLines, periodic ? m_form->statistics().sendCount() : 0);
        if (periodic) QVERIFY(sentLines > 10);
        if (hex) {
            QCOMPARE(logged, sent);
        } else {
            QByteArray expected = sent;
            expected.replace("\r", "").replace("\n", "");
            logged.replace("\r", "").replace("\n", "");
            QCOMPARE(logged, expected);
        }
    }

    // New lines do not pull a view that the user scrolled up back to the end.
    void scrolledUpLogStaysPut() {
        m_form->show();
        auto& log = m_form->logView();
        for (int i = 0; i < 200; ++i) log.WriteLogLine(serial::Direction::Received, "line " + std::to_string(i));
        m_form->CustomFunctionsTimer();
        QScrollBar* bar = logWindow().verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(20);
        for (int i = 200; i < 400; ++i) log.WriteLogLine(serial::Direction::Received, "line " + std::to_string(i));
        m_form->CustomFunctionsTimer();
        QCOMPARE(bar->value(), 20);
        QCOMPARE(logWindow().lineCount(), std::size_t(400));
    }
};

SARVIK_TEST_MAIN(WakeupsTest)
#include "wakeups_test.moc"
