#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "serial/file_transfer.h"
#include "serial/window/file_send_window.h"
#include "serial/window/log_view.h"
#include "serial/window/port_driver.h"
#include "support/cmd_config_image.h"
#include "support/form_fixture.h"
#include "support/lrzsz_receiver.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/line_view.h"
#include "ui/window/readiness.h"
#include "ui/window/timer.h"
#include "ui/window/widgets.h"

using serial::FileSendWindow;
using serial::FileTransfer;
using testing_support::FormFixture;
using testing_support::PtyDevice;

namespace file_send_window_test {

// Bytes no command of the tests holds, so that a command that slipped in among them shows.
std::string fileOf(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = char(0x80 + i % 0x60);
    return bytes;
}

}  // namespace file_send_window_test

// The window "Sarvik — отправка файла" as the user meets it: opened from the main window,
// sending to a device on a pseudo-terminal while the main window goes on, on a clock the
// test moves.
class FileSendWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;
    std::string m_received;  // what the device has read of the line

    FileSendWindow& window() { return *m_form->fileSendWindow(); }
    template <class T = QWidget>
    T& field(const char* name) {
        return ui::child<T>(window(), name);
    }
    QString logText() { return ui::child<ui::LineView>(*m_form, "MainWindow").toPlainText(); }

    void open() {
        QTest::mouseClick(&ui::child(*m_form, "BTFile"), Qt::LeftButton);
        QVERIFY(m_form->fileSendWindow());
    }
    QString writeFile(const std::string& bytes) {
        const QString path = m_fx->workDir.filePath(QStringLiteral("firmware.bin"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            qFatal("cannot write the test's file");
        return path;
    }
    // Picks the file by the dialog and the way by its list, and presses "Отправить".
    void startSending(const QString& path, int way = 0) {
        open();
        m_fx->dialogs.answerOpenFile(path);
        QTest::mouseClick(&field("BTFileChoose"), Qt::LeftButton);
        field<QComboBox>("CBFileProtocol").setCurrentIndex(way);
        QTest::mouseClick(&field("BTFileSend"), Qt::LeftButton);
    }
    // The main window's loop for ms milliseconds, a tick of each of its timers that the test
    // drives at every step: the sending's own, the receive poll, the housekeeping.
    void run(int ms, int stepMs = 10) {
        for (int t = 0; t < ms; t += stepMs) {
            m_fx->clock.advanceMs(stepMs);
            if (m_form->fileSendWindow()) ui::child<ui::Timer>(window(), "FileSendTimer").advance(stepMs);
            m_form->RxTimerTimer();
            m_form->CustomFunctionsTimer();
            m_received += m_device->drain();
        }
    }
    // Runs until the sending is over, or the line's time for the file and a second more.
    void runToTheEnd(std::size_t bytes, int baud, int stepMs = 10) {
        const int lineMs = int(bytes * 10 * 1000 / std::size_t(baud)) + 1000;
        for (int t = 0; t < lineMs && window().sending(); t += stepMs) run(stepMs, stepMs);
        // What the pseudo-terminal still passes on.
        m_received += m_device->receive(0);
        for (int i = 0; i < 100 && m_device->isUp(); ++i) {
            const std::string more = m_device->receive(1, 20);
            if (more.empty()) break;
            m_received += more;
        }
    }
    void setBaud(int index) { ui::child<QComboBox>(*m_form, "BaudRate").setCurrentIndex(index); }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        // The week's clock, which the test moves on from here, from the start.
        m_fx->clock.setWeekMs(10 * 3600000);
        testing_support::CmdConfigImage macros;
        macros.setMacroCmd(1, 1, "MACRO");
        macros.writeTo(QStringLiteral("CmdConfig"));
        m_device = std::make_unique<PtyDevice>();
        m_form = m_fx->makeForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_received.clear();
    }
    void cleanup() {
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    // The button and Ctrl+O open one window, kept with what was chosen in it.
    void opensByTheButtonAndTheShortcut_data() {
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("the button") << false;
        QTest::newRow("Ctrl+O") << true;
    }
    void opensByTheButtonAndTheShortcut() {
        QFETCH(bool, shortcut);
        QCOMPARE(ui::child<QPushButton>(*m_form, "BTFile").text(), QStringLiteral("Файл"));
        QVERIFY(!m_form->fileSendWindow());
        auto openIt = [&] {
            if (shortcut) {
                m_form->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
                QTest::keyClick(m_form.get(), Qt::Key_O, Qt::ControlModifier);
            } else {
                QTest::mouseClick(&ui::child(*m_form, "BTFile"), Qt::LeftButton);
            }
        };
        openIt();
        QVERIFY(m_form->fileSendWindow());
        QVERIFY(window().isVisible());
        QCOMPARE(window().windowTitle(), QStringLiteral("Sarvik — отправка файла"));
        QStringList ways;
        for (int i = 0; i < field<QComboBox>("CBFileProtocol").count(); ++i)
            ways << field<QComboBox>("CBFileProtocol").itemText(i);
        QCOMPARE(ways, (QStringList{"как есть", "XMODEM", "XMODEM-1K", "YMODEM"}));
        QCOMPARE(field<QPushButton>("BTFileSend").text(), QStringLiteral("Отправить"));
        QCOMPARE(field<QPushButton>("BTFileCancel").text(), QStringLiteral("Отмена"));
        QVERIFY(!field("BTFileCancel").isEnabled());

        // The file comes from the program's file dialog; file and way stay for the next opening.
        m_fx->dialogs.answerOpenFile(QStringLiteral("/tmp/boot.bin"));
        QTest::mouseClick(&field("BTFileChoose"), Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.shown().back().kind, testing_support::RecordingDialogs::Shown::Kind::OpenFile);
        QCOMPARE(field<QLineEdit>("EDFilePath").text(), QStringLiteral("/tmp/boot.bin"));
        field<QComboBox>("CBFileProtocol").setCurrentIndex(2);
        FileSendWindow* first = m_form->fileSendWindow();
        window().close();
        openIt();
        QCOMPARE(m_form->fileSendWindow(), first);
        QVERIFY(window().isVisible());
        QCOMPARE(window().path(), QStringLiteral("/tmp/boot.bin"));
        QCOMPARE(window().protocol(), serial::FileProtocol::Xmodem1k);
        // A dialog cancelled keeps the file chosen before.
        QTest::mouseClick(&field("BTFileChoose"), Qt::LeftButton);
        QCOMPARE(window().path(), QStringLiteral("/tmp/boot.bin"));
    }

    // Where the editor's buttons and a command file's name take the row, the opener gives way.
    void theOpenerGivesWayToTheEditorAndACommandFile() {
        auto& opener = ui::child<QPushButton>(*m_form, "BTFile");
        QVERIFY(opener.isVisible());
        QTest::mouseClick(&ui::child(*m_form, "EditAllCmd"), Qt::LeftButton);
        QVERIFY(!opener.isVisible());
        QVERIFY(ui::child(*m_form, "ListDec").isVisible());
        QTest::mouseClick(&ui::child(*m_form, "EditAllCmd"), Qt::LeftButton);
        QVERIFY(opener.isVisible());
        const QString commands = m_fx->workDir.filePath(QStringLiteral("commands.txt"));
        QFile f(commands);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("AT\r\n");
        f.close();
        m_fx->dialogs.answerOpenFile(commands);
        QTest::mouseClick(&ui::child(*m_form, "ButtonReadFile"), Qt::LeftButton);
        QVERIFY(ui::child(*m_form, "STListName").isVisible());
        QVERIFY(!opener.isVisible());
        QTest::mouseClick(&ui::child(*m_form, "ButtonReadFile"), Qt::LeftButton);
        QVERIFY(opener.isVisible());
    }

    // What cannot start is told, and nothing is locked.
    void whatCannotStartIsTold() {
        const QString path = writeFile("boot");
        startSending(path);  // the port is not open
        QCOMPARE(m_fx->dialogs.messages().size(), 1);
        QVERIFY2(m_fx->dialogs.messages().front().startsWith(path + QStringLiteral(": ")),
                 qPrintable(m_fx->dialogs.messages().front()));
        QVERIFY(!window().sending());
        QVERIFY(field("BTFileSend").isEnabled());
        QVERIFY(field("EDFilePath").isEnabled());
        field<QLineEdit>("EDFilePath").clear();
        QTest::mouseClick(&field("BTFileSend"), Qt::LeftButton);
        QCOMPARE(m_fx->dialogs.messages().back(), QStringLiteral("Не выбран файл для отправки."));
    }

    // A file as it stands reaches the device byte for byte; the end is told in the window
    // and in the log, and nothing keeps the window awake after it.
    void aFileAsItStandsReachesTheDeviceByteForByte() {
        setBaud(7);  // 115200
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        const std::string bytes = file_send_window_test::fileOf(65536);
        const QString path = writeFile(bytes);
        startSending(path);
        QVERIFY(window().sending());
        runToTheEnd(bytes.size(), 115200);
        QCOMPARE(window().transfer().state(), FileTransfer::State::Done);
        QCOMPARE(m_received.size(), bytes.size());
        QVERIFY(m_received == bytes);
        QCOMPARE(field<QLabel>("STFileState").text(), QStringLiteral("Отправлен: 65536 байт"));
        QCOMPARE(field<QProgressBar>("PBFileSend").value(), field<QProgressBar>("PBFileSend").maximum());
        QCOMPARE(field<QLabel>("STFileBytes").text(), QStringLiteral("65536 из 65536 байт"));
        QVERIFY(logText().contains(QStringLiteral("Отправка файла %1 (как есть, 65536 байт)").arg(path)));
        QVERIFY(logText().contains(QStringLiteral("Файл %1 отправлен: 65536 байт").arg(path)));
        QVERIFY(field("BTFileSend").isEnabled());
        QVERIFY(!field("BTFileCancel").isEnabled());
        QVERIFY(!ui::child<ui::Timer>(window(), "FileSendTimer").isEnabled());
        QVERIFY(!ui::child<ui::Readiness>(window(), "FileSendReady").isWatching());
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }

    // The bar, the bytes and the time left are what the transfer tells, as it goes.
    void progressAndTimeLeftAreShownAsTheTransferTells() {
        setBaud(3);  // 9600
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        startSending(writeFile(file_send_window_test::fileOf(9600)));
        QVERIFY(window().sending());
        std::uint64_t before = 0;
        for (int second = 1; second <= 4; ++second) {
            run(1000);
            const serial::FileProgress p = window().transfer().progress();
            QVERIFY2(p.sent > before && p.sent < p.total, qPrintable(QString::number(p.sent)));
            before = p.sent;
            QCOMPARE(field<QProgressBar>("PBFileSend").value(), int(p.sent * 1000 / p.total));
            QCOMPARE(field<QLabel>("STFileBytes").text(), QStringLiteral("%1 из 9600 байт").arg(p.sent));
            QVERIFY(p.leftMs > 0);
            QCOMPARE(field<QLabel>("STFileLeft").text(),
                     QStringLiteral("Осталось: ") + FileSendWindow::timeLeftText(p.leftMs));
        }
    }

    // While a file goes out, its choices are locked and the user's commands are refused with
    // a word; none of them reaches the line among the file's bytes. After it they go again.
    void whileSendingTheChoicesAreLockedAndCommandsRefused_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("the command line") << "line";
        QTest::newRow("Отправить") << "button";
        QTest::newRow("a macro") << "macro";
    }
    void whileSendingTheChoicesAreLockedAndCommandsRefused() {
        QFETCH(QString, source);
        // A macro goes out at its press "При выборе".
        if (source == "macro") ui::child<QRadioButton>(*m_form, "RBSel").setChecked(true);
        setBaud(3);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        startSending(writeFile(file_send_window_test::fileOf(1 << 20)));
        QVERIFY(window().sending());
        for (const char* name : {"EDFilePath", "BTFileChoose", "CBFileProtocol", "BTFileSend"})
            QVERIFY2(!field(name).isEnabled(), name);
        QVERIFY(field("BTFileCancel").isEnabled());
        run(200);
        auto& line = ui::child<QLineEdit>(*m_form, "MainStrCmd");
        line.setText(QStringLiteral("AT"));
        auto command = [&] {
            if (source == "line") {
                line.setFocus();
                QTest::keyClick(&line, Qt::Key_Return);
            } else if (source == "button") {
                QTest::mouseClick(&ui::child(*m_form, "ButtonSend"), Qt::LeftButton);
            } else {
                QTest::mouseClick(&m_form->macroButton(1), Qt::LeftButton);
            }
        };
        command();
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Идёт отправка файла: команда не отправлена.")});
        run(200);
        QVERIFY(!m_received.empty());
        QCOMPARE(m_received.find_first_of("ATMCRO\r"), std::string::npos);
        QTest::mouseClick(&field("BTFileCancel"), Qt::LeftButton);
        QVERIFY(!window().sending());
        m_received.clear();
        command();
        QCOMPARE(m_fx->dialogs.messages().size(), 1);
        const std::string wire = source == "macro" ? "MACRO\r" : "AT\r";
        QCOMPARE(QByteArray::fromStdString(m_device->receive(wire.size())), QByteArray::fromStdString(wire));
    }

    // The periodic sender holds its turn while a file goes out, without a word, and goes on
    // after it.
    void thePeriodicSenderHoldsItsTurn() {
        setBaud(3);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        ui::child<QLineEdit>(*m_form, "MainStrCmd").setText(QStringLiteral("AT"));
        ui::child<QLineEdit>(*m_form, "PeriodTX").setText(QStringLiteral("100"));
        ui::child<QRadioButton>(*m_form, "RBPeriod").setChecked(true);
        startSending(writeFile(file_send_window_test::fileOf(1 << 20)));
        for (int t = 0; t < 1000; t += 10) {
            run(10);
            m_form->TimerPeriodTimer();
        }
        QVERIFY(!m_received.empty());
        QCOMPARE(m_received.find_first_of("AT\r"), std::string::npos);
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QTest::mouseClick(&field("BTFileCancel"), Qt::LeftButton);
        m_received.clear();
        run(110);
        m_form->TimerPeriodTimer();
        QCOMPARE(QByteArray::fromStdString(m_device->receive(3)), QByteArray("AT\r"));
    }

    // "Отмена" stops the file at once: no more than one piece of it reaches the device
    // after what had gone, and the log tells how far it came.
    void cancelStopsAtOnce() {
        setBaud(3);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        const QString path = writeFile(file_send_window_test::fileOf(1 << 20));
        startSending(path);
        run(3000);
        QTest::mouseClick(&field("BTFileCancel"), Qt::LeftButton);
        QCOMPARE(window().transfer().state(), FileTransfer::State::Cancelled);
        const serial::FileProgress p = window().transfer().progress();
        run(2000);
        m_received += m_device->receive(p.sent + 64, 200);
        QVERIFY2(m_received.size() <= p.sent + 16, qPrintable(QString::number(m_received.size())));
        QCOMPARE(field<QLabel>("STFileState").text(),
                 QStringLiteral("Отменена: отправлено %1 из 1048576 байт").arg(p.sent));
        QVERIFY(logText().contains(
            QStringLiteral("Отправка файла %1 отменена: отправлено %2 из 1048576 байт").arg(path).arg(p.sent)));
        QVERIFY(field("BTFileSend").isEnabled());
        QVERIFY(field("CBFileProtocol").isEnabled());
        QVERIFY(!field("BTFileCancel").isEnabled());
        QVERIFY(!ui::child<ui::Timer>(window(), "FileSendTimer").isEnabled());
    }

    // A megabyte at 9600 baud takes a quarter of an hour: meanwhile the clock goes on, the
    // device's lines reach the log and the bar grows.
    void theWindowStaysLiveDuringAMegabyteAt9600() {
        setBaud(3);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        startSending(writeFile(file_send_window_test::fileOf(1 << 20)));
        QStringList times;
        int bar = -1;
        for (int second = 1; second <= 20; ++second) {
            const std::string said = "erasing " + std::to_string(second) + "\r";
            m_device->send(said);
            QVERIFY(m_fx->waitQueued(std::uint32_t(said.size())));
            run(1000);
            times << ui::caption(ui::child(*m_form, "TextTime"));
            QVERIFY2(logText().contains(QStringLiteral("erasing %1").arg(second)), qPrintable(logText().right(200)));
            const int now = field<QProgressBar>("PBFileSend").value();
            const serial::FileProgress p = window().transfer().progress();
            QVERIFY2(p.sent > 0 && int(p.sent * 1000 / p.total) == now, qPrintable(QString::number(p.sent)));
            QVERIFY(now >= bar);
            bar = now;
        }
        QVERIFY(window().sending());
        QVERIFY(bar > 0);
        times.removeDuplicates();
        QCOMPARE(times.size(), 20);
        // It went at the line's pace, no faster.
        QVERIFY2(window().transfer().progress().sent <= 20 * 960 + 64,
                 qPrintable(QString::number(window().transfer().progress().sent)));
    }

    // A sending ends with the port: cancelled when the user disconnects or closes the window,
    // failed with the transfer's word when the device goes.
    void theSendingEndsWithThePort_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("told");
        QTest::newRow("the user disconnects")
            << "disconnect" << int(FileTransfer::State::Cancelled) << "Отменена: отправлено";
        QTest::newRow("the device goes")
            << "lost" << int(FileTransfer::State::Failed) << "Не отправлен: ";
        QTest::newRow("the window closes") << "close" << int(FileTransfer::State::Cancelled) << "Отменена: отправлено";
    }
    void theSendingEndsWithThePort() {
        QFETCH(QString, how);
        QFETCH(int, state);
        QFETCH(QString, told);
        setBaud(3);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        const QString path = writeFile(file_send_window_test::fileOf(1 << 20));
        startSending(path);
        run(1000);
        QVERIFY(window().sending());
        if (how == "disconnect") {
            QTest::mouseClick(&ui::child(*m_form, "BTConnect"), Qt::LeftButton);
            QVERIFY(!m_form->port().PortOpen());
        } else if (how == "lost") {
            m_device->hangUp();
            for (int t = 0; t < 3000 && m_form->port().PortOpen(); t += 100) run(100, 100);
            QVERIFY(!m_form->port().PortOpen());
        } else {
            QVERIFY(m_form->close());
        }
        QVERIFY(!window().sending());
        QCOMPARE(int(window().transfer().state()), state);
        QVERIFY2(field<QLabel>("STFileState").text().startsWith(told),
                 qPrintable(field<QLabel>("STFileState").text()));
        const QString why = QString::fromStdString(window().transfer().message());
        if (state == int(FileTransfer::State::Failed)) {
            QVERIFY(!why.isEmpty());
            QCOMPARE(field<QLabel>("STFileState").text(), told + why);
        }
        const QString line = state == int(FileTransfer::State::Failed)
                                 ? QStringLiteral("Отправка файла %1 не удалась: %2").arg(path, why)
                                 : QStringLiteral("Отправка файла %1 отменена: ").arg(path);
        QVERIFY2(logText().contains(line), qPrintable(logText().right(300)));
    }

    // XMODEM through the window to lrzsz's rx on the device's side: the file arrives whole,
    // its last block padded with SUB as XMODEM's blocks are, and the end is told as for a
    // file as it stands. The window wakes for the program's descriptor and its own timer.
    void anXmodemSendReachesRx() {
        if (QStandardPaths::findExecutable(QStringLiteral("rx")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("sx")).isEmpty())
            QSKIP("lrzsz is not installed");
        setBaud(7);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        QTemporaryDir device;
        testing_support::LrzszReceiver rx({"rx", "-c", "out.bin"}, device.path());
        const std::string bytes = file_send_window_test::fileOf(5000);
        const QString path = writeFile(bytes);
        startSending(path, 1);
        QVERIFY2(window().sending(), qPrintable(field<QLabel>("STFileState").text()));
        QCOMPARE(window().protocol(), serial::FileProtocol::Xmodem);
        auto& timer = ui::child<ui::Timer>(window(), "FileSendTimer");
        auto& ready = ui::child<ui::Readiness>(window(), "FileSendReady");
        QVERIFY(ready.isWatching());
        // The real program and its receiver take real time: a bounded wait on both, while
        // the window's clock goes on a millisecond a round.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((window().sending() || !rx.ended()) && std::chrono::steady_clock::now() < deadline) {
            pollfd fds[] = {{window().transfer().readyHandle(), POLLIN, 0},
                            {rx.master(), POLLIN, 0},
                            {m_device->masterFd(), POLLIN, 0}};
            ::poll(fds, 3, 10);
            m_fx->clock.advanceMs(1);
            ready.deliver();
            timer.advance(1);
            m_form->RxTimerTimer();
            rx.carry(*m_device);
        }
        QCOMPARE(window().transfer().state(), FileTransfer::State::Done);
        QCOMPARE(rx.ended().value_or(-1), 0);
        QFile out(device.filePath(QStringLiteral("out.bin")));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray got = out.readAll();
        QCOMPARE(got.left(qsizetype(bytes.size())), QByteArray::fromStdString(bytes));
        QCOMPARE(got.size() % 128, 0);
        QCOMPARE(got.mid(qsizetype(bytes.size())), QByteArray(got.size() - qsizetype(bytes.size()), '\x1A'));
        QCOMPARE(field<QLabel>("STFileState").text(), QStringLiteral("Отправлен: 5000 байт"));
        QVERIFY(logText().contains(QStringLiteral("Отправка файла %1 (XMODEM, 5000 байт)").arg(path)));
        QVERIFY(logText().contains(QStringLiteral("Файл %1 отправлен: 5000 байт").arg(path)));
        QVERIFY(!ready.isWatching());
        QVERIFY(!timer.isEnabled());
    }

    // The times left as the window words them.
    void timeLeftIsWordedInMinutesAndHours_data() {
        QTest::addColumn<qint64>("leftMs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not known yet") << qint64(-1) << "—";
        QTest::newRow("nothing") << qint64(0) << "0:00";
        QTest::newRow("a part of a second counts whole") << qint64(1) << "0:01";
        QTest::newRow("a minute") << qint64(59001) << "1:00";
        QTest::newRow("minutes") << qint64(65000) << "1:05";
        QTest::newRow("hours") << qint64(3723000) << "1:02:03";
    }
    void timeLeftIsWordedInMinutesAndHours() {
        QFETCH(qint64, leftMs);
        QFETCH(QString, shown);
        QCOMPARE(FileSendWindow::timeLeftText(leftMs), shown);
    }
};

SARVIK_TEST_MAIN(FileSendWindowTest)
#include "file_send_window_test.moc"
