/*
 * Plays one command file twice and compares what the device received each time. The first run goes
 * through the sarvik-run program against a scripted device that answers OK to each command. The
 * second goes through the window's file playback in after-answer mode over a pseudo-terminal. Each
 * command the scripted device hears, with its CR put back, sets how many bytes the window side
 * reads before it answers, so the second run keeps step with the first.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/runner_program.h"
#include "support/scripted_device.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::ChildProgram;
using testing_support::FormFixture;
using testing_support::PtyDevice;
using testing_support::ScriptedDevice;

// A command file played in the window and by sarvik-run puts the same bytes on the wire:
// both take the tail, the escapes, the checksums and the data mode from one rule.
class RunnerWireTest : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsTheWindow_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<bool>("hex");
        // Mixes escapes in the commands, expectation lines and a raw high byte, with the same tail
        // in both runs.
        QTest::newRow("text, escapes and expectations")
            << QByteArray("AT$2BGMR\r\n=> contains OK\r\nAT\xC0\r\n=> within 500\r\nATI 1\r\n") << "$0D"
            << false;
        QTest::newRow("checksum templates in the tail")
            << QByteArray("$PSRV,1\r\nset 5\r\n") << "*[XOR_8 (1..n)]$0D" << false;
        QTest::newRow("hexadecimal pairs")
            << QByteArray("01 02 FF\n=> contains OK\n7E 00\x1A") << "$0D" << true;
    }
    void sameBytesAsTheWindow() {
        QFETCH(QByteArray, file);
        QFETCH(QString, tail);
        QFETCH(bool, hex);
        QTemporaryDir dir;
        {
            QFile f(dir.filePath("check.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }

        // sarvik-run first: its device hears each command whole, ended by the tail's CR.
        ScriptedDevice bench;
        bench.answerEvery({{0, "OK\r\n"}});
        std::vector<std::string> commands;
        bench.heard = [&](const std::string& command) { commands.push_back(command + '\r'); };
        QStringList arguments{"--port", QString::fromStdString(bench.path()), "--tail", tail, "check.txt"};
        if (hex) arguments.prepend("--hex");
        ChildProgram program(testing_support::sarvikRun(dir.path(), arguments));
        QVERIFY(bench.play(program, 10000));
        QCOMPARE(program.wait(), 0);
        // Without any heard command the window loop below would run zero times, and the comparison
        // would test almost nothing.
        QVERIFY(!commands.empty());

        // The window, after each answer, with the same tail and mode.
        FormFixture fx;
        PtyDevice device;
        fx.clock.setWeekMs(10 * 3600000);
        std::unique_ptr<app::TForm1> form = fx.makeForm();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QVERIFY(fx.connect(*form, device.slavePath()));
        // The mode first: choosing it resets the tail.
        ui::child<QRadioButton>(*form, hex ? "RBHEX" : "RBASCII").setChecked(true);
        ui::child<QLineEdit>(*form, "AddStrCmd").setText(tail);
        ui::child<QRadioButton>(*form, "RBAfterAns").setChecked(true);
        fx.dialogs.answerOpenFile(dir.filePath("check.txt"));
        QTest::mouseClick(&ui::child<QPushButton>(*form, "ButtonReadFile"), Qt::LeftButton);
        QTest::mouseClick(&ui::child<QPushButton>(*form, "SendStart"), Qt::LeftButton);
        std::string window;
        for (const std::string& command : commands) {
            // Reads exactly one command's length. The four-byte answer is then queued, and two
            // polls a millisecond apart flush it as an answer, which sends the next command.
            window += device.receive(command.size());
            device.send("OK\r\n");
            QVERIFY(fx.waitQueued(4));
            form->RxTimerTimer();
            fx.clock.advanceMs(1);
            form->RxTimerTimer();
        }
        // Takes whatever the window sent after the last answer.
        window += device.drain();
        // Hex with spaces shows where the two streams part when they differ.
        QCOMPARE(QByteArray::fromStdString(window).toHex(' '),
                 QByteArray::fromStdString(bench.received()).toHex(' '));
    }
};

SARVIK_TEST_MAIN(RunnerWireTest)
#include "runner_wire_test.moc"
