/*
 * Drives the "Захват" capture button against a device on a pseudo-terminal and reads back the
 * capture file it writes. `init` builds a fixture, a device and a form, then shows the form and
 * connects it to the device's slave path; `cleanup` drops them in reverse order. `send` puts a
 * command through the send pipeline and reads exactly as many bytes as should go on the wire.
 * `deviceSays` makes the device send bytes and lets the form's receive timer take them in.
 * `readCapture` decodes the file with `CaptureDecoder` into the bytes sent and received, so the
 * tests compare whole byte strings.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/failure.h"
#include "serial/line_capture.h"
#include "serial/window/capture_control.h"
#include "serial/window/receive_assembly.h"
#include "serial/window/send_pipeline.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/small_file_system.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::PtyDevice;

namespace capture_window_test {

// The decoded capture. `error` is empty only when the file opened and decoded without a complaint.
struct Read {
    std::string sent;
    std::string received;
    QString error;
};

Read readCapture(const QString& path) {
    Read read;
    QFile f(path);
    // A file that cannot be opened reports "(none)", so a comparison against an empty error fails
    // with readable text.
    if (!f.open(QIODevice::ReadOnly)) return {{}, {}, QStringLiteral("(none)")};
    serial::CaptureDecoder decoder;
    // Chunks are joined per direction, so where the file splits the bytes into chunks does not
    // affect the comparison.
    const bool ok = decoder.feed(f.readAll().toStdString(), [&](const serial::CaptureChunk& chunk) {
        (chunk.direction == serial::Direction::Sent ? read.sent : read.received) += chunk.bytes;
    });
    // Both `feed` and `finish` must succeed; if either fails, the decoder's own message is kept.
    if (!ok || !decoder.finish()) read.error = QString::fromStdString(decoder.error());
    return read;
}

}  // namespace capture_window_test

// The button "Захват" as the user meets it: a capture of a session with a device on a
// pseudo-terminal, the bytes both ways as they went, whatever the log shows of them.
class CaptureWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;

    QPushButton& button() { return ui::child<QPushButton>(*m_form, "BTCapture"); }
    void press() { QTest::mouseClick(&button(), Qt::LeftButton); }
    void answerWith(const QString& path) {
        // Replaces the form's file name question with one that always answers `path`, so no dialog
        // opens.
        m_form->capture().fileName = [path] { return std::optional<QString>(path); };
    }

    void deviceSays(const std::string& bytes) {
        m_device->send(bytes);
        // Waits until the fixture reports that many bytes queued, then ticks the receive timer
        // twice. The second tick comes after the fixture clock moves one millisecond past
        // `TimeRX()`, so the test never waits on real time.
        QVERIFY(m_fx->waitQueued(std::uint32_t(bytes.size())));
        m_form->RxTimerTimer();
        m_fx->clock.advanceMs(m_form->receive().TimeRX() + 1);
        m_form->RxTimerTimer();
    }
    void send(const std::string& command, std::size_t onTheWire) {
        m_form->sendPipeline().SendPortData(command);
        // Fails unless the device reads exactly `onTheWire` bytes.
        QCOMPARE(m_device->receive(onTheWire).size(), onTheWire);
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        m_form = m_fx->makeForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // The form is shown and exposed before it connects to the device.
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
    }
    void cleanup() {
        // The form goes first, then the device, then the fixture it was made from.
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    // From the press that starts it to the press that stops it, and nothing outside: line
    // ends, zero bytes and bytes that make no log line at all as they went.
    void capturesASession_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("wire");  // the command as it went, with the tail
        // In ASCII mode a CR tail follows the command; in HEX mode "41 00 0D" goes as three bytes,
        // one of them zero.
        QTest::newRow("ASCII, with the tail's CR") << false << "AT" << QByteArray("AT\r");
        QTest::newRow("HEX") << true << "41 00 0D" << QByteArray("A\0\r", 3);
    }
    void capturesASession() {
        QFETCH(bool, hex);
        QFETCH(QString, command);
        QFETCH(QByteArray, wire);
        ui::child<QRadioButton>(*m_form, hex ? "RBHEX" : "RBASCII").setChecked(true);
        const QString path = m_fx->workDir.filePath(QStringLiteral("bench.pcap"));
        // This traffic happens before the press and must not appear in the capture. "B" goes as 2
        // bytes with its tail, while "42" in HEX goes as 1.
        send(hex ? "42" : "B", hex ? 1 : 2);
        deviceSays("not captured\r");
        answerWith(path);
        press();
        QVERIFY(button().isChecked());
        QVERIFY(m_form->capture().capturing());
        send(command.toStdString(), std::size_t(wire.size()));
        // Built with an explicit length of 8, so the zero byte and 0xff stay in the string.
        deviceSays(std::string("\r\nOK\r\n\0\xff", 8));
        deviceSays("\n\n");
        press();
        QVERIFY(!button().isChecked());
        // This traffic happens after the second press and must be missing from the file too.
        send(hex ? "43" : "C", hex ? 1 : 2);
        deviceSays("after\r");
        const capture_window_test::Read read = capture_window_test::readCapture(path);
        QCOMPARE(read.error, QString());
        QCOMPARE(QByteArray::fromStdString(read.sent), wire);
        // The 8 bytes and the 2 bytes said during the capture, 10 in all, in order.
        QCOMPARE(QByteArray::fromStdString(read.received), QByteArray("\r\nOK\r\n\0\xff\n\n", 10));
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }

    // A choice cancelled starts nothing and leaves the button out.
    void aCancelledChoiceStartsNothing() {
        // An empty optional is a cancelled choice.
        m_form->capture().fileName = [] { return std::optional<QString>(); };
        press();
        QVERIFY(!button().isChecked());
        QVERIFY(!m_form->capture().capturing());
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }

    // A name the capture cannot be written at is told, and nothing is captured: a folder,
    // and, run by root, a file that another user put in a shared folder, which keeps what
    // it held.
    void aFileThatCannotBeWrittenIsTold_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("why");
        QTest::newRow("a folder") << "folder" << QString::fromUtf8(platform::kNotARegularFile);
        QTest::newRow("another user's file in a shared folder")
            << "planted" << QString::fromUtf8(platform::kPlantedFileNotWritten);
        QTest::newRow("a second name of a file that is not the user's to give")
            << "hardlink" << QString::fromUtf8(platform::kHardLinkNotWritten);
    }
    void aFileThatCannotBeWrittenIsTold() {
        QFETCH(QString, layout);
        QFETCH(QString, why);
        // The "folder" row runs for any user; the other two need root to hand files to another
        // user.
        if (layout != "folder" && ::geteuid() != 0) QSKIP("only root can give files to other users");
        QDir work(m_fx->workDir.path());
        QVERIFY(work.mkdir(QStringLiteral("shared")));
        QVERIFY(work.mkdir(QStringLiteral("vault")));
        const QString path = work.filePath(QStringLiteral("shared/cap.pcap"));
        const QByteArray shared = work.filePath(QStringLiteral("shared")).toLocal8Bit();
        const QByteArray secret = work.filePath(QStringLiteral("vault/secret")).toLocal8Bit();
        // `kept` is the file whose contents must survive: the "vault" file for the hard link,
        // otherwise the capture path itself.
        const QByteArray kept = layout == "hardlink" ? secret : path.toLocal8Bit();
        if (layout == "folder") {
            QVERIFY(work.mkdir(QStringLiteral("shared/cap.pcap")));
        } else {
            QFile planted(QString::fromLocal8Bit(kept));
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.write("precious");
            planted.close();
        }
        if (layout == "planted") {
            // The planted file goes to uid 65534 and becomes writable by anyone, and "shared" gets
            // mode 01777, the sticky bit with write access for all.
            QCOMPARE(::chown(kept.constData(), 65534, 65534), 0);
            QCOMPARE(::chmod(kept.constData(), 0666), 0);
            QCOMPARE(::chmod(shared.constData(), 01777), 0);
        } else if (layout == "hardlink") {
            QCOMPARE(::chmod(secret.constData(), 0600), 0);
            // A 0600 file is hard-linked into "shared", and the folder is then handed to uid
            // 65534.
            QCOMPARE(::link(secret.constData(), path.toLocal8Bit().constData()), 0);
            QCOMPARE(::chown(shared.constData(), 65534, 65534), 0);
        }
        answerWith(path);
        press();
        QVERIFY(!button().isChecked());
        QVERIFY(!m_form->capture().capturing());
        // Exactly one message, the path, ": " and the reason.
        QCOMPARE(m_fx->dialogs.messages(), QStringList{path + QStringLiteral(": ") + why});
        // Traffic after the refusal must leave the planted or linked file holding "precious".
        send("AT", 3);
        if (layout != "folder") {
            QFile f(QString::fromLocal8Bit(kept));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("precious"));
        }
    }

    // A disk that fills up mid-capture: the capture stops with the system's reason, and
    // the file keeps every chunk before the one that did not fit, whole, so that it still
    // reads to its end.
    void aFullDiskStopsTheCaptureAndKeepsItReadable() {
        const testing_support::SmallFileSystem disk;
        // Skips with the reason `SmallFileSystem` gives when it could not be set up.
        if (!disk.problem().isEmpty()) QSKIP(qPrintable(disk.problem()));
        const QString path = QString::fromStdString(disk.path("cap.pcap"));
        answerWith(path);
        press();
        QVERIFY(m_form->capture().capturing());
        std::string said;
        // Up to 200 pieces, stopping at the first message the fixture records.
        for (int i = 0; i < 200 && m_fx->dialogs.messages().isEmpty(); ++i) {
            // Pieces that never fill the disk's pages exactly.
            const std::string piece(1000 + i % 7, char('a' + i % 26));
            deviceSays(piece + '\r');
            said += piece + '\r';
            // After each piece the form's connection timer also ticks once.
            m_form->CheckConnectTimer();
        }
        // The message gives the path and the system's text for `ENOSPC`.
        QCOMPARE(m_fx->dialogs.messages(),
                 QStringList{QStringLiteral("Захват остановлен: ") + path + QStringLiteral(": ") +
                             QString::fromLocal8Bit(std::strerror(ENOSPC))});
        QVERIFY(!button().isChecked());
        QVERIFY(!m_form->capture().capturing());
        const capture_window_test::Read read = capture_window_test::readCapture(path);
        QCOMPARE(read.error, QString());
        // More than 30000 bytes were kept, yet fewer than were said.
        QVERIFY(read.received.size() > 30000);
        QVERIFY(said.size() > read.received.size());
        // The kept bytes are exactly the start of what was said, with no gap and no damaged chunk.
        QCOMPARE(QByteArray::fromStdString(said.substr(0, read.received.size())),
                 QByteArray::fromStdString(read.received));
    }
};

SARVIK_TEST_MAIN(CaptureWindowTest)
#include "capture_window_test.moc"
