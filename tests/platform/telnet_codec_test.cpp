#include "platform/telnet_codec.h"

#include <QTest>
#include <vector>

#include "support/hex_bytes.h"
#include "support/test_main.h"

using platform::TelnetCodec;
using testing_support::asHex;
using testing_support::hexBytes;

namespace {

struct CodecOutput {
    std::vector<std::uint8_t> data;
    std::string replies;
    std::vector<std::string> subnegotiations;
};

// Feeds the bytes to the codec in pieces that end at the given offsets, each piece given
// again from where the codec stopped until it has taken it all.
CodecOutput feedInPieces(TelnetCodec& codec, const std::string& bytes, const std::vector<std::size_t>& cuts) {
    CodecOutput out;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (std::size_t end : ends) {
        while (from < end) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + from;
            const std::size_t taken =
                codec.receive(p, end - from, out.data, out.replies, out.subnegotiations);
            if (taken == 0) qFatal("the codec took nothing of %zu bytes", end - from);
            from += taken;
        }
    }
    return out;
}

std::string escaped(const std::string& data) {
    std::string out;
    TelnetCodec::escape(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), out);
    return out;
}

}  // namespace

class TelnetCodecTest : public QObject {
    Q_OBJECT

private slots:
    void escapeDoublesEvery255_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing") << QByteArray() << QByteArray();
        QTest::newRow("no 255") << QByteArray("\x00\x41\xfe", 3) << QByteArray("\x00\x41\xfe", 3);
        QTest::newRow("one 255") << QByteArray("\xff") << QByteArray("\xff\xff");
        QTest::newRow("two in a row") << QByteArray("\xff\xff") << QByteArray("\xff\xff\xff\xff");
        QTest::newRow("between data") << QByteArray(
                                             "a\xff"
                                             "b\xff")
                                      << QByteArray(
                                             "a\xff\xff"
                                             "b\xff\xff");
        QTest::newRow("looks like a command") << QByteArray("\xff\xfb\x01") << QByteArray("\xff\xff\xfb\x01");
    }
    void escapeDoublesEvery255() {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, sent);
        QCOMPARE(QByteArray::fromStdString(escaped(data.toStdString())), sent);
    }

    // A connection that takes part of an escaped write: how many of the caller's bytes went,
    // and the half of an escaped 255 still owed to the connection.
    void dataSentOfAShortSend_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("sent");  // bytes of the escaped form the connection took
        QTest::addColumn<int>("taken");
        QTest::addColumn<QByteArray>("owed");
        const QByteArray ab("ab");
        const QByteArray one("\xff");
        const QByteArray mixed(
            "a\xff\xff"
            "b",
            4);  // on the wire: a ff ff ff ff b
        QTest::newRow("nothing went") << ab << 0 << 0 << QByteArray();
        QTest::newRow("plain, part") << ab << 1 << 1 << QByteArray();
        QTest::newRow("plain, all") << ab << 2 << 2 << QByteArray();
        QTest::newRow("255, half") << one << 1 << 1 << QByteArray("\xff");
        QTest::newRow("255, whole") << one << 2 << 1 << QByteArray();
        QTest::newRow("before the 255s") << mixed << 1 << 1 << QByteArray();
        QTest::newRow("half of the first 255") << mixed << 2 << 2 << QByteArray("\xff");
        QTest::newRow("the first 255 whole") << mixed << 3 << 2 << QByteArray();
        QTest::newRow("half of the second 255") << mixed << 4 << 3 << QByteArray("\xff");
        QTest::newRow("the second 255 whole") << mixed << 5 << 3 << QByteArray();
        QTest::newRow("all of it") << mixed << 6 << 4 << QByteArray();
    }
    void dataSentOfAShortSend() {
        QFETCH(QByteArray, data);
        QFETCH(int, sent);
        QFETCH(int, taken);
        QFETCH(QByteArray, owed);
        std::string got = "x";
        QCOMPARE(
            TelnetCodec::dataSent(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                  static_cast<std::size_t>(data.size()), static_cast<std::size_t>(sent), got),
            static_cast<std::size_t>(taken));
        QCOMPARE(asHex(got), asHex("x" + owed.toStdString()));
    }

    // At every length the connection may take, what went and what is owed make the escaped
    // form of the bytes counted as sent, and nothing else.
    void dataSentAtEveryLength() {
        const std::string data = "a" + testing_support::allByteValues() + std::string(3, '\xff') + "z";
        const std::string wire = escaped(data);
        for (std::size_t sent = 0; sent <= wire.size(); ++sent) {
            std::string owed;
            const std::size_t taken = TelnetCodec::dataSent(
                reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), sent, owed);
            QCOMPARE(asHex(wire.substr(0, sent) + owed), asHex(escaped(data.substr(0, taken))));
        }
    }

    // Every byte value crosses unchanged: escaped on the way out, unescaped on the way in,
    // however the connection cuts the stream.
    void everyByteValueRoundTrips() {
        const std::string all = testing_support::allByteValues() + testing_support::allByteValues();
        const std::string wire = escaped(all);
        QCOMPARE(wire.size(), all.size() + 2);
        for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
            TelnetCodec codec;
            const CodecOutput out = feedInPieces(codec, wire, {cut});
            QCOMPARE(std::string(out.data.begin(), out.data.end()), all);
            QVERIFY(out.replies.empty());
        }
    }

    // What the server sends, split anywhere (at every offset, and byte by byte), gives the
    // same data, answers and subnegotiations as when it comes whole.
    void receiveSplitAnywhere_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<QByteArrayList>("subnegotiations");
        const auto h = [](const char* text) { return QByteArray::fromStdString(hexBytes(text)); };
        QTest::newRow("plain data") << h("41 54 0d 0a") << h("41 54 0d 0a") << QByteArray()
                                    << QByteArrayList{};
        QTest::newRow("escaped 255") << h("01 ff ff 02") << h("01 ff 02") << QByteArray() << QByteArrayList{};
        QTest::newRow("one-byte commands dropped")
            << h("61 ff f1 62 ff f9 63 ff f3 64") << h("61 62 63 64") << QByteArray() << QByteArrayList{};
        QTest::newRow("stray end of subnegotiation")
            << h("61 ff f0 62") << h("61 62") << QByteArray() << QByteArrayList{};
        QTest::newRow("echo offered, refused")
            << h("ff fb 01") << QByteArray() << h("ff fe 01") << QByteArrayList{};
        QTest::newRow("terminal type asked, refused")
            << h("ff fd 18") << QByteArray() << h("ff fc 18") << QByteArrayList{};
        QTest::newRow("binary offered unasked, accepted")
            << h("ff fb 00") << QByteArray() << h("ff fd 00") << QByteArrayList{};
        QTest::newRow("com port asked unoffered, accepted")
            << h("ff fd 2c") << QByteArray() << h("ff fb 2c") << QByteArrayList{};
        QTest::newRow("refusals of what is off go unanswered")
            << h("ff fc 00 ff fe 2c") << QByteArray() << QByteArray() << QByteArrayList{};
        QTest::newRow("answer to a speed") << h("ff fa 2c 65 00 00 25 80 ff f0") << QByteArray()
                                           << QByteArray() << QByteArrayList{h("65 00 00 25 80")};
        QTest::newRow("255 inside a subnegotiation") << h("ff fa 2c 65 00 01 ff ff ff f0") << QByteArray()
                                                     << QByteArray() << QByteArrayList{h("65 00 01 ff")};
        QTest::newRow("subnegotiation between data")
            << h("41 ff fa 2c 6b 30 ff f0 42") << h("41 42") << QByteArray() << QByteArrayList{h("6b 30")};
        QTest::newRow("another option's subnegotiation ignored")
            << h("41 ff fa 18 01 ff f0 42") << h("41 42") << QByteArray() << QByteArrayList{};
        QTest::newRow("command inside a subnegotiation ends it")
            << h("ff fa 2c 65 00 ff fb 01 41") << h("41") << h("ff fe 01") << QByteArrayList{};
        QTest::newRow("escaped 255 right after a subnegotiation")
            << h("ff fa 2c 66 08 ff f0 ff ff") << h("ff") << QByteArray() << QByteArrayList{h("66 08")};
    }
    void receiveSplitAnywhere() {
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, replies);
        QFETCH(QByteArrayList, subnegotiations);
        const std::string bytes = wire.toStdString();
        std::vector<std::vector<std::size_t>> splits{{}};
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) splits.push_back({cut});
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) everyByte.push_back(cut);
        splits.push_back(everyByte);
        for (const auto& cuts : splits) {
            TelnetCodec codec;
            const CodecOutput out = feedInPieces(codec, bytes, cuts);
            QCOMPARE(asHex(out.data), data.toHex(' '));
            QCOMPARE(asHex(out.replies), replies.toHex(' '));
            QByteArrayList got;
            for (const std::string& s : out.subnegotiations) got << QByteArray::fromStdString(s);
            QCOMPARE(got, subnegotiations);
        }
    }

    // A read stops behind each option command and each com port control subnegotiation,
    // so that the caller can look at the options in between; another option's
    // subnegotiation goes by.
    void receiveStopsAfterEachCommand() {
        TelnetCodec codec;
        const std::string wire = hexBytes("41 ff fd 2c 42 ff fa 2c 6b 30 ff f0 43 ff fa 18 01 ff f0 44");
        std::vector<std::size_t> steps;
        CodecOutput out;
        for (std::size_t from = 0; from < wire.size();) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(wire.data()) + from;
            steps.push_back(codec.receive(p, wire.size() - from, out.data, out.replies, out.subnegotiations));
            QVERIFY(steps.back() > 0);
            from += steps.back();
        }
        QCOMPARE(steps, (std::vector<std::size_t>{4, 8, 8}));
        QCOMPARE(asHex(out.data), QByteArray("41 42 43 44"));
        QCOMPARE(out.subnegotiations, std::vector<std::string>{hexBytes("6b 30")});
    }

    // The client's offers, then ser2net's greeting as it sends it: everything the client
    // asked for is agreed without another word, and the echo the server offers is refused.
    void negotiationWithSer2net() {
        TelnetCodec codec;
        QCOMPARE(asHex(codec.start()), asHex(hexBytes("ff fb 00 ff fb 03 ff fb 2c ff fd 00 ff fd 03")));
        const std::string greeting =
            hexBytes("ff fb 03 ff fd 03 ff fb 01 ff fe 01 ff fd 00 ff fb 00 ff fd 2c");
        const CodecOutput out = feedInPieces(codec, greeting, {});
        QCOMPARE(asHex(out.replies), asHex(hexBytes("ff fe 01")));
        QVERIFY(out.data.empty());
        for (std::uint8_t option : {TelnetCodec::kBinary, TelnetCodec::kSuppressGoAhead}) {
            QVERIFY(codec.localEnabled(option));
            QVERIFY(codec.remoteEnabled(option));
        }
        QVERIFY(codec.localEnabled(TelnetCodec::kComPortOption));
        QVERIFY(!codec.remoteEnabled(TelnetCodec::kEcho));
        // A second round of the same agreements changes nothing and is not answered.
        const CodecOutput again = feedInPieces(codec, greeting, {});
        QCOMPARE(asHex(again.replies), asHex(hexBytes("ff fe 01")));
        QVERIFY(codec.localEnabled(TelnetCodec::kComPortOption));
        QCOMPARE(asHex(codec.start()), QByteArray());
    }

    void refusalOfTheOptions_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("replies");
        QTest::addColumn<bool>("comPortRefused");
        const auto h = [](const char* text) { return QByteArray::fromStdString(hexBytes(text)); };
        QTest::newRow("com port refused") << h("ff fe 2c") << QByteArray() << true;
        QTest::newRow("binary refused both ways") << h("ff fe 00 ff fc 00") << QByteArray() << false;
        QTest::newRow("com port agreed, then taken back") << h("ff fd 2c ff fe 2c") << h("ff fc 2c") << true;
    }
    void refusalOfTheOptions() {
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, replies);
        QFETCH(bool, comPortRefused);
        TelnetCodec codec;
        codec.start();
        const CodecOutput out = feedInPieces(codec, wire.toStdString(), {});
        QCOMPARE(asHex(out.replies), replies.toHex(' '));
        QCOMPARE(codec.localRefused(TelnetCodec::kComPortOption), comPortRefused);
        QVERIFY(!codec.localEnabled(TelnetCodec::kComPortOption) || !comPortRefused);
    }

    // A hostile server: endless offers, flapping options and an endless subnegotiation
    // get bounded answers and bounded memory, and the data around them still arrives.
    void hostileStreamsStayBounded() {
        TelnetCodec codec;
        codec.start();
        std::string flood;
        for (int i = 0; i < 5000; ++i)
            flood += hexBytes("ff fb 63 ff fd 63 ff fb 00 ff fc 00 ff fd 03 ff fe 03");
        flood += "A";
        flood += hexBytes("ff fa 2c 65");
        flood += std::string(1 << 20, 'x');
        flood += hexBytes("ff f0 42 ff fa 2c 66 08 ff f0");
        const CodecOutput out = feedInPieces(codec, flood, {7, 1000, 40000});
        QCOMPARE(asHex(out.data), QByteArray("41 42"));
        // Four options in two directions, each answered a bounded number of times.
        QVERIFY2(out.replies.size() <= 3 * 4 * TelnetCodec::kMaxAnswersPerOption,
                 QByteArray::number(static_cast<qsizetype>(out.replies.size())));
        // The over-long subnegotiation is dropped whole, the next one counts.
        QCOMPARE(out.subnegotiations, std::vector<std::string>{hexBytes("66 08")});
    }

    void subnegotiationOfTheLongestKeptLength() {
        TelnetCodec codec;
        const std::string payload(TelnetCodec::kMaxSubnegotiation, 'y');
        const CodecOutput out = feedInPieces(codec, TelnetCodec::subnegotiation(44, payload), {});
        QCOMPARE(out.subnegotiations, std::vector<std::string>{payload});
    }
};

SARVIK_TEST_MAIN(TelnetCodecTest)
#include "telnet_codec_test.moc"
