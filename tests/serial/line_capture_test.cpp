/*
 * Tests the pcap capture of the serial line. Chunks of sent and received bytes are written with
 * the header and record writers, then read back through the incremental decoder, fed whole or in
 * pieces. The test compares the chunks, directions, times and decoder errors that come back. The
 * helpers rx and tx build chunks, fileOf writes them, readBack feeds the decoder piece by piece
 * and then calls finish, and direction joins the bytes of one direction. The data-driven slots
 * cover round trips, files from other writers, and inputs the decoder must refuse with an exact
 * message.
 */
#include "serial/line_capture.h"

#include <QTest>
#include <string>
#include <vector>

#include "support/hex_bytes.h"
#include "support/test_main.h"

using namespace std::string_literals;

namespace line_capture_test {

using Chunks = std::vector<serial::CaptureChunk>;

serial::CaptureChunk rx(std::int64_t us, std::string bytes) {
    return {serial::Direction::Received, us, std::move(bytes)};
}
serial::CaptureChunk tx(std::int64_t us, std::string bytes) {
    return {serial::Direction::Sent, us, std::move(bytes)};
}

std::string fileOf(const Chunks& chunks) {
    // The header goes first, and each chunk's records are appended after it in input order.
    std::string file = serial::captureFileHeader();
    for (const serial::CaptureChunk& c : chunks)
        serial::appendCaptureRecords(file, c.direction, c.timeUs, c.bytes);
    return file;
}

// The file read back in pieces of `step` bytes (0: whole).
Chunks readBack(const std::string& file, std::size_t step, QString* error = nullptr) {
    serial::CaptureDecoder decoder;
    Chunks got;
    bool ok = true;
    // With step 0 the piece is one byte longer than the file, so the first substr takes it all in
    // a single feed: a 30-byte file gives a piece of 31 and one pass of the loop.
    const std::size_t piece = step == 0 ? file.size() + 1 : step;
    // Feeding stops at the first failed feed, and finish is then skipped, so error() holds the
    // reason from whichever call failed.
    for (std::size_t at = 0; at < file.size() && ok; at += piece)
        ok = decoder.feed(std::string_view(file).substr(at, piece),
                          [&](const serial::CaptureChunk& c) { got.push_back(c); });
    // For an empty file the loop never runs and finish is the only call, so a refusal of such a
    // file can come only from finish.
    if (ok) ok = decoder.finish();
    // The error is read on success too, so that callers can check it is empty.
    if (error) *error = QString::fromStdString(decoder.error());
    return got;
}

// Joining the bytes drops chunk boundaries and times, so a chunk split into several records
// compares equal to the chunk that went in.
std::string direction(const Chunks& chunks, serial::Direction which) {
    std::string bytes;
    for (const serial::CaptureChunk& c : chunks)
        if (c.direction == which) bytes += c.bytes;
    return bytes;
}

}  // namespace line_capture_test

// Lets Chunks serve as a QTest data column.
Q_DECLARE_METATYPE(line_capture_test::Chunks)

using line_capture_test::Chunks;
using line_capture_test::rx;
using line_capture_test::tx;

// The capture of the line as a pcap file: what goes in comes out, every byte and its
// direction and time, however the file is read; and what is no capture of ours says so.
class LineCaptureTest : public QObject {
    Q_OBJECT

private slots:
    // The file's header and a record, byte by byte, as libpcap's readers expect them.
    void theFileIsAPcapFileOfUser0() {
        std::string file = serial::captureFileHeader();
        // The time is in microseconds; a record keeps it as whole seconds plus the remainder, here
        // 1'700'000'000 s and 123'456 us.
        serial::appendCaptureRecords(file, serial::Direction::Sent, 1'700'000'000'123'456, "AT\r");
        serial::appendCaptureRecords(file, serial::Direction::Received, 1'700'000'001'000'007, "\n");
        QCOMPARE(testing_support::asHex(file), testing_support::asHex(testing_support::hexBytes(
                                                   "d4c3b2a1 0200 0400 00000000 00000000 00000100 93000000"
                                                   "00f15365 40e20100 04000000 04000000 01 41540d"
                                                   "01f15365 07000000 02000000 02000000 00 0a")));
    }

    void whatGoesInComesOut_data() {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<Chunks>("expected");  // what comes back, read whole or in any pieces
        const std::string all = testing_support::allByteValues();
        // Twice the record maximum plus 10 bytes must go out as three records: two full ones and a
        // 10-byte tail.
        const std::string large(serial::kCaptureRecordMax * 2 + 10, 'x');
        std::string largeMixed = large;
        // Every 97th byte gets a varying value, so records that were swapped or shifted would not
        // compare equal, as they would in an all-'x' buffer.
        for (std::size_t i = 0; i < largeMixed.size(); i += 97) largeMixed[i] = static_cast<char>(i % 256);
        QTest::newRow("nothing captured") << Chunks{} << Chunks{};
        QTest::newRow("both ways, line ends as they went")
            << Chunks{tx(10, "AT\r\n"), rx(2'000'015, "\r\nOK\r"), rx(2'000'016, "\n\0x"s)}
            << Chunks{tx(10, "AT\r\n"), rx(2'000'015, "\r\nOK\r"), rx(2'000'016, "\n\0x"s)};
        QTest::newRow("every byte value, each way")
            << Chunks{rx(1, all), tx(2, all)} << Chunks{rx(1, all), tx(2, all)};
        // Empty chunks write nothing, so the expected list holds only the one-byte chunk.
        QTest::newRow("an empty chunk makes no record")
            << Chunks{rx(1, "a"), tx(2, ""), rx(3, "")} << Chunks{rx(1, "a")};
        // 999'999 and 1'000'000 us lie on either side of a whole second, which checks where the
        // seconds and microseconds are split.
        QTest::newRow("a chunk of one byte, at the edge of a second")
            << Chunks{tx(999'999, "1"), rx(1'000'000, "2")} << Chunks{tx(999'999, "1"), rx(1'000'000, "2")};
        QTest::newRow("a chunk as large as a record")
            << Chunks{rx(5, std::string(serial::kCaptureRecordMax, 'y'))}
            << Chunks{rx(5, std::string(serial::kCaptureRecordMax, 'y'))};
        QTest::newRow("a larger chunk goes as records of the same time")
            << Chunks{tx(7, largeMixed), rx(8, "z")}
            << Chunks{tx(7, largeMixed.substr(0, serial::kCaptureRecordMax)),
                      tx(7, largeMixed.substr(serial::kCaptureRecordMax, serial::kCaptureRecordMax)),
                      tx(7, largeMixed.substr(2 * serial::kCaptureRecordMax)), rx(8, "z")};
    }
    void whatGoesInComesOut() {
        QFETCH(Chunks, chunks);
        QFETCH(Chunks, expected);
        const std::string file = line_capture_test::fileOf(chunks);
        // One-byte feeds run only on files under 4096 bytes; larger files are still read whole and
        // in pieces of 7 and 4096 bytes, which cut headers and records at other places.
        const bool small = file.size() < 4096;
        for (const std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            if (step == 1 && !small) continue;
            QString error;
            const Chunks got = line_capture_test::readBack(file, step, &error);
            QCOMPARE(error, QString());
            QVERIFY2(got == expected, qPrintable(QStringLiteral("read in pieces of %1").arg(step)));
        }
        // Each direction's byte stream must match what went in, however the chunks were split or
        // dropped.
        for (const serial::Direction which : {serial::Direction::Sent, serial::Direction::Received})
            QCOMPARE(line_capture_test::direction(line_capture_test::readBack(file, 0), which),
                     line_capture_test::direction(chunks, which));
    }

    // A file a pcap tool wrote: the other byte order, nanoseconds in place of microseconds.
    void filesOfOtherWritersAreRead_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("big-endian, microseconds") << QByteArray::fromHex(
            "a1b2c3d4 0002 0004 00000000 00000000 00010001 00000093"
            "00000002 00000003 00000003 00000003 00 4f4b");
        QTest::newRow("little-endian, nanoseconds") << QByteArray::fromHex(
            "4d3cb2a1 0200 0400 00000000 00000000 01000100 93000000"
            "02000000 b80b0000 03000000 03000000 00 4f4b");
    }
    void filesOfOtherWritersAreRead() {
        QFETCH(QByteArray, file);
        QString error;
        const Chunks got = line_capture_test::readBack(file.toStdString(), 0, &error);
        QCOMPARE(error, QString());
        // Both files must give the same single received chunk at 2'000'003 us, so the nanosecond
        // file's time comes back in microseconds.
        QVERIFY(got == (Chunks{rx(2'000'003, "OK")}));
    }

    void whatIsNoCaptureIsRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        const QByteArray header = QByteArray::fromStdString(serial::captureFileHeader());
        // The expected errors are the decoder's own messages, compared exactly.
        QTest::newRow("empty") << QByteArray() << "файл пуст";
        QTest::newRow("a text file") << QByteArray("LOG 12:00:00 hello world\r\n") << "это не файл pcap";
        QTest::newRow("a text shorter than a header") << QByteArray("AT\r\nOK\r\n") << "это не файл pcap";
        // A header cut short is refused with the same message as a record cut short.
        QTest::newRow("half a header") << header.left(20) << "файл обрывается посреди записи";
        QTest::newRow("an Ethernet capture")
            << QByteArray::fromHex("d4c3b2a1 0200 0400 00000000 00000000 ffff0000 01000000")
            << "файл pcap не с захватом линии (тип 1)";
        QTest::newRow("a record cut short")
            << header + QByteArray::fromHex("00000000 00000000 05000000 05000000 00 4142")
            << "файл обрывается посреди записи";
        QTest::newRow("a record larger than any of ours")
            << header + QByteArray::fromHex("00000000 00000000 00000200 00000200")
            << "запись длиной 131072 байт не из захвата линии";
        QTest::newRow("a record of no bytes")
            << header + QByteArray::fromHex("00000000 00000000 00000000 00000000")
            << "запись длиной 0 байт не из захвата линии";
        QTest::newRow("a record with no direction")
            << header + QByteArray::fromHex("00000000 00000000 02000000 02000000 07 41")
            << "запись без направления";
    }
    void whatIsNoCaptureIsRefused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        // A refusal must be the same whether the file is fed whole or one byte at a time.
        for (const std::size_t step : {std::size_t{0}, std::size_t{1}}) {
            QString got;
            line_capture_test::readBack(file.toStdString(), step, &got);
            QCOMPARE(got, error);
        }
    }
};

SARVIK_TEST_MAIN(LineCaptureTest)
#include "line_capture_test.moc"
