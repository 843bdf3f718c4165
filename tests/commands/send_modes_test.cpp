#include "commands/window/send_modes.h"

#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <memory>

#include "commands/command_list.h"
#include "serial/window/connection_control.h"
#include "serial/window/port_driver.h"
#include "serial/window/receive_assembly.h"
#include "serial/window/send_pipeline.h"
#include "serial/window/statistics.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::PtyDevice;

// The four send modes on a test clock, against a pseudo-terminal that plays the device.
class SendModesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;

    template <class T = QWidget>
    T& w(const char* name) {
        return ui::child<T>(*m_form, name);
    }
    // One tick of the periodic timer, if it is running.
    void tickPeriod(int ms) {
        m_fx->clock.advanceMs(ms);
        if (m_form->timer("TimerPeriod").isEnabled()) m_form->TimerPeriodTimer();
    }
    void connectToDevice() { QVERIFY(m_fx->connect(*m_form, m_device->slavePath())); }
    bool waitQueued(std::uint32_t n) { return m_fx->waitQueued(n); }
    // The device answers and the poll turns the answer into a log line.
    void answer(const std::string& bytes) {
        m_device->send(bytes);
        QVERIFY(waitQueued(static_cast<std::uint32_t>(bytes.size())));
        m_form->RxTimerTimer();
        m_fx->clock.advanceMs(1);
        m_form->RxTimerTimer();
    }
    // The device reads until n bytes have come, while the poll hands the port what it
    // did not take at once; stops early when nothing more comes.
    std::string readOn(std::string received, std::size_t n) {
        while (received.size() < n) {
            const std::string more = m_device->receive(1);
            if (more.empty()) break;
            received += more + m_device->drain();
            m_form->RxTimerTimer();
        }
        return received;
    }
    void loadCommands(std::vector<std::string> entries) {
        m_form->commandList().loaded = true;
        m_form->commandList().entries = std::move(entries);
        m_form->sendModes().restartPlayback();
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        m_fx->clock.setWeekMs(10 * 3600000);
        m_form = m_fx->makeForm();
        w<QLineEdit>("MainStrCmd").setText(QStringLiteral("P"));
    }
    void cleanup() {
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    void choosingAModeEnablesItsControls_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("sendFromFile");
        QTest::addColumn<bool>("cyclic");
        QTest::addColumn<bool>("periodTimer");
        QTest::newRow("manual") << "RBManual" << true << false << false;
        QTest::newRow("on selection") << "RBSel" << false << false << false;
        QTest::newRow("after answer") << "RBAfterAns" << true << true << false;
        QTest::newRow("periodic") << "RBPeriod" << true << true << true;
    }
    void choosingAModeEnablesItsControls() {
        QFETCH(QString, mode);
        QFETCH(bool, sendFromFile);
        QFETCH(bool, cyclic);
        QFETCH(bool, periodTimer);
        // Start from the opposite state so that every change is the handler's doing.
        w<QRadioButton>(mode == "RBSel" ? "RBAfterAns" : "RBSel").setChecked(true);
        w<QRadioButton>(mode.toLatin1().constData()).setChecked(true);
        QVERIFY(w("OldCmdList").isEnabled());
        QCOMPARE(w("SendStart").isEnabled(), sendFromFile);
        QCOMPARE(w("CiklSend").isEnabled(), cyclic);
        QCOMPARE(m_form->timer("TimerPeriod").isEnabled(), periodTimer);
    }

    // Choosing another mode never stops the timer; its ticks just do nothing.
    void periodTimerKeepsTickingInOtherModes() {
        w<QRadioButton>("RBPeriod").setChecked(true);
        w<QRadioButton>("RBManual").setChecked(true);
        QVERIFY(m_form->timer("TimerPeriod").isEnabled());
    }

    void periodicSending() {
        connectToDevice();
        w<QRadioButton>("RBPeriod").setChecked(true);
        tickPeriod(0);
        QCOMPARE(m_device->receive(2), std::string("P\r"));  // the first tick sends at once
        tickPeriod(1000);
        QCOMPARE(m_device->drain(), std::string());  // exactly the period: not yet
        tickPeriod(1);
        QCOMPARE(m_device->receive(2), std::string("P\r"));
        tickPeriod(600);
        tickPeriod(400);
        QCOMPARE(m_device->drain(), std::string());
        tickPeriod(1);
        QCOMPARE(m_device->receive(2), std::string("P\r"));
    }

    void periodZeroSendsEveryMillisecond() {
        connectToDevice();
        w<QLineEdit>("PeriodTX").setText(QStringLiteral("0"));
        w<QRadioButton>("RBPeriod").setChecked(true);
        // No send cuts the one before: the device may read them all at the end.
        tickPeriod(0);
        tickPeriod(0);  // no time has passed: no send
        tickPeriod(1);
        tickPeriod(1);
        QCOMPARE(m_device->receive(7, 200), std::string("P\rP\rP\r"));
        QCOMPARE(ui::caption(w("LSend")), QStringLiteral("Send: 3"));
    }

    void periodicAcrossMidnight() {
        connectToDevice();
        m_fx->clock.setWeekMs(24 * 3600000 - 500);
        w<QRadioButton>("RBPeriod").setChecked(true);
        tickPeriod(0);
        QCOMPARE(m_device->receive(2), std::string("P\r"));
        m_fx->clock.setWeekMs(100);  // just after midnight the clock reads less than the last send
        m_form->TimerPeriodTimer();
        QCOMPARE(m_device->drain(), std::string());
        tickPeriod(1000);
        QCOMPARE(m_device->drain(), std::string());
        tickPeriod(1);
        QCOMPARE(m_device->receive(2), std::string("P\r"));
    }

    void manualStopsPeriodicAndBackResumes() {
        connectToDevice();
        w<QRadioButton>("RBPeriod").setChecked(true);
        tickPeriod(0);
        m_device->receive(2);
        w<QRadioButton>("RBManual").setChecked(true);
        tickPeriod(5000);
        QCOMPARE(m_device->drain(), std::string());
        w<QRadioButton>("RBPeriod").setChecked(true);
        tickPeriod(1);
        QCOMPARE(m_device->receive(2), std::string("P\r"));  // more than a period has passed
    }

    void periodicWithoutAPortWaits() {
        w<QRadioButton>("RBPeriod").setChecked(true);
        tickPeriod(0);
        tickPeriod(5000);
        QVERIFY(m_fx->dialogs.shown().empty());  // ticks never ask for a port
        connectToDevice();
        tickPeriod(1);
        QCOMPARE(m_device->receive(2), std::string("P\r"));
    }

    void emptyPeriodSendsNothing() {
        connectToDevice();
        w<QLineEdit>("PeriodTX").clear();
        w<QRadioButton>("RBPeriod").setChecked(true);
        tickPeriod(5000);
        QCOMPARE(m_device->drain(), std::string());
    }

    void periodTakesDigitsOnly() {
        auto& period = w<QLineEdit>("PeriodTX");
        period.clear();
        period.setFocus();
        QTest::keyClicks(&period, QStringLiteral("1a2-3"));
        QCOMPARE(period.text(), QStringLiteral("123"));
        QTest::keyClicks(&period, QStringLiteral("4567"));
        QCOMPARE(period.text(), QStringLiteral("12345"));
        period.clear();
        period.insert(QStringLiteral("12x"));  // a paste is checked as typing is
        QCOMPARE(period.text(), QString());
    }

    void afterAnswerKeepsAPingPongGoing() {
        connectToDevice();
        w<QRadioButton>("RBAfterAns").setChecked(true);
        QTest::mouseClick(&w("ButtonSend"), Qt::LeftButton);
        QCOMPARE(m_device->receive(2), std::string("P\r"));
        for (int i = 0; i < 3; ++i) {
            answer("OK\r\n");
            QCOMPARE(m_device->receive(2), std::string("P\r"));
        }
        w<QRadioButton>("RBManual").setChecked(true);
        answer("OK\r\n");
        QCOMPARE(m_device->drain(), std::string());
    }

    // A packet cut while more bytes already wait is not an answer yet.
    void afterAnswerWaitsForAnEmptyQueue() {
        connectToDevice();
        w<QRadioButton>("RBAfterAns").setChecked(true);
        m_device->send(std::string(3000, 'x'));
        QVERIFY(waitQueued(3000));
        m_form->RxTimerTimer();  // 2048 read and cut; 952 still wait
        QCOMPARE(m_form->port().RxQueueCount(), 952u);
        QCOMPARE(m_device->drain(), std::string());
        m_form->RxTimerTimer();  // the rest is read
        m_fx->clock.advanceMs(1);
        m_form->RxTimerTimer();  // and flushed with the queue empty: that is the answer
        QCOMPARE(m_device->receive(2), std::string("P\r"));
    }

    void sendOnConnection() {
        w<QRadioButton>("RBSel").setChecked(true);
        w<QCheckBox>("SendAsReconn").setChecked(true);
        connectToDevice();
        QCOMPARE(m_device->receive(2), std::string("P\r"));
    }

    void filePlaybackPeriodic_data() {
        QTest::addColumn<bool>("cyclic");
        QTest::addColumn<QStringList>("perPeriod");  // what each period sends; "!" is the end message
        QTest::newRow("once") << false << QStringList{"1", "2", "3", "!", "", ""};
        QTest::newRow("cyclic") << true << QStringList{"1", "2", "3", "", "1", "2"};
    }
    void filePlaybackPeriodic() {
        QFETCH(bool, cyclic);
        QFETCH(QStringList, perPeriod);
        loadCommands({"1", "2", "3"});
        w<QCheckBox>("CiklSend").setChecked(cyclic);
        connectToDevice();
        w<QRadioButton>("RBPeriod").setChecked(true);
        for (const QString& expected : perPeriod) {
            m_fx->dialogs.clear();
            tickPeriod(1001);
            if (expected == "!") {
                QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Все команды отправлены")});
                QVERIFY(!m_form->timer("TimerPeriod").isEnabled());
                QCOMPARE(m_device->drain(), std::string());
            } else if (expected.isEmpty()) {
                QCOMPARE(m_device->drain(), std::string());
            } else {
                QCOMPARE(QString::fromStdString(m_device->receive(2)), expected + "\r");
            }
        }
    }

    void filePlaybackAfterAnswerCyclic() {
        loadCommands({"1", "2", "3"});
        w<QCheckBox>("CiklSend").setChecked(true);
        connectToDevice();
        w<QRadioButton>("RBAfterAns").setChecked(true);
        QTest::mouseClick(&w("SendStart"), Qt::LeftButton);
        QString sent = QString::fromStdString(m_device->receive(2));
        for (int i = 0; i < 5; ++i) {
            answer("OK\r");
            sent += QString::fromStdString(m_device->receive(2));
        }
        QCOMPARE(sent, QStringLiteral("1\r2\r3\r1\r2\r3\r"));
    }

    // Not cyclic: the answer to the last command ends the chain.
    void filePlaybackAfterAnswerOnce() {
        loadCommands({"1", "2", "3"});
        connectToDevice();
        w<QRadioButton>("RBAfterAns").setChecked(true);
        QTest::mouseClick(&w("SendStart"), Qt::LeftButton);
        QString sent = QString::fromStdString(m_device->receive(2));
        for (int i = 0; i < 2; ++i) {
            answer("OK\r");
            sent += QString::fromStdString(m_device->receive(2));
        }
        QCOMPARE(sent, QStringLiteral("1\r2\r3\r"));
        answer("OK\r");
        QCOMPARE(m_device->drain(), std::string());
    }

    void filePlaybackManual() {
        loadCommands({"1", "2"});
        connectToDevice();
        auto& start = w("SendStart");
        QTest::mouseClick(&start, Qt::LeftButton);
        QCOMPARE(m_device->receive(2), std::string("1\r"));
        QTest::mouseClick(&start, Qt::LeftButton);
        QCOMPARE(m_device->receive(2), std::string("2\r"));
        QTest::mouseClick(&start, Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Все команды отправлены")});
        QTest::mouseClick(&start, Qt::LeftButton);
        QCOMPARE(m_device->receive(2), std::string("1\r"));
    }

    // An empty entry sends nothing and playback moves on: a pause of one period.
    void emptyEntryIsAPause() {
        loadCommands({"1", "", "3"});
        connectToDevice();
        w<QRadioButton>("RBPeriod").setChecked(true);
        tickPeriod(1001);
        QCOMPARE(m_device->receive(2), std::string("1\r"));
        tickPeriod(1001);
        QCOMPARE(m_device->drain(), std::string());
        tickPeriod(1001);
        QCOMPARE(m_device->receive(2), std::string("3\r"));
    }

    // A command file played every 2 ms reaches the device whole and in order, all of it,
    // also when its commands are more than the line takes at once and the device reads
    // only now and then.
    void periodicFileArrivesWholeAndInOrder_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("short commands") << 8;
        QTest::newRow("commands that fill the line") << 240;
    }
    void periodicFileArrivesWholeAndInOrder() {
        QFETCH(int, length);
        std::vector<std::string> commands;
        std::string expected;
        for (int i = 1; i <= 499; ++i) {
            std::string command = "C" + std::to_string(i) + ":";
            command.resize(static_cast<size_t>(length), char('a' + i % 26));
            commands.push_back(command);
            expected += command + "\r";
        }
        loadCommands(commands);
        w<QLineEdit>("PeriodTX").setText(QStringLiteral("2"));
        connectToDevice();
        w<QRadioButton>("RBPeriod").setChecked(true);
        std::string received;
        bool filled = false;
        for (int tick = 0; m_form->timer("TimerPeriod").isEnabled(); ++tick) {
            QVERIFY(tick < 100000);
            tickPeriod(1);
            m_form->RxTimerTimer();  // the poll hands the port what it did not take at once
            filled = filled || m_form->sendPipeline().SendBusy();
            if (tick % 1500 == 1499) received += m_device->drain();
        }
        // The long commands fill what the line buffers, so the sender was full at times.
        if (length > 100) QVERIFY(filled);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Все команды отправлены")});
        received = readOn(received, expected.size());
        QCOMPARE(received.size(), expected.size());
        const auto differ = std::mismatch(received.begin(), received.end(), expected.begin());
        QVERIFY2(differ.first == received.end(),
                 qPrintable(QStringLiteral("differs at byte %1").arg(differ.first - received.begin())));
        QCOMPARE(ui::caption(w("LSend")), QStringLiteral("Send: 499"));
        QCOMPARE(m_form->statistics().txBytesTotal(), std::int32_t(expected.size()));
    }

    // While the sender is full (a long command going out to a device that reads nothing
    // yet, and one more waiting), no command of the file is skipped: the periodic tick, an
    // answer and "Отправить из файла" leave it next, and it goes out once there is room.
    void fullSenderSkipsNoFileCommand_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("periodic tick") << "RBPeriod";
        QTest::newRow("after an answer") << "RBAfterAns";
        QTest::newRow("from the file") << "RBManual";
    }
    void fullSenderSkipsNoFileCommand() {
        QFETCH(QString, mode);
        loadCommands({"1", "2"});
        connectToDevice();
        w<QRadioButton>(mode.toLatin1().constData()).setChecked(true);
        auto ask = [&] {
            if (mode == "RBPeriod") tickPeriod(1001);
            if (mode == "RBAfterAns") answer("OK\r");
            if (mode == "RBManual") QTest::mouseClick(&w("SendStart"), Qt::LeftButton);
        };
        const std::string longCommand(1 << 20, 'x');
        m_form->sendPipeline().SendPortData(longCommand);
        m_form->sendPipeline().SendPortData("W");
        QVERIFY(m_form->sendPipeline().SendBusy());
        ask();
        QCOMPARE(m_form->sendModes().nextIndex(), 0);

        const std::string before = longCommand + "\rW\r";
        const std::string received = readOn({}, before.size());
        QCOMPARE(received.size(), before.size());
        QVERIFY(received == before);
        QVERIFY(!m_form->sendPipeline().SendBusy());
        ask();
        QCOMPARE(m_device->receive(2), std::string("1\r"));
        QCOMPARE(m_form->sendModes().nextIndex(), 1);
    }

    void housekeepingRestartsCyclicPlayback() {
        loadCommands({"1"});
        w<QRadioButton>("RBPeriod").setChecked(true);
        m_form->timer("TimerPeriod").setEnabled(false);
        w<QCheckBox>("CiklSend").setChecked(true);
        m_form->CustomFunctionsTimer();
        QVERIFY(m_form->timer("TimerPeriod").isEnabled());
    }
};

SARVIK_TEST_MAIN(SendModesTest)
#include "send_modes_test.moc"
