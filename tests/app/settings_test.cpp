#include "app/window/settings.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstring>
#include <memory>

#include "app/window/appearance.h"
#include "commands/window/command_line.h"
#include "platform/record_file.h"
#include "serial/window/log_file.h"
#include "serial/window/log_view.h"
#include "serial/window/port_driver.h"
#include "serial/window/receive_assembly.h"
#include "serial/window/send_pipeline.h"
#include "support/cfg_terminal_image.h"
#include "support/file_bytes.h"
#include "support/file_faults.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::CfgTerminalImage;
using testing_support::FormFixture;
using testing_support::PtyDevice;

namespace {

const QString kFile = QStringLiteral("CfgTerminal");

}  // namespace

// The settings file: what start-up applies and what shutdown writes.
class SettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;

    template <class T = QWidget>
    T& w(const char* name) {
        return ui::child<T>(*m_form, name);
    }
    void start() { m_form = m_fx->makeForm(); }
    void closeForm() {
        m_form->close();
        m_form.reset();
    }
    void startWith(const CfgTerminalImage& image) {
        QVERIFY(image.writeTo(kFile));
        start();
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
    }
    void cleanup() {
        m_form.reset();
        m_device.reset();
        ::chmod(".", 0700);
        m_fx.reset();
    }

    // A missing file is created at once holding what the controls start with, so that a
    // run ending without its shutdown comes back as a first start.
    void missingFileHoldsTheStartValues() {
        start();
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(readFile(kFile), qb(CfgTerminalImage::startValues().bytes()));
        QCOMPARE(ui::caption(w("SriftText")), QStringLiteral("8"));
        QCOMPARE(ui::background(w("OldCmdList")), ui::colors::clWindow);
        QCOMPARE(ui::background(w("MainStrCmd")), ui::colors::clBtnFace);
        // A second start from that file looks like the first.
        m_form.reset();
        start();
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(w<QComboBox>("ComBits").currentText(), QStringLiteral("8"));
        QCOMPARE(w<QLineEdit>("AddStrCmd").text(), QStringLiteral("$0D"));
        QCOMPARE(w<QLineEdit>("PeriodTX").text(), QStringLiteral("1000"));
        QVERIFY(w<QRadioButton>("RBName").isChecked());
        QCOMPARE(ui::textColor(w("MainWindow")), ui::colors::clWindowText);
        QCOMPARE(readFile(kFile), qb(CfgTerminalImage::startValues().bytes()));
    }

    // Every setting changed in one run is written field by field and comes back.
    void everySettingSurvivesARestart() {
        m_fx->ports.names = {"ttyS0", m_device->slavePath()};
        start();
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);  // disconnect again
        m_fx->ports.names = {"ttyS0", m_device->slavePath()};
        w<QComboBox>("BaudRate").setCurrentIndex(7);
        w<QComboBox>("ComBits").setCurrentIndex(2);
        w<QComboBox>("ComStopBits").setCurrentIndex(2);
        w<QCheckBox>("AutoConnect").setChecked(true);
        for (int k = 0; k < 3; ++k) m_form->receive().TimeOutRxClick(ui::UpDown::Button::Up);
        const int timeRx = m_form->receive().TimeRX();
        QVERIFY(timeRx > 0);
        w<QLineEdit>("FiltrLog").setText(QStringLiteral("ERR"));
        m_form->SriftClick(ui::UpDown::Button::Up);
        m_form->SriftClick(ui::UpDown::Button::Up);
        m_form->BTPalitraClick();
        m_form->BTPalitraClick();  // the second scheme: clMenuBar on clWindowText
        w<QCheckBox>("VisTime").setChecked(true);
        w<QRadioButton>("RBHEX").setChecked(true);
        w<QLineEdit>("AddStrCmd").setText(QStringLiteral("0D 0A"));
        w<QRadioButton>("RBAfterAns").setChecked(true);
        w<QLineEdit>("PeriodTX").setText(QStringLiteral("250"));
        w<QCheckBox>("SendAsReconn").setChecked(true);
        w<QLineEdit>("MainStrCmd").setText(QStringLiteral("AT+X"));
        w<QRadioButton>("RbData").setChecked(true);
        closeForm();

        const std::string port = m_device->slavePath();
        CfgTerminalImage expected;
        expected.set8(4, 7);
        expected.set8(5, 2);
        expected.set8(6, 2);
        expected.set8(7, 1);
        expected.set32(8, static_cast<std::uint32_t>(timeRx));
        expected.putString(12, "ERR");
        expected.setBytes(12 + 251 - port.size(), port);  // the long port name
        expected.set32(264, 10);
        expected.set32(268, ui::colors::clMenuBar);
        expected.set32(272, ui::colors::clWindowText);
        expected.set8(276, 1);
        expected.set8(277, 2);
        expected.set8(278, 3);
        expected.set32(280, 250);
        expected.set8(284, 1);
        expected.putString(285, "AT+X");
        expected.putString(536, "0D 0A");
        expected.set8(787, 0);
        const QByteArray file = readFile(kFile);
        QCOMPARE(file.size(), 788);
        QCOMPARE(file.left(3), QByteArray("\xFF\x01", 2) + char(port.size()));
        QCOMPARE(file.mid(4), qb(expected.bytes()).mid(4));

        start();
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(serial::PortDriver::selectedIndex(w<QComboBox>("ComPort")), 1);
        QCOMPARE(w<QComboBox>("BaudRate").currentText(), QStringLiteral("115200"));
        QCOMPARE(w<QComboBox>("ComBits").currentText(), QStringLiteral("7"));
        QCOMPARE(w<QComboBox>("ComStopBits").currentText(), QStringLiteral("2"));
        QVERIFY(w<QCheckBox>("AutoConnect").isChecked());
        QCOMPARE(m_form->receive().TimeRX(), timeRx);
        QCOMPARE(ui::caption(w("TimeOutAns")), QStringLiteral("TimeRX: %1").arg(timeRx));
        QCOMPARE(ui::background(w("TimeOutAns")), ui::colors::clYellow);
        QCOMPARE(w<QLineEdit>("FiltrLog").text(), QStringLiteral("ERR"));
        QCOMPARE(ui::background(w("FiltrLog")), ui::colors::clWindow);
        QCOMPARE(m_form->appearance().logFontSize(), 10);
        QCOMPARE(ui::caption(w("SriftText")), QStringLiteral("10"));
        QCOMPARE(w("SecondWindow").font().pixelSize(), ui::pointsToPixels(10));
        for (const char* tinted :
             {"MainStrCmd", "FastOldCmd", "AddStrCmd", "OldCmdList", "LBTail", "MainWindow"}) {
            QCOMPARE(ui::background(w(tinted)), ui::colors::clMenuBar);
            QCOMPARE(ui::textColor(w(tinted)), ui::colors::clWindowText);
        }
        QVERIFY(w<QCheckBox>("VisTime").isChecked());
        QVERIFY(w<QRadioButton>("RBHEX").isChecked());
        QVERIFY(w<QRadioButton>("RBAfterAns").isChecked());
        QVERIFY(w("CiklSend").isEnabled());  // the mode's handler ran
        QCOMPARE(w<QLineEdit>("PeriodTX").text(), QStringLiteral("250"));
        QVERIFY(w<QCheckBox>("SendAsReconn").isChecked());
        QCOMPARE(w<QLineEdit>("MainStrCmd").text(), QStringLiteral("AT+X"));
        QCOMPARE(w<QLineEdit>("AddStrCmd").text(), QStringLiteral("0D 0A"));
        QVERIFY(w<QRadioButton>("RbData").isChecked());
        QCOMPARE(m_form->macroEdit(1).maxLength(), 250);
    }

    // The line panel's choices come back after a restart; the defaults, chosen again after
    // a change, leave the file as a first start writes it.
    void lineSurvivesARestart_data() {
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("dtr");
        QTest::addColumn<bool>("rts");
        QTest::addColumn<QString>("breakMs");
        QTest::addColumn<int>("storedBreakMs");
        QTest::newRow("the defaults again") << 0 << 0 << false << false << "250" << 250;
        QTest::newRow("even, RTS/CTS") << 2 << 1 << false << false << "250" << 250;
        QTest::newRow("space, XON/XOFF, both lines") << 4 << 2 << true << true << "250" << 250;
        QTest::newRow("DTR alone") << 0 << 0 << true << false << "250" << 250;
        QTest::newRow("a long break") << 0 << 0 << false << false << "9999" << 9999;
        QTest::newRow("nothing typed: the default") << 1 << 0 << false << true << "" << 250;
    }
    void lineSurvivesARestart() {
        QFETCH(int, parity);
        QFETCH(int, flow);
        QFETCH(bool, dtr);
        QFETCH(bool, rts);
        QFETCH(QString, breakMs);
        QFETCH(int, storedBreakMs);
        start();
        // Changed once and set again, as a user who tries things would.
        w<QComboBox>("ComParity").setCurrentIndex(3);
        w<QCheckBox>("CBDtr").setChecked(true);
        w<QLineEdit>("BreakMs").setText(QStringLiteral("40"));
        w<QComboBox>("ComParity").setCurrentIndex(parity);
        w<QComboBox>("ComFlow").setCurrentIndex(flow);
        w<QCheckBox>("CBDtr").setChecked(dtr);
        w<QCheckBox>("CBRts").setChecked(rts);
        w<QLineEdit>("BreakMs").setText(breakMs);
        closeForm();

        const app::CfgTerminalRecord record(readFile(kFile).toStdString());
        const app::CfgTerminalRecord::Line line{.parity = std::uint8_t(parity), .flow = std::uint8_t(flow),
                                                .dtr = dtr, .rts = rts,
                                                .breakMs = std::uint16_t(storedBreakMs)};
        QCOMPARE(record.line(), line);
        if (line == app::CfgTerminalRecord::Line{})
            QCOMPARE(readFile(kFile), qb(CfgTerminalImage::startValues().bytes()));

        start();
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(w<QComboBox>("ComParity").currentIndex(), parity);
        QCOMPARE(w<QComboBox>("ComFlow").currentIndex(), flow);
        QCOMPARE(w<QCheckBox>("CBDtr").isChecked(), dtr);
        QCOMPARE(w<QCheckBox>("CBRts").isChecked(), rts);
        QCOMPARE(w<QLineEdit>("BreakMs").text(), QString::number(storedBreakMs));
        // What came back is what the next open asks for (the pseudo-terminal opens without
        // parity only).
        if (parity == 0) {
            QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
            QCOMPARE(m_form->port().lineSettings().dtr, dtr);
            QCOMPARE(m_form->port().lineSettings().rts, rts);
            QCOMPARE(int(m_form->port().lineSettings().flow), flow);
        }
    }

    // The received line end and the stamp's time come back after a restart, and reach the
    // log; the defaults, chosen again after a change, leave the file as a first start writes it.
    void receiveChoicesSurviveARestart_data() {
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<bool>("firstByte");
        QTest::newRow("the defaults again") << 0 << false;
        QTest::newRow("LF") << 1 << false;
        QTest::newRow("either, first-byte stamps") << 2 << true;
        QTest::newRow("CR, first-byte stamps") << 0 << true;
    }
    void receiveChoicesSurviveARestart() {
        QFETCH(int, lineEnd);
        QFETCH(bool, firstByte);
        start();
        w<QComboBox>("ComLineEnd").setCurrentIndex(2);
        w<QCheckBox>("CBFirstByte").setChecked(true);
        w<QComboBox>("ComLineEnd").setCurrentIndex(lineEnd);
        w<QCheckBox>("CBFirstByte").setChecked(firstByte);
        closeForm();

        const app::CfgTerminalRecord record(readFile(kFile).toStdString());
        QVERIFY(record.receive() ==
                (app::CfgTerminalRecord::Receive{std::uint8_t(lineEnd), std::uint8_t(firstByte)}));
        if (lineEnd == 0 && !firstByte)
            QCOMPARE(readFile(kFile), qb(CfgTerminalImage::startValues().bytes()));

        start();
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(w<QComboBox>("ComLineEnd").currentIndex(), lineEnd);
        QCOMPARE(w<QCheckBox>("CBFirstByte").isChecked(), firstByte);
        QCOMPARE(m_form->logView().stamp(),
                 firstByte ? serial::RxStamp::FirstByte : serial::RxStamp::Written);
    }

    // A line end that a later version may store is none of ours: the designed CR stays.
    void unknownLineEndKeepsTheDefault() {
        app::CfgTerminalRecord record(CfgTerminalImage::startValues().bytes());
        record.setReceive({.lineEnd = 7, .stamp = 1});
        CfgTerminalImage image;
        image.bytes() = record.bytes();
        startWith(image);
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(w<QComboBox>("ComLineEnd").currentIndex(), 0);
        QVERIFY(w<QCheckBox>("CBFirstByte").isChecked());
    }

    // Values a file of full length may hold that no control can show.
    void outOfRangeValues_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("check");
        QTest::newRow("baud index past the list") << 4 << 8 << "baud";
        QTest::newRow("no data bits selected") << 5 << 255 << "bits";
        QTest::newRow("send mode 0") << 278 << 0 << "manual";
        QTest::newRow("send mode 9") << 278 << 9 << "manual";
        QTest::newRow("data mode 0") << 277 << 0 << "ascii";
        QTest::newRow("data mode 9") << 277 << 9 << "ascii";
        QTest::newRow("font size 1") << 264 << 1 << "font";
        QTest::newRow("font size 101") << 264 << 101 << "font";
        QTest::newRow("filter length 255") << 12 << 255 << "filter";
        QTest::newRow("NameView 2") << 787 << 2 << "commands";
    }
    void outOfRangeValues() {
        QFETCH(int, offset);
        QFETCH(int, value);
        QFETCH(QString, check);
        CfgTerminalImage image = CfgTerminalImage::startValues();
        image.putString(285, "ATZ");
        for (std::size_t k = 13; k < 263; ++k) image.bytes()[k] = 'f';
        if (offset == 264)
            image.set32(264, static_cast<std::uint32_t>(value));
        else
            image.set8(static_cast<std::size_t>(offset), static_cast<std::uint8_t>(value));
        startWith(image);
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        if (check == "baud") {
            QCOMPARE(w<QComboBox>("BaudRate").currentIndex(), -1);
            QCOMPARE(w<QComboBox>("BaudRate").currentText(), QString());
        } else if (check == "bits") {
            QCOMPARE(w<QComboBox>("ComBits").currentIndex(), -1);
            QCOMPARE(w<QComboBox>("ComBits").currentText(), QString());
        } else if (check == "manual") {
            QVERIFY(w<QRadioButton>("RBManual").isChecked());
            QVERIFY(!m_form->timer("TimerPeriod").isEnabled());
        } else if (check == "ascii") {
            QVERIFY(w<QRadioButton>("RBASCII").isChecked());
            QCOMPARE(w<QLineEdit>("AddStrCmd").text(), QStringLiteral("$0D"));
        } else if (check == "font") {
            QCOMPARE(m_form->appearance().logFontSize(), 8);
            QCOMPARE(ui::caption(w("SriftText")), QStringLiteral("8"));
        } else if (check == "filter") {
            QCOMPARE(w<QLineEdit>("FiltrLog").text(), QString(250, 'f'));
        } else if (check == "commands") {
            QVERIFY(w<QRadioButton>("RbData").isChecked());
            QCOMPARE(m_form->macroEdit(1).maxLength(), 250);
        }
        // Whatever was not applied is written as the controls show it.
        closeForm();
        const QByteArray file = readFile(kFile);
        if (check == "baud") QCOMPARE(quint8(file[4]), quint8(255));
        if (check == "manual") QCOMPARE(int(file[278]), 1);
        if (check == "commands") QCOMPARE(int(file[787]), 0);
    }

    // The speed chosen or typed is written and comes back. BaudIndex is the position in the
    // list, 255 for a typed speed; the speed itself goes beside the fields only when it is
    // none of the designed eight, so that a designed speed leaves the file as it always was.
    void speedSurvivesARestart_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("baudIndex");
        QTest::addColumn<uint>("storedRate");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("selected");
        QTest::newRow("designed item") << 7 << QString() << 7 << 0u << "115200" << 7;
        QTest::newRow("designed speed typed with blanks") << -1 << " 9600 " << 3 << 0u << "9600" << 3;
        QTest::newRow("designed speed typed with a zero before") << -1 << "01200" << 0 << 0u << "1200" << 0;
        QTest::newRow("added item") << 10 << QString() << 10 << 921600u << "921600" << 10;
        QTest::newRow("added speed typed") << -1 << "3000000" << 14 << 3000000u << "3000000" << 14;
        QTest::newRow("typed 250000") << -1 << "250000" << 255 << 250000u << "250000" << -1;
        QTest::newRow("typed 74880 with blanks") << -1 << " 74880 " << 255 << 74880u << "74880" << -1;
        QTest::newRow("largest typed") << -1 << "4294967295" << 255 << 4294967295u << "4294967295" << -1;
        QTest::newRow("text") << -1 << "fast" << 255 << 0u << "" << -1;
        QTest::newRow("0") << -1 << "0" << 255 << 0u << "" << -1;
        QTest::newRow("too large") << -1 << "4294967296" << 255 << 0u << "" << -1;
        QTest::newRow("nothing") << -1 << "" << 255 << 0u << "" << -1;
    }
    void speedSurvivesARestart() {
        QFETCH(int, item);
        QFETCH(QString, typed);
        QFETCH(int, baudIndex);
        QFETCH(uint, storedRate);
        QFETCH(QString, shown);
        QFETCH(int, selected);
        start();
        auto& baud = w<QComboBox>("BaudRate");
        baud.setCurrentIndex(item);
        if (item < 0) baud.setEditText(typed);
        closeForm();

        const QByteArray file = readFile(kFile);
        QCOMPARE(file.size(), 788);
        QCOMPARE(int(quint8(file[4])), baudIndex);
        QCOMPARE(uint(app::CfgTerminalRecord(file.toStdString()).baudRate()), storedRate);
        if (storedRate == 0) {
            CfgTerminalImage designed = CfgTerminalImage::startValues();
            designed.set8(4, static_cast<std::uint8_t>(baudIndex));
            QCOMPARE(file, qb(designed.bytes()));
        }

        start();
        QCOMPARE(w<QComboBox>("BaudRate").currentText(), shown);
        QCOMPARE(serial::PortDriver::selectedIndex(w<QComboBox>("BaudRate")), selected);
        closeForm();
        QCOMPARE(readFile(kFile), file);
    }

    // Files that hold what this program would not write, or what an older one would: the
    // designed position is the designed field and wins over a speed left beside it, and a
    // position past the designed eight means nothing without its speed.
    void speedFromOtherFiles_data() {
        QTest::addColumn<int>("baudIndex");
        QTest::addColumn<uint>("rate");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("selected");
        QTest::newRow("designed position, a speed beside it") << 3 << 250000u << "9600" << 3;
        QTest::newRow("added item's position and speed") << 10 << 921600u << "921600" << 10;
        QTest::newRow("none, the speed of an added item") << 255 << 921600u << "921600" << 10;
        QTest::newRow("none, a typed speed") << 255 << 250000u << "250000" << -1;
        QTest::newRow("added item's position, no speed") << 10 << 0u << "" << -1;
        QTest::newRow("none, no speed") << 255 << 0u << "" << -1;
    }
    void speedFromOtherFiles() {
        QFETCH(int, baudIndex);
        QFETCH(uint, rate);
        QFETCH(QString, shown);
        QFETCH(int, selected);
        app::CfgTerminalRecord record(CfgTerminalImage::startValues().bytes());
        record.setBaudIndex(baudIndex);
        record.setBaudRate(rate);
        CfgTerminalImage image(0);
        image.bytes() = record.bytes();
        startWith(image);
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        QCOMPARE(w<QComboBox>("BaudRate").currentText(), shown);
        QCOMPARE(serial::PortDriver::selectedIndex(w<QComboBox>("BaudRate")), selected);
    }

    // Only the first record counts; shutdown leaves exactly one.
    void twoRecords() {
        CfgTerminalImage first = CfgTerminalImage::startValues();
        first.putString(285, "first");
        CfgTerminalImage second = CfgTerminalImage::startValues();
        second.putString(285, "second");
        CfgTerminalImage both(0);
        both.bytes() = first.bytes() + second.bytes();
        startWith(both);
        QCOMPARE(w<QLineEdit>("MainStrCmd").text(), QStringLiteral("first"));
        closeForm();
        QCOMPARE(readFile(kFile), qb(first.bytes()));
    }

    // A file shorter than its record is reported and nothing of it applied; the rest of the
    // start-up runs, and shutdown writes the file whole.
    void shortFile() {
        CfgTerminalImage image = CfgTerminalImage::startValues();
        image.set8(277, 2);
        image.putString(285, "lost");
        image.bytes().resize(600);
        startWith(image);
        QCOMPARE(m_fx->dialogs.messages(),
                 QStringList{QStringLiteral("CfgTerminal: файл короче записи настроек (600 байт из 788)")});
        QVERIFY(w<QRadioButton>("RBASCII").isChecked());
        QCOMPARE(w<QLineEdit>("MainStrCmd").text(), QString());
        QCOMPARE(ui::caption(w("SriftText")), QStringLiteral("8"));
        closeForm();
        QCOMPARE(readFile(kFile), qb(CfgTerminalImage::startValues().bytes()));
    }

    // The data mode's handler resets the tail; the stored tail is put back after it.
    void hexModeKeepsItsTail() {
        CfgTerminalImage image = CfgTerminalImage::startValues();
        image.set8(277, 2);
        image.putString(536, "0D 0A");
        startWith(image);
        QVERIFY(w<QRadioButton>("RBHEX").isChecked());
        QCOMPARE(w<QLineEdit>("AddStrCmd").text(), QStringLiteral("0D 0A"));
    }

    // Periodic mode from the file starts periodic sending as the user's choice would.
    void periodicModeStartsTheTimer() {
        CfgTerminalImage image = CfgTerminalImage::startValues();
        image.set8(278, 4);
        image.set32(280, 500);
        image.putString(285, "AT");
        startWith(image);
        QVERIFY(w<QRadioButton>("RBPeriod").isChecked());
        QVERIFY(m_form->timer("TimerPeriod").isEnabled());
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        m_form->TimerPeriodTimer();
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
    }

    // The port of the last run is chosen again when the scan finds it; otherwise its name
    // is only shown, and no name leaves the scan's choice.
    void rememberedPort_data() {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QStringList>("scanned");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("shown");
        QTest::newRow("in the list") << QByteArray("tty2") << QStringList{"tty1", "tty2"} << 1 << "tty2";
        QTest::newRow("gone") << QByteArray("tty3") << QStringList{"tty1", "tty2"} << -1 << "tty3";
        QTest::newRow("none") << QByteArray(4, '\0') << QStringList{"tty1", "tty2"} << 0 << "tty1";
        QTest::newRow("bytes that name nothing")
            << QByteArray("\x01\x02\x03\x04") << QStringList{"tty1"} << 0 << "tty1";
        QTest::newRow("old name among the fallback names")
            << QByteArray("COM3") << QStringList{} << 2 << "COM3";
    }
    void rememberedPort() {
        QFETCH(QByteArray, slot);
        QFETCH(QStringList, scanned);
        QFETCH(int, selected);
        QFETCH(QString, shown);
        for (const QString& name : scanned) m_fx->ports.names.push_back(name.toStdString());
        CfgTerminalImage image = CfgTerminalImage::startValues();
        image.setBytes(0, slot.toStdString());
        startWith(image);
        auto& ports = w<QComboBox>("ComPort");
        QCOMPARE(serial::PortDriver::selectedIndex(ports), selected);
        QCOMPARE(ports.currentText(), shown);
        // A run that opened no port keeps what it found there.
        closeForm();
        QCOMPARE(readFile(kFile).left(4), slot);
    }

    // A remembered port whose name is gone is chosen under the one other name its identity
    // leads to now: an adapter plugged in again between two runs.
    void rememberedPortByIdentity_data() {
        QTest::addColumn<QString>("identity");  // remembered with the name ttyUSB0
        QTest::addColumn<QStringList>("scanned");
        QTest::addColumn<QStringList>("links");  // "name=identity"
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("shown");
        const QString a = "by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0";
        const QString b = "by-id/usb-FTDI_FT232R_USB_UART_B2-if00-port0";
        using L = QStringList;
        QTest::newRow("same name") << a << L{"ttyS0", "ttyUSB0"} << L{"ttyUSB0=" + a} << 1 << "ttyUSB0";
        QTest::newRow("new name") << a << L{"ttyS0", "ttyUSB1"} << L{"ttyUSB1=" + a} << 1 << "ttyUSB1";
        QTest::newRow("two adapters swapped")
            << a << L{"ttyUSB2", "ttyUSB3"} << L{"ttyUSB2=" + b, "ttyUSB3=" + a} << 1 << "ttyUSB3";
        QTest::newRow("two candidates")
            << a << L{"ttyUSB1", "ttyUSB2"} << L{"ttyUSB1=" + a, "ttyUSB2=" + a} << -1 << "ttyUSB0";
        QTest::newRow("not listed") << a << L{"ttyS0"} << L{"ttyUSB1=" + a} << -1 << "ttyUSB0";
        QTest::newRow("another adapter") << a << L{"ttyUSB1"} << L{"ttyUSB1=" + b} << -1 << "ttyUSB0";
        QTest::newRow("file without an identity")
            << "" << L{"ttyUSB1"} << L{"ttyUSB1=" + a} << -1 << "ttyUSB0";
    }
    void rememberedPortByIdentity() {
        QFETCH(QString, identity);
        QFETCH(QStringList, scanned);
        QFETCH(QStringList, links);
        QFETCH(int, selected);
        QFETCH(QString, shown);
        for (const QString& name : scanned) m_fx->ports.names.push_back(name.toStdString());
        for (const QString& link : links)
            m_fx->ports.identities[link.section('=', 0, 0).toStdString()] =
                link.section('=', 1).toStdString();
        app::CfgTerminalRecord record(CfgTerminalImage::startValues().bytes());
        record.setPortName("ttyUSB0");
        record.setPortIdentity(identity.toStdString());
        CfgTerminalImage image(0);
        image.bytes() = record.bytes();
        startWith(image);
        auto& ports = w<QComboBox>("ComPort");
        QCOMPARE(serial::PortDriver::selectedIndex(ports), selected);
        QCOMPARE(ports.currentText(), shown);
        // A run that opened no port keeps the name and the identity it found.
        closeForm();
        const app::CfgTerminalRecord kept(readFile(kFile).toStdString());
        QCOMPARE(kept.portName(), std::string("ttyUSB0"));
        QCOMPARE(QString::fromStdString(kept.portIdentity()), identity);
    }

    // The identity is taken when the port opens and written with its name, over what the
    // file held; a port without one, or a name that did not open, leaves none behind.
    void identityOfThePortOpened_data() {
        QTest::addColumn<QString>("identity");  // what the port list knows of the device
        QTest::addColumn<bool>("thenFails");    // the user then picks a port that does not open
        QTest::newRow("port with an identity") << "by-id/usb-Sarvik_ident-if00" << false;
        QTest::newRow("port without one") << "" << false;
        QTest::newRow("a port that did not open after one that did") << "by-id/usb-Sarvik_ident-if00" << true;
    }
    void identityOfThePortOpened() {
        QFETCH(QString, identity);
        QFETCH(bool, thenFails);
        app::CfgTerminalRecord before(CfgTerminalImage::startValues().bytes());
        before.setPortName("ttyUSB0");
        before.setPortIdentity("by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
        CfgTerminalImage image(0);
        image.bytes() = before.bytes();
        const std::string port = m_device->slavePath();
        if (!identity.isEmpty()) m_fx->ports.identities = {{port, identity.toStdString()}};
        startWith(image);
        QVERIFY(m_fx->connect(*m_form, port));
        std::string opened = port;
        if (thenFails) {
            QTest::mouseClick(&w("BTConnect"), Qt::LeftButton);
            opened = "/nonexistent/ttyUSB7";
            QVERIFY(!m_fx->connect(*m_form, opened));
            identity.clear();
        }
        closeForm();
        const app::CfgTerminalRecord saved(readFile(kFile).toStdString());
        QCOMPARE(saved.portName(), opened);
        QCOMPARE(QString::fromStdString(saved.portIdentity()), identity);
    }

    // A settings file that cannot be written at shutdown is reported and stays as it was;
    // the history is saved all the same and the log file closed.
    void unwritableFileAtShutdown() {
        CfgTerminalImage image = CfgTerminalImage::startValues();
        image.putString(285, "kept");
        startWith(image);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        w<QLineEdit>("MainStrCmd").setText(QStringLiteral("AT"));
        QTest::mouseClick(&w("ButtonSend"), Qt::LeftButton);
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
        QTest::mouseClick(&w("StartLog"), Qt::LeftButton);
        QVERIFY(m_form->logFile().LogFileOpen());
        QCOMPARE(::chmod("CfgTerminal", 0444), 0);
        QCOMPARE(::chmod(".", 0755), 0);
        QCOMPARE(::chown("OldCmd", testing_support::AsOrdinaryUser::kNobody,
                         testing_support::AsOrdinaryUser::kNobody),
                 0);
        const serial::LogFile& log = m_form->logFile();
        {
            testing_support::AsOrdinaryUser user;
            m_form->close();
        }
        QVERIFY(!log.LogFileOpen());
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("CfgTerminal: ") +
                                                       QString::fromLocal8Bit(std::strerror(EACCES))});
        QCOMPARE(readFile(kFile), qb(image.bytes()));
        QCOMPARE(readFile(QStringLiteral("OldCmd")).left(3), QByteArray("\x02"
                                                                        "AT"));
    }

    // A save that stops after part of its bytes leaves the old settings whole; the history
    // save, which stops the same way, is reported too.
    void saveStoppedPartWayKeepsTheOldFile() {
        CfgTerminalImage image = CfgTerminalImage::startValues();
        image.putString(285, "kept");
        startWith(image);
        w<QLineEdit>("MainStrCmd").setText(QStringLiteral("changed"));
        {
            testing_support::FileSizeLimit limit(400);
            m_form->close();
        }
        const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
        QCOMPARE(m_fx->dialogs.messages(), (QStringList{QStringLiteral("OldCmd: ") + tooLarge,
                                                        QStringLiteral("CfgTerminal: ") + tooLarge}));
        QCOMPARE(readFile(kFile), qb(image.bytes()));
        QCOMPARE(readFile(QStringLiteral("OldCmd")), QByteArray(12800, '\0'));
        QCOMPARE(QDir().entryList(QDir::Hidden | QDir::Files).size(), 3);
    }

    // A settings file that cannot be read is reported; start-up goes on and shutdown tries
    // to write the settings again.
    void unreadableFileAtStart() {
        QVERIFY(QDir().mkdir(kFile));
        start();
        const QString notAFile =
            QStringLiteral("CfgTerminal: ") + QString::fromUtf8(platform::kNotARegularFile);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{notAFile});
        QCOMPARE(ui::caption(w("SriftText")), QStringLiteral("8"));
        QCOMPARE(ui::caption(w("STH1")), QStringLiteral("Краткая справка по каждой команде"));
        closeForm();
        QCOMPARE(m_fx->dialogs.messages(), (QStringList{notAFile, notAFile}));
        QVERIFY(QFileInfo(kFile).isDir());
        QCOMPARE(readFile(QStringLiteral("OldCmd")).size(), 12800);
    }

    void textsAndPeriodAtShutdown() {
        start();
        w<QLineEdit>("MainStrCmd").setText(QString(300, 'x'));
        w<QLineEdit>("PeriodTX").clear();
        closeForm();
        const QByteArray file = readFile(kFile);
        QCOMPARE(quint8(file[285]), quint8(250));
        QCOMPARE(file.mid(286, 250), QByteArray(250, 'x'));
        QCOMPARE(file.mid(280, 4), QByteArray("\xE8\x03\0\0", 4));
        start();
        QCOMPARE(w<QLineEdit>("MainStrCmd").text(), QString(250, 'x'));
        QCOMPARE(w<QLineEdit>("PeriodTX").text(), QStringLiteral("1000"));
    }

    // The period line's five digits limit typing only: a stored period of any size is
    // shown whole, used as it is, and saved unchanged when the line is not touched.
    void storedPeriodComesBackUnchanged_data() {
        QTest::addColumn<qint32>("stored");
        QTest::newRow("largest that can be typed") << 99999;
        QTest::newRow("one more") << 100000;
        QTest::newRow("largest stored") << 2147483647;
        QTest::newRow("zero") << 0;
    }
    void storedPeriodComesBackUnchanged() {
        QFETCH(qint32, stored);
        CfgTerminalImage image = CfgTerminalImage::startValues();
        image.set32(280, static_cast<std::uint32_t>(stored));
        startWith(image);
        auto& period = w<QLineEdit>("PeriodTX");
        QCOMPARE(period.text(), QString::number(stored));
        closeForm();
        QCOMPARE(readFile(kFile).mid(280, 4), qb(image.bytes().substr(280, 4)));

        // Typing is held to five digits as before.
        start();
        w<QLineEdit>("PeriodTX").selectAll();
        QTest::keyClicks(&w<QLineEdit>("PeriodTX"), QStringLiteral("1234567"));
        QCOMPARE(w<QLineEdit>("PeriodTX").text(), QStringLiteral("12345"));
        closeForm();
        QCOMPARE(readFile(kFile).mid(280, 4), QByteArray("\x39\x30\0\0", 4));
    }

    void leftoverOfAKilledSaveIsRemovedAtStart() {
        const QString leftover = QStringLiteral(".CfgTerminal.saving-%1").arg(testing_support::deadPid());
        QVERIFY(CfgTerminalImage().writeTo(leftover));
        start();
        QVERIFY(!QFile::exists(leftover));
    }
};

SARVIK_TEST_MAIN(SettingsTest)
#include "settings_test.moc"
