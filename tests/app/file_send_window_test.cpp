#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <string>

#include "serial/file_transfer.h"
#include "serial/window/file_send_window.h"
#include "serial/window/log_view.h"
#include "serial/window/port_driver.h"
#include "support/cmd_config_image.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/line_view.h"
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
            if (m_form->fileSendWindow()) window().FileSendTimerTimer();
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
