/*
 * Checks runner::AnsiStripper, which removes console escape sequences from answer bytes that may
 * arrive split anywhere. Each row is written with $XX escapes, turned into bytes by
 * runner::readEscapes, and fed three ways: whole, cut in two at every position, and one byte at a
 * time. All three must give the same kept bytes, so the stripper has to carry a half-read sequence
 * from one take() to the next. A sequence still open after kMaxSequence bytes is handed back as
 * text.
 */
#include "runner/ansi_strip.h"

#include <QTest>

#include "runner/expectation.h"
#include "support/test_main.h"

namespace {

// A malformed escape in the table stops the run with qFatal instead of letting the test compare
// wrong bytes.
std::string bytes(const char* text) {
    const std::optional<std::string> read = runner::readEscapes(text);
    if (!read) qFatal("bad escape in %s", text);
    return *read;
}

}  // namespace

// The escape sequences of consoles come out of an answer wherever the packets cut them,
// and what is no sequence stays as the device sent it.
class AnsiStripTest : public QObject {
    Q_OBJECT
private slots:
    void strips_data() {
        QTest::addColumn<QByteArray>("sent");  // "$XX" escapes
        QTest::addColumn<QByteArray>("kept");
        // Colour sequences go, while the CR LF after them stays.
        QTest::newRow("Zephyr's log colours")
            << QByteArray("$1B[1;31m<err> os: panic$1B[0m$0D$0A") << QByteArray("<err> os: panic$0D$0A");
        QTest::newRow("an ESP-IDF log line")
            << QByteArray("$1B[0;32mI (312) boot: ready$1B[0m") << QByteArray("I (312) boot: ready");
        // A title string ended by BEL ($07) and a CSI with a '?' parameter are both removed,
        // leaving only the prompt.
        QTest::newRow("a Linux prompt with a title and bracketed paste")
            << QByteArray("$1B]0;root@board: ~$07$1B[?2004hroot@board:~# ") << QByteArray("root@board:~# ");
        // A string sequence may also end with ESC followed by a backslash ($1B$5C), and everything
        // up to it goes.
        QTest::newRow("an OSC ended by ESC \\") << QByteArray("a$1B]8;;http://x$1B$5Cb") << QByteArray("ab");
        QTest::newRow("a line erased, the cursor moved")
            << QByteArray("$1B[2K$0D$1B[12;1Huart:~$24 ") << QByteArray("$0Duart:~$24 ");
        // ESC '(' takes one more byte; ESC 7 and ESC 8 are complete in two bytes.
        QTest::newRow("a character set chosen, a two-byte escape")
            << QByteArray("$1B(Bx$1B7y$1B8") << QByteArray("xy");
        // $9B is not taken as the start of a sequence. Only the ESC-led sequence goes, and bytes
        // from $80 to $9F remain as text.
        QTest::newRow("Windows-1251 letters between 80 and 9F stay")
            << QByteArray("$9B$80$1B[m$9F") << QByteArray("$9B$80$9F");
        // A LF inside an open CSI ends it as no sequence, so every byte, ESC included, is given
        // back.
        QTest::newRow("no CSI: its bytes are text") << QByteArray("$1B[12$0Aok") << QByteArray("$1B[12$0Aok");
        // A new ESC closes the open "[1" as text, and the sequence it starts is then stripped.
        QTest::newRow("an escape left unfinished by another")
            << QByteArray("$1B[1$1B[0mok") << QByteArray("$1B[1ok");
        QTest::newRow("plain text") << QByteArray("OK$0D$0A") << QByteArray("OK$0D$0A");
    }
    // Whole, cut at every byte into two packets, and one byte at a time.
    void strips() {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, kept);
        const std::string in = bytes(sent.constData());
        const std::string out = bytes(kept.constData());
        // The cut runs from 0 to the full size, so an empty first or second packet is tried too.
        for (std::size_t cut = 0; cut <= in.size(); ++cut) {
            runner::AnsiStripper stripper;
            std::string got = stripper.take(in.substr(0, cut));
            got += stripper.take(in.substr(cut));
            QVERIFY2(got == out, qPrintable(QString("cut at %1").arg(cut)));
        }
        runner::AnsiStripper stripper;
        std::string got;
        for (const char c : in) got += stripper.take(std::string_view(&c, 1));
        QCOMPARE(QByteArray::fromStdString(got), QByteArray::fromStdString(out));
    }

    // A string that never ends is no console's: past the bound its bytes come back.
    void aRunawayStringIsGivenBack() {
        runner::AnsiStripper stripper;
        // ESC ] plus kMaxSequence bytes runs two bytes past the bound. All of it must come back,
        // and "ok" must then read as plain text, showing the stripper is at rest again.
        const std::string runaway = "\x1B]" + std::string(runner::AnsiStripper::kMaxSequence, 'x');
        std::string got = stripper.take(runaway);
        got += stripper.take("ok");
        QCOMPARE(QByteArray::fromStdString(got), QByteArray::fromStdString(runaway + "ok"));
    }
};

SARVIK_TEST_MAIN(AnsiStripTest)
#include "ansi_strip_test.moc"
