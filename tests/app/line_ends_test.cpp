/*
 * Drives a connected form through a pseudo-terminal device and a test clock. It checks how each
 * line-end choice on the line panel, with the stamp taken at write time or at the first byte,
 * shapes the log window and the log file. init builds the fixture, the device and the form,
 * connects them and sets the packet gap. play sends pieces, polls the receive timer and advances
 * the clock, then flushes the log view. Each case picks its options, starts logging with the
 * button, plays, compares the window's lines, then closes and reads back the file.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTest>
#include <memory>

#include "serial/window/log_file.h"
#include "serial/window/log_view.h"
#include "serial/window/receive_assembly.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/line_view.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::PtyDevice;

// What a device's lines become in the log file and the window under each line end the line
// panel offers, stamped when they are written or when their first byte came.
class LineEndsTest : public QObject {
    Q_OBJECT

    static constexpr int kTimeRx = 20;
    // Seven milliseconds pass after each polled piece, so the stamps in the cases are sums of
    // these 7 ms steps and the 21 ms idle steps.
    static constexpr int kPieceGapMs = 7;

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    // Declared after the device and fixture, but cleanup releases it first explicitly.
    std::unique_ptr<app::TForm1> m_form;

    ui::LineView& logWindow() { return ui::child<ui::LineView>(*m_form, "MainWindow"); }

    // The device says a piece, the poll takes it in, and a little time passes; "|" lets the
    // line go idle for longer than TimeRX, which cuts the packet.
    void play(const QStringList& pieces) {
        // With one piece the clock reads 7 after the piece and 28 after the closing idle step,
        // giving the written-time stamp 028. Two pieces give 7 + 7 + 21 = 35.
        for (const QString& piece : pieces) {
            if (piece == QLatin1String("|")) {
                m_fx->clock.advanceMs(kTimeRx + 1);
                m_form->RxTimerTimer();
                continue;
            }
            const std::string bytes = piece.toStdString();
            m_device->send(bytes);
            // Waits until the fixture reports the piece's byte count as queued, so the poll that
            // follows finds the whole piece; a timeout fails the case.
            QVERIFY(m_fx->waitQueued(std::uint32_t(bytes.size())));
            m_form->RxTimerTimer();
            m_fx->clock.advanceMs(kPieceGapMs);
        }
        // The final idle step ends the last packet, and flush pushes what the view holds into the
        // window before the caller reads it.
        m_fx->clock.advanceMs(kTimeRx + 1);
        m_form->RxTimerTimer();
        m_form->logView().flush();
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        // Ten hours in milliseconds, which is why every stamp starts 10:00:00.
        m_fx->clock.setWeekMs(10 * 3600000);
        m_form = m_fx->makeForm();
        // Failing to connect to the device's slave path fails the case before any piece is sent.
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        m_form->receive().setTimeRX(kTimeRx);
    }
    void cleanup() {
        // Released in reverse order of creation: the form first, while the device it is connected
        // to and the fixture that made it still exist.
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    void linesAsLogged_data() {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("lineEnd");
        QTest::addColumn<bool>("firstByte");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("shown");
        using L = QStringList;
        // Builds the stamp prefix of a received line for the given milliseconds.
        const auto at = [](const char* ms) { return QByteArray(" [ 10:00:00:") + ms + " < ] "; };
        // With CR chosen, LF bytes are dropped and the two lines run together. The packet does not
        // end with CR, so the file line closes with CR LF rather than the CR CR LF seen where a
        // packet ends on its line end.
        QTest::newRow("LF lines, CR as designed")
            << L{"1 2\n3 4\n"} << "CR" << false << at("028") + "1 23 4\r\n"
            << L{at("028") + "1 23 4"};
        // Only the first line of a packet carries the stamp; later lines are shown and written
        // without it.
        QTest::newRow("LF lines, LF") << L{"1 2\n3 4\n"} << "LF" << false << at("028") + "1 2\r\n3 4\r\r\n"
                                      << L{at("028") + "1 2", "3 4"};
        QTest::newRow("LF lines, either")
            << L{"1 2\n3 4\n"} << QStringLiteral("любой") << false << at("028") + "1 2\r\n3 4\r\r\n"
            << L{at("028") + "1 2", "3 4"};
        QTest::newRow("CR LF lines, either")
            << L{"A\r\nB\r\n"} << QStringLiteral("любой") << false << at("028") + "A\r\nB\r\r\n"
            << L{at("028") + "A", "B"};
        // With LF chosen, CR bytes vanish instead, so AB is a single line.
        QTest::newRow("CR lines, LF") << L{"A\rB\r"} << "LF" << false << at("028") + "AB\r\n"
                                      << L{at("028") + "AB"};
        QTest::newRow("a line in pieces, stamped when written")
            << L{"O", "K\r"} << "CR" << false << at("035") + "OK\r\r\n"
            << L{at("035") + "OK"};
        // The first byte arrived at clock 0, before the first 7 ms step.
        QTest::newRow("a line in pieces, stamped at its first byte")
            << L{"O", "K\r"} << "CR" << true << at("000") + "OK\r\r\n"
            << L{at("000") + "OK"};
        QTest::newRow("an LF line at its first byte")
            << L{"T=1", "\n"} << "LF" << true << at("000") + "T=1\r\r\n"
            << L{at("000") + "T=1"};
        // The | step cuts the packet after A\r at clock 28. The LF that starts the next packet at
        // 28 does not make an empty line. B's packet ends at 28 + 7 + 21 = 56.
        QTest::newRow("a CR LF cut apart, either, at the first bytes")
            << L{"A\r", "|", "\nB\n"} << QStringLiteral("любой") << true
            << at("000") + "A\r\r\n" + at("028") + "B\r\r\n"
            << L{at("000") + "A", at("028") + "B"};
        QTest::newRow("a CR LF cut apart, either, when written")
            << L{"A\r", "|", "\nB\n"} << QStringLiteral("любой") << false
            << at("028") + "A\r\r\n" + at("056") + "B\r\r\n"
            << L{at("028") + "A", at("056") + "B"};
    }
    void linesAsLogged() {
        QFETCH(QStringList, pieces);
        QFETCH(QString, lineEnd);
        QFETCH(bool, firstByte);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, shown);
        auto& ends = ui::child<QComboBox>(*m_form, "ComLineEnd");
        // A missing entry gives -1, which the check turns into a failure rather than selecting
        // nothing.
        const int index = ends.findText(lineEnd);
        QVERIFY(index >= 0);
        ends.setCurrentIndex(index);
        ui::child<QCheckBox>(*m_form, "CBFirstByte").setChecked(firstByte);
        // Read back so the case fails if the box does not take the state.
        QCOMPARE(ui::child<QCheckBox>(*m_form, "CBFirstByte").isChecked(), firstByte);
        ui::child<QCheckBox>(*m_form, "VisTime").setChecked(true);
        // Logging starts through the button, as a user would; LogRecording confirms recording
        // before any bytes arrive.
        QTest::mouseClick(&ui::child(*m_form, "StartLog"), Qt::LeftButton);
        QVERIFY(m_form->logFile().LogRecording());
        play(pieces);
        // Splitting on newline gives one entry per window line.
        QCOMPARE(logWindow().toPlainText().split(QChar('\n')), shown);
        const QString name = QString::fromStdString(m_form->logFile().LogFileName());
        // The file is closed before it is read back.
        m_form->logFile().close();
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), file);
    }

    // The stamp's choice is about received lines: a command's echo is stamped when it goes.
    void commandsKeepTheirSendingTime() {
        ui::child<QCheckBox>(*m_form, "CBFirstByte").setChecked(true);
        ui::child<QCheckBox>(*m_form, "VisTime").setChecked(true);
        // R's first byte is at clock 0 and its packet ends at 28, when the command is written. The
        // echo gets 028 with the > mark, while R keeps its first-byte 000.
        play({"R"});
        m_form->logView().WriteLogLine(serial::Direction::Sent, "AT\r");
        m_form->logView().flush();
        QCOMPARE(logWindow().toPlainText().split(QChar('\n')),
                 (QStringList{" [ 10:00:00:000 < ] R", " [ 10:00:00:028 > ] AT"}));
    }
};

SARVIK_TEST_MAIN(LineEndsTest)
#include "line_ends_test.moc"
