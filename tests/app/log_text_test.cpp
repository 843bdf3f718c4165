/*
 * Feeds single received packets straight into the form's log view, with no device connected. It
 * compares the window's lines and the log file's bytes across stamps, line ends, NUL bytes, code
 * page, filter and hex output. The clock is set so every stamp reads 10:05:03:007, and logging is
 * started by clicking the button. Each packet is built by hand with the body that
 * serial::receivedBody gives for the chosen mode.
 */
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "serial/log_format.h"
#include "serial/window/log_file.h"
#include "serial/window/log_view.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/line_view.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;

// What a received packet becomes in the log file and in the window, byte for byte.
class LogTextTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<app::TForm1> m_form;

    ui::LineView& logWindow() { return ui::child<ui::LineView>(*m_form, "MainWindow"); }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        // 10 h, 5 min and 3007 ms give the stamp 10:05:03:007.
        m_fx->clock.setWeekMs(10 * 3600000 + 5 * 60000 + 3007);
        m_form = m_fx->makeForm();
    }
    void cleanup() {
        m_form.reset();
        m_fx.reset();
    }

    void packetsAsLogged_data() {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QByteArray>("filter");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("shown");
        using L = QStringList;
        // The prefix of every timed row, with < marking received data.
        const QByteArray stamp = " [ 10:05:03:007 < ] ";
        QTest::newRow("a line") << QByteArray("OK\r\n") << false << true << QByteArray()
                                << stamp + "OK\r\r\n" << L{stamp + "OK"};
        QTest::newRow("no time") << QByteArray("OK\r\n") << false << false << QByteArray() << QByteArray("OK\r\r\n")
                                 << L{"OK"};
        // The explicit length 9 keeps the NUL byte, which shows as <NULL>; the lone LF is dropped,
        // joining C and D.
        QTest::newRow("lines, a NUL, a lone LF")
            << QByteArray("A\r\nB\0C\nD\r", 9) << false << true << QByteArray()
            << stamp + "A\r\nB<NULL>CD\r\r\n" << L{stamp + "A", "B<NULL>CD"};
        // A packet of a lone CR shows a line that is the stamp alone, trailing space included.
        QTest::newRow("a CR alone") << QByteArray("\r") << false << true << QByteArray() << stamp + "\r\r\n"
                                    << L{stamp};
        // Without a closing CR the last line still ends the packet, with CR LF and no extra CR.
        QTest::newRow("no closing CR") << QByteArray("AB\rC") << false << true << QByteArray()
                                       << stamp + "AB\r\nC\r\n" << L{stamp + "AB", "C"};
        QTest::newRow("two CRs") << QByteArray("\r\r") << false << false << QByteArray() << QByteArray("\r\n\r\r\n")
                                 << L{"", ""};
        // The file keeps the raw bytes while the window shows them decoded in that code page.
        QTest::newRow("Windows-1251") << QByteArray("\xCE\xCA\r") << false << true << QByteArray()
                                      << stamp + "\xCE\xCA\r\r\n" << L{stamp + QStringLiteral("ОК")};
        // The filter is matched against the stamped text, so a piece that spans stamp and data
        // lets the line through.
        QTest::newRow("filter passes") << QByteArray("OK\r") << false << true << QByteArray(":03:007 < ] OK")
                                       << stamp + "OK\r\r\n" << L{stamp + "OK"};
        // A filter that is not found keeps the line out of both: the file is empty and the window
        // has no lines.
        QTest::newRow("filter holds back") << QByteArray("OK\r") << false << true << QByteArray("ERROR")
                                           << QByteArray() << L{};
        QTest::newRow("HEX") << QByteArray("OK\r\n") << true << true << QByteArray() << stamp + "4F 4B 0D 0A\r\n"
                             << L{stamp + "4F 4B 0D 0A"};
        QTest::newRow("HEX, no time, high bytes") << QByteArray("\x00\xFF\x80", 3) << true << false << QByteArray()
                                                  << QByteArray("00 FF 80\r\n") << L{"00 FF 80"};
        // In hex mode the filter is matched against the hex text, here across two pairs.
        QTest::newRow("HEX filter on the pairs") << QByteArray("OK") << true << true << QByteArray("F 4")
                                                 << stamp + "4F 4B\r\n" << L{stamp + "4F 4B"};
    }
    void packetsAsLogged() {
        QFETCH(QByteArray, packet);
        QFETCH(bool, hex);
        QFETCH(bool, withTime);
        QFETCH(QByteArray, filter);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, shown);
        ui::child<QCheckBox>(*m_form, "VisTime").setChecked(withTime);
        ui::child<QLineEdit>(*m_form, "FiltrLog").setText(QString::fromLatin1(filter));
        QTest::mouseClick(&ui::child(*m_form, "StartLog"), Qt::LeftButton);
        QVERIFY(m_form->logFile().LogRecording());
        // The packet tells views of what the engine keeps; here the test keeps them.
        const std::string bytes = packet.toStdString();
        // An empty optional leaves body at the packet's default.
        const std::optional<std::string> body = serial::receivedBody(bytes, hex);
        serial::ReceivedPacket received;
        received.bytes = bytes;
        received.mode = hex ? serial::OutputMode::Hex : serial::OutputMode::Ascii;
        if (body) received.body = *body;
        m_form->logView().ReadBufRxInLog(received);
        m_form->logView().flush();
        const QString all = logWindow().toPlainText();
        // Empty text would split into one empty string, so an empty window is compared as an empty
        // list.
        QCOMPARE(logWindow().lineCount() == 0 ? QStringList() : all.split(QChar('\n')), shown);
        const QString name = QString::fromStdString(m_form->logFile().LogFileName());
        // The file is closed before it is read back.
        m_form->logFile().close();
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), file);
    }
};

SARVIK_TEST_MAIN(LogTextTest)
#include "log_text_test.moc"
