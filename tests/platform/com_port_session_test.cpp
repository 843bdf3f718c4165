/*
 * Tests ComPortSession, the client side of serial port control over telnet option 44, fed with
 * byte strings. No clock is used: every call that depends on time takes a nowMs, so the tests move
 * time by hand. start() makes the client's opening offers. requestSettings, requestDtr,
 * requestRts, requestBreak and requestPurge queue subnegotiations in output(). receive() removes
 * telnet commands from the server's bytes, returns the rest as data and moves control() through
 * Negotiating, Ready and Refused. It also moves settings() through Pending, Acknowledged and
 * Refused by comparing each answer's value with the value asked. Controls that are answered
 * otherwise, or not answered within kAnswerTimeoutMs, are reported once through takeNotKept().
 * answerOverdue() shows that settings answers have waited too long, a wait that restarts when the
 * server holds and then releases the client.
 */
#include "platform/com_port_session.h"

#include <QTest>

#include "support/hex_bytes.h"
#include "support/line_controls.h"
#include "support/test_main.h"

using platform::ComPortSession;
using platform::FlowControl;
using platform::LineSettings;
namespace rfc2217 = platform::rfc2217;
using testing_support::asHex;
using testing_support::controlNames;
using testing_support::hexBytes;

namespace {

using Control = ComPortSession::Control;
using Settings = ComPortSession::Settings;

// Fields given in order; the members not listed keep their defaults.
constexpr LineSettings kSession9600_7N2{9600, 7, 0, 2};
// Odd parity, RTS/CTS, DTR high at open.
constexpr LineSettings kSession7O1{9600, 7, 1, 0, platform::FlowControl::RtsCts, true, false};

// What ser2net says when a client connects.
const char* const kSer2netGreeting = "ff fb 03 ff fd 03 ff fb 01 ff fe 01 ff fd 00 ff fb 00 ff fd 2c";

// Passes all the bytes in as one read at time nowMs. Returns only what the session lets through as
// data, with telnet commands and answers removed.
std::vector<std::uint8_t> serverSays(ComPortSession& session, const std::string& bytes,
                                     std::int64_t nowMs = 0) {
    std::vector<std::uint8_t> data;
    session.receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), data, nowMs);
    return data;
}

// Swaps the session's output buffer out, leaving it empty, so the next check sees only what was
// queued after this call.
std::string taken(ComPortSession& session) {
    std::string out;
    out.swap(session.output());
    return out;
}

// The server's answer to a command, the value it set given.
std::string answerTo(rfc2217::Command code, const std::string& value) {
    // The server's code is the client's command code plus 100, followed by the value the server
    // set. Example: answerTo(kSetBaudRate, v) frames kSetBaudRate+100 and v as one option 44
    // subnegotiation.
    return platform::TelnetCodec::subnegotiation(44, std::string(1, static_cast<char>(code + 100)) + value);
}

// Answers each of the four line settings with exactly the value asked, which the session must take
// as full acceptance. settingsFor is dereferenced without a check, so only settings it accepts can
// be passed here.
std::string answersEchoing(const LineSettings& settings) {
    std::string all;
    for (const rfc2217::Setting& s : std::array<rfc2217::Setting, 4>(*rfc2217::settingsFor(settings)))
        all += answerTo(s.code, s.value);
    return all;
}

// The full request, byte for byte: the four setting commands, then the flow, DTR and RTS control
// commands, then a modem state mask asking for every line. Tests that compare whole output depend
// on this order.
std::string requestOf(const LineSettings& settings) {
    std::string all;
    for (const rfc2217::Setting& s : std::array<rfc2217::Setting, 4>(*rfc2217::settingsFor(settings)))
        all += rfc2217::command(s.code, s.value);
    return all + rfc2217::controls(settings.flow, settings.dtr, settings.rts) +
           rfc2217::setByte(rfc2217::kSetModemStateMask, rfc2217::kModemStateMaskAll);
}

}  // namespace

class ComPortSessionTest : public QObject {
    Q_OBJECT

private slots:
    void settingsAskedAfterTheServerAgrees() {
        ComPortSession session;
        session.start();
        taken(session);
        // Accepted even before the server has agreed; the request is held, not rejected.
        QVERIFY(session.requestSettings(kSession9600_7N2, 0));
        // Nothing of the option may be sent before the server has agreed to it.
        QCOMPARE(asHex(taken(session)), QByteArray());
        QCOMPARE(session.control(), Control::Negotiating);
        QCOMPARE(session.settings(), Settings::Pending);

        // The greeting agrees to the option. The session then sends its reply to the greeting and,
        // right after it, the request it was holding.
        serverSays(session, hexBytes(kSer2netGreeting));
        QCOMPARE(session.control(), Control::Ready);
        QCOMPARE(asHex(taken(session)), asHex(hexBytes("ff fe 01") + requestOf(kSession9600_7N2)));
        QCOMPARE(session.settings(), Settings::Pending);

        // Answers come in pieces and among data; the controls' answers count for nothing.
        const std::string answers =
            "ab" + answersEchoing(kSession9600_7N2) + answerTo(rfc2217::kSetControl, "\x01");
        const std::vector<std::uint8_t> first = serverSays(session, answers.substr(0, 9));
        QCOMPARE(session.settings(), Settings::Pending);
        const std::vector<std::uint8_t> rest = serverSays(session, answers.substr(9));
        QCOMPARE(session.settings(), Settings::Acknowledged);
        QVERIFY(!session.answersOutstanding());
        // Only the two data bytes come out as data; every answer, the control answer included, is
        // taken out of the stream.
        QCOMPARE(std::string(first.begin(), first.end()) + std::string(rest.begin(), rest.end()),
                 std::string("ab"));
    }

    // The outcome of the open is the same however the server's bytes are cut into reads:
    // each command and answer counts in the order the server sent it. Every stream is fed
    // whole, cut at every offset, and byte by byte; the settings were asked for before the
    // server agreed to the option, as when the client connects.
    void openingSplitAnywhere_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("settings");
        QTest::addColumn<QByteArray>("sent");  // what the client says after its offers
        QTest::addColumn<QByteArray>("data");
        const auto b = [](const std::string& bytes) { return QByteArray::fromStdString(bytes); };
        const std::string greeting = hexBytes(kSer2netGreeting);
        const std::string request = requestOf(kSession9600_7N2);
        const std::string answers = answersEchoing(kSession9600_7N2);
        // Each speed answer is 10 bytes, so substr(10) drops the echoed speed and keeps the other
        // three echoes; a different speed value takes its place.
        const std::string otherSpeed = answerTo(rfc2217::kSetBaudRate, hexBytes("00 00 4b 00")) +
                                       answersEchoing(kSession9600_7N2).substr(10);
        QTest::newRow("ser2net's greeting, then the answers")
            << b(greeting + answers) << int(Control::Ready) << int(Settings::Acknowledged)
            << b(hexBytes("ff fe 01") + request) << QByteArray();
        QTest::newRow("among data") << b("ab" + greeting + "cd" + answers + "ef") << int(Control::Ready)
                                    << int(Settings::Acknowledged) << b(hexBytes("ff fe 01") + request)
                                    << QByteArray("abcdef");
        QTest::newRow("agreed, then another speed")
            << b(hexBytes("ff fd 2c") + otherSpeed) << int(Control::Ready) << int(Settings::Refused)
            << b(request) << QByteArray();
        // Once the option is refused, a later agreement does not undo it. The request is never
        // sent; the client only sends its three-byte reply.
        QTest::newRow("refused, then agreed")
            << b(hexBytes("ff fe 2c ff fd 2c")) << int(Control::Refused) << int(Settings::Refused)
            << b(hexBytes("ff fb 2c")) << QByteArray();
        // The request goes out on the agreement; when the server withdraws, the client adds its
        // reply and both states fall to Refused.
        QTest::newRow("agreed, then taken back")
            << b(hexBytes("ff fd 2c ff fe 2c")) << int(Control::Refused) << int(Settings::Refused)
            << b(request + hexBytes("ff fc 2c")) << QByteArray();
    }
    void openingSplitAnywhere() {
        QFETCH(QByteArray, wire);
        QFETCH(int, control);
        QFETCH(int, settings);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, data);
        const std::string bytes = wire.toStdString();
        // One run with no cut, one run per single cut from 1 to size-1, and one run cut at every
        // byte. For 3 bytes that is {}, {1}, {2}, {1,2}.
        std::vector<std::vector<std::size_t>> splits{{}};
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            splits.push_back({cut});
            everyByte.push_back(cut);
        }
        splits.push_back(everyByte);
        for (const std::vector<std::size_t>& cuts : splits) {
            // A new session for each split, so no partial subnegotiation or state carries over
            // between runs.
            ComPortSession session;
            session.start();
            taken(session);
            session.requestSettings(kSession9600_7N2, 0);
            std::string got;
            std::size_t from = 0;
            std::vector<std::size_t> ends = cuts;
            // The last piece always ends at the end of the stream, so no byte is left unfed.
            ends.push_back(bytes.size());
            for (const std::size_t end : ends) {
                const std::vector<std::uint8_t> piece = serverSays(session, bytes.substr(from, end - from));
                got.append(piece.begin(), piece.end());
                from = end;
            }
            // Names the split in a failure message, since one data row runs many splits.
            const QByteArray where = cuts.empty()       ? QByteArray("whole")
                                     : cuts.size() == 1 ? "cut at " + QByteArray::number(qsizetype(cuts[0]))
                                                        : QByteArray("byte by byte");
            QVERIFY2(int(session.control()) == control, where);
            QVERIFY2(int(session.settings()) == settings, where);
            QCOMPARE(asHex(taken(session)), sent.toHex(' '));
            QCOMPARE(QByteArray::fromStdString(got), data);
        }
    }

    // After the agreement there is nothing to wait for: the request goes out in the same call.
    void settingsAskedAtOnceWhenAgreed() {
        ComPortSession session;
        session.start();
        serverSays(session, hexBytes(kSer2netGreeting));
        taken(session);
        QVERIFY(session.requestSettings(kSession9600_7N2, 0));
        QCOMPARE(asHex(taken(session)), asHex(requestOf(kSession9600_7N2)));
    }

    // The server answers with the value it set; another value than the one asked for is a
    // refusal, whichever of the speed, the size and the stop bits it is. (The parity is
    // told as not kept: see answersNotKept.)
    void answersThatRefuse_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("speed") << 1 << QByteArray::fromStdString(hexBytes("00 00 4b 00"));
        QTest::newRow("size") << 2 << QByteArray::fromStdString(hexBytes("08"));
        QTest::newRow("stop bits") << 4 << QByteArray::fromStdString(hexBytes("01"));
    }
    void answersThatRefuse() {
        QFETCH(int, code);
        QFETCH(QByteArray, value);
        ComPortSession session;
        session.start();
        serverSays(session, hexBytes(kSer2netGreeting));
        session.requestSettings(kSession9600_7N2, 0);
        std::string answers;
        for (const rfc2217::Setting& s :
             std::array<rfc2217::Setting, 4>(*rfc2217::settingsFor(kSession9600_7N2)))
            answers += answerTo(s.code, s.code == code ? value.toStdString() : s.value);
        serverSays(session, answers);
        QCOMPARE(session.settings(), Settings::Refused);
        // The refusal keeps the code and raw value of the mismatching answer.
        QVERIFY(session.refusedAnswer().has_value());
        QCOMPARE(static_cast<int>(session.refusedAnswer()->code), code);
        QCOMPARE(asHex(session.refusedAnswer()->value), value.toHex(' '));
    }

    // The parity and the controls the server answers otherwise, or leaves unanswered, are
    // told as not kept, at once or once their wait is over; the settings stand all the same.
    void answersNotKept_data() {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("atOnce");
        QTest::addColumn<QString>("later");
        const auto b = [](const std::string& bytes) { return QByteArray::fromStdString(bytes); };
        // The four settings echoed, plus control and mask answers echoing the values in the
        // expected request checked below.
        const std::string four = answersEchoing(kSession7O1);
        const std::string flow = answerTo(rfc2217::kSetControl, "\x03");
        const std::string dtr = answerTo(rfc2217::kSetControl, "\x08");
        const std::string rts = answerTo(rfc2217::kSetControl, "\x0c");
        const std::string mask = answerTo(rfc2217::kSetModemStateMask, "\xff");
        // Speed, size and stop bits echoed while the parity answer carries another value. Unlike
        // the other three, this counts only as not kept.
        const std::string parityNone = answerTo(rfc2217::kSetBaudRate, hexBytes("00 00 25 80")) +
                                       answerTo(rfc2217::kSetDataSize, "\x07") +
                                       answerTo(rfc2217::kSetParity, "\x01") +
                                       answerTo(rfc2217::kSetStopSize, "\x01");
        QTest::newRow("all as asked") << b(four + flow + dtr + rts + mask) << QString() << QString();
        QTest::newRow("the controls in another order")
            << b(four + mask + rts + dtr + flow) << QString() << QString();
        QTest::newRow("no parity") << b(parityNone + flow + dtr + rts + mask) << "Parity" << QString();
        QTest::newRow("no hardware flow control")
            << b(four + answerTo(rfc2217::kSetControl, "\x01") + dtr + rts + mask) << "FlowControl"
            << QString();
        QTest::newRow("DTR stays low")
            << b(four + flow + answerTo(rfc2217::kSetControl, "\x09") + rts + mask) << "Dtr" << QString();
        // RTS is asked low, which a server without the line keeps as well as any.
        QTest::newRow("RTS answered with its state's question")
            << b(four + flow + dtr + answerTo(rfc2217::kSetControl, "\x0a") + mask) << QString() << QString();
        QTest::newRow("another mask")
            << b(four + flow + dtr + rts + answerTo(rfc2217::kSetModemStateMask, "\xf0")) << "ModemLines"
            << QString();
        QTest::newRow("the controls ignored") << b(four) << QString() << "FlowControl Dtr ModemLines";
        QTest::newRow("the mask ignored, the modem state told")
            << b(four + flow + dtr + rts + answerTo(rfc2217::kNotifyModemState, hexBytes("00"))) << QString()
            << QString();
        QTest::newRow("DTR ignored, the rest answered") << b(four + flow + rts + mask) << QString() << "Dtr";
        QTest::newRow("the parity ignored")
            << b(answerTo(rfc2217::kSetBaudRate, hexBytes("00 00 25 80")) +
                 answerTo(rfc2217::kSetDataSize, "\x07") + answerTo(rfc2217::kSetStopSize, "\x01") + flow +
                 dtr + rts + mask)
            << QString() << "Parity";
    }
    void answersNotKept() {
        QFETCH(QByteArray, answers);
        QFETCH(QString, atOnce);
        QFETCH(QString, later);
        ComPortSession session;
        session.start();
        serverSays(session, hexBytes(kSer2netGreeting));
        taken(session);
        // The wait for answers starts at 1000.
        QVERIFY(session.requestSettings(kSession7O1, 1000));
        QCOMPARE(asHex(taken(session)),
                 asHex(hexBytes("ff fa 2c 01 00 00 25 80 ff f0 ff fa 2c 02 07 ff f0 ff fa 2c 03 02 ff f0 "
                                "ff fa 2c 04 01 ff f0 ff fa 2c 05 03 ff f0 ff fa 2c 05 08 ff f0 "
                                "ff fa 2c 05 0c ff f0 ff fa 2c 0b ff ff ff f0")));
        // All answers arrive at the same moment the request was made.
        serverSays(session, answers.toStdString(), 1000);
        // Acknowledged even when parity or controls are not kept: they don't make the settings
        // refused.
        QCOMPARE(session.settings(), Settings::Acknowledged);
        // Only the settings answers count here; in the rows with unanswered controls nothing is
        // outstanding either.
        QVERIFY(!session.answersOutstanding());
        // At exactly the end of the wait only the values answered otherwise are told; one
        // millisecond later the unanswered ones follow.
        QCOMPARE(controlNames(session.takeNotKept(1000 + ComPortSession::kAnswerTimeoutMs)), atOnce);
        QCOMPARE(controlNames(session.takeNotKept(1001 + ComPortSession::kAnswerTimeoutMs)), later);
        // Unanswered controls don't make the server count as gone, and what has been told is not
        // told again.
        QVERIFY(!session.answerOverdue(100000));
        QCOMPARE(controlNames(session.takeNotKept(100000)), QString());
    }

    // Asked again, as the probe asks, what was not kept is not told again; it is when
    // another value is asked.
    void notKeptToldOncePerAsk() {
        ComPortSession session;
        session.start();
        serverSays(session, hexBytes(kSer2netGreeting));
        // One ask at nowMs: parity gets the given answer, the four controls are echoed, and the
        // result is what takeNotKept reports at that same moment.
        const auto round = [&session](const LineSettings& settings, const std::string& parityAnswer,
                                      std::int64_t nowMs) {
            session.requestSettings(settings, nowMs);
            std::string answers;
            for (const rfc2217::Setting& s : std::array<rfc2217::Setting, 4>(*rfc2217::settingsFor(settings)))
                answers += answerTo(s.code, s.code == rfc2217::kSetParity ? parityAnswer : s.value);
            answers += answerTo(rfc2217::kSetControl, "\x03") + answerTo(rfc2217::kSetControl, "\x08") +
                       answerTo(rfc2217::kSetControl, "\x0c") + answerTo(rfc2217::kSetModemStateMask, "\xff");
            serverSays(session, answers, nowMs);
            return controlNames(session.takeNotKept(nowMs));
        };
        LineSettings even = kSession7O1;
        even.parity = 2;
        // The first refusal of odd parity is told. The same ask refused the same way is silent.
        // Even parity refused is told, since it is a new value. Even answered as asked reports
        // nothing. A later refusal of even parity is told again, because the previous ask was
        // kept.
        QCOMPARE(round(kSession7O1, "\x01", 0), QStringLiteral("Parity"));
        QCOMPARE(round(kSession7O1, "\x01", 1000), QString());
        QCOMPARE(round(even, "\x01", 2000), QStringLiteral("Parity"));
        QCOMPARE(round(even, "\x03", 3000), QString());
        QCOMPARE(round(even, "\x01", 4000), QStringLiteral("Parity"));
    }

    // DTR and RTS take the settings' states when first asked; asked again, they go as they
    // are now, set by hand or changed by the settings.
    void controlLinesWhenAskedAgain() {
        ComPortSession session;
        session.start();
        // Before the agreement, DTR and break requests are refused outright (false), unlike
        // requestSettings, which is held.
        QVERIFY(!session.requestDtr(true, 0));
        QVERIFY(!session.requestBreak(true, 0));
        serverSays(session, hexBytes(kSer2netGreeting));
        taken(session);
        LineSettings settings = kSession9600_7N2;
        settings.rts = true;
        session.requestSettings(settings, 0);
        // The first ask sends the settings' own DTR and RTS states, here RTS high.
        QVERIFY(asHex(taken(session))
                    .endsWith(asHex(rfc2217::controls(FlowControl::None, false, true) +
                                    rfc2217::setByte(rfc2217::kSetModemStateMask, 0xff))));
        // Set by hand, each line goes out at once as its own subnegotiation.
        QVERIFY(session.requestDtr(true, 0));
        QVERIFY(session.requestRts(false, 0));
        QCOMPARE(asHex(taken(session)), asHex(hexBytes("ff fa 2c 05 08 ff f0 ff fa 2c 05 0c ff f0")));
        // The same settings asked again send the states set by hand, not the settings' RTS high.
        session.requestSettings(settings, 0);
        QVERIFY(asHex(taken(session))
                    .endsWith(asHex(rfc2217::controls(FlowControl::None, true, false) +
                                    rfc2217::setByte(rfc2217::kSetModemStateMask, 0xff))));
        // The settings now change their line states and flow, so the ask sends what they say.
        settings.dtr = true;
        settings.rts = false;
        settings.flow = FlowControl::XonXoff;
        session.requestSettings(settings, 0);
        QVERIFY(asHex(taken(session))
                    .endsWith(asHex(rfc2217::controls(FlowControl::XonXoff, true, false) +
                                    rfc2217::setByte(rfc2217::kSetModemStateMask, 0xff))));
        // Changing only DTR in the settings carries through to the ask.
        settings.dtr = false;
        session.requestSettings(settings, 0);
        QVERIFY(asHex(taken(session))
                    .endsWith(asHex(rfc2217::controls(FlowControl::XonXoff, false, false) +
                                    rfc2217::setByte(rfc2217::kSetModemStateMask, 0xff))));
    }

    void breakOnAndOff_data() {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("notKept");
        const auto b = [](const std::string& bytes) { return QByteArray::fromStdString(bytes); };
        QTest::newRow("answered") << b(answerTo(rfc2217::kSetControl, "\x05") +
                                       answerTo(rfc2217::kSetControl, "\x06"))
                                  << QString();
        QTest::newRow("the end answered as still on")
            << b(answerTo(rfc2217::kSetControl, "\x05") + answerTo(rfc2217::kSetControl, "\x05")) << "Break";
        QTest::newRow("ignored") << QByteArray() << "Break";
    }
    void breakOnAndOff() {
        QFETCH(QByteArray, answers);
        QFETCH(QString, notKept);
        ComPortSession session;
        session.start();
        serverSays(session, hexBytes(kSer2netGreeting));
        taken(session);
        // Break on at 0 and off at 250; the wait for answers runs from the later request.
        QVERIFY(session.requestBreak(true, 0));
        QVERIFY(session.requestBreak(false, 250));
        QCOMPARE(asHex(taken(session)), asHex(hexBytes("ff fa 2c 05 05 ff f0 ff fa 2c 05 06 ff f0")));
        // Answers arrive at 300, inside the wait.
        serverSays(session, answers.toStdString(), 300);
        QCOMPARE(controlNames(session.takeNotKept(251 + ComPortSession::kAnswerTimeoutMs)), notKept);
    }

    // What the server tells of the modem lines; nothing is known before it has.
    void modemLinesAsTold() {
        ComPortSession session;
        session.start();
        serverSays(session, hexBytes(kSer2netGreeting));
        // Before any notification every line reads as a default ModemLines.
        QCOMPARE(session.modemLines(), platform::ModemLines{});
        serverSays(session, answerTo(rfc2217::kNotifyModemState, "\x31"));
        QCOMPARE(session.modemLines(), (platform::ModemLines{true, true, false, false}));
        // Each notification replaces the whole state: lines an earlier one set are cleared when
        // the new byte leaves them out.
        serverSays(session, answerTo(rfc2217::kNotifyModemState, "\x0b"));
        QCOMPARE(session.modemLines(), (platform::ModemLines{false, false, false, false}));
        serverSays(session, answerTo(rfc2217::kNotifyModemState, "\xc8"));
        QCOMPARE(session.modemLines(), (platform::ModemLines{false, false, true, true}));
    }

    // While the server holds the client, what it was asked cannot be answered: it is not
    // told as not kept until the wait after the hold is over.
    void heldControlsAreNotTold() {
        ComPortSession session;
        session.start();
        serverSays(session, hexBytes(kSer2netGreeting));
        session.requestSettings(kSession9600_7N2, 1000);
        serverSays(session, answersEchoing(kSession9600_7N2), 1000);
        // The server holds the client after the settings were answered but while the controls are
        // still waiting.
        serverSays(session, answerTo(rfc2217::kFlowControlSuspend, ""), 1500);
        // Far past the usual wait, nothing is told while the hold lasts.
        QCOMPARE(controlNames(session.takeNotKept(60000)), QString());
        serverSays(session, answerTo(rfc2217::kFlowControlResume, ""), 60000);
        // The wait restarts at the release. At exactly its end nothing is told; one millisecond
        // later the controls still unanswered are told.
        QCOMPARE(controlNames(session.takeNotKept(60000 + ComPortSession::kAnswerTimeoutMs)), QString());
        QCOMPARE(controlNames(session.takeNotKept(60001 + ComPortSession::kAnswerTimeoutMs)),
                 QStringLiteral("FlowControl ModemLines"));
    }

    void serverWithoutTheOption() {
        ComPortSession session;
        session.start();
        session.requestSettings(kSession9600_7N2, 0);
        serverSays(session, hexBytes("ff fe 2c"));
        QCOMPARE(session.control(), Control::Refused);
        QCOMPARE(session.settings(), Settings::Refused);
        // After a refusal these settings are rejected (false), while the usual ones are accepted
        // but leave the settings Refused.
        QVERIFY(!session.requestSettings(LineSettings{0, 8, 0, 0}, 0));
        QVERIFY(session.requestSettings(kSession9600_7N2, 0));
        QCOMPARE(session.settings(), Settings::Refused);
    }

    // Answers outstanding longer than the time allowed mean the server has gone; data that
    // keeps coming shows it is there and starts the wait anew.
    void answersOverdue() {
        ComPortSession session;
        session.start();
        serverSays(session, hexBytes(kSer2netGreeting));
        session.requestSettings(kSession9600_7N2, 1000);
        // The limit is inclusive: at exactly kAnswerTimeoutMs nothing is overdue yet; one
        // millisecond later it is.
        QVERIFY(!session.answerOverdue(1000 + ComPortSession::kAnswerTimeoutMs));
        QVERIFY(session.answerOverdue(1001 + ComPortSession::kAnswerTimeoutMs));
        // Incoming data restarts the wait from its time, moving the deadline to 5000 plus the
        // timeout.
        session.restartAnswerWait(5000);
        QVERIFY(!session.answerOverdue(5000 + ComPortSession::kAnswerTimeoutMs));
        QVERIFY(session.answerOverdue(5001 + ComPortSession::kAnswerTimeoutMs));
        serverSays(session, answersEchoing(kSession9600_7N2));
        // Once the answers arrive nothing is outstanding, however late it is.
        QVERIFY(!session.answerOverdue(100000));
    }

    void lineAndModemStateAndFlowControl() {
        ComPortSession session;
        session.start();
        // No state is known before the server tells one.
        QCOMPARE(session.modemState(), std::nullopt);
        serverSays(session, hexBytes(kSer2netGreeting) + answerTo(rfc2217::kNotifyModemState, "\xb0") +
                                answerTo(rfc2217::kNotifyLineState, "\x60"));
        // Keeps the raw byte from each notification, modem and line state separately.
        QCOMPARE(session.modemState(), std::optional<std::uint8_t>(0xb0));
        QCOMPARE(session.lineState(), std::optional<std::uint8_t>(0x60));
        QVERIFY(!session.sendingSuspended());
    }

    // The server asks the client to hold its sending, and later to go on; the requests
    // carry no value. Meanwhile the answers to what the client asked cannot come: they are
    // not overdue, and their wait starts anew when the server lets the client go on.
    void serverHoldsTheClient() {
        ComPortSession session;
        session.start();
        serverSays(session, hexBytes(kSer2netGreeting));
        session.requestSettings(kSession9600_7N2, 1000);
        serverSays(session, answerTo(rfc2217::kFlowControlSuspend, ""), 2000);
        // The suspend carries no value and sets the held flag.
        QVERIFY(session.sendingSuspended());
        // While held, answers cannot be overdue, however long the hold lasts.
        QVERIFY(!session.answerOverdue(60000));
        serverSays(session, answerTo(rfc2217::kFlowControlResume, ""), 60000);
        QVERIFY(!session.sendingSuspended());
        // The wait restarts at the release, with the same inclusive limit.
        QVERIFY(!session.answerOverdue(60000 + ComPortSession::kAnswerTimeoutMs));
        QVERIFY(session.answerOverdue(60001 + ComPortSession::kAnswerTimeoutMs));
        // A go-on that nothing was held for changes nothing.
        serverSays(session, answerTo(rfc2217::kFlowControlResume, ""), 70000);
        // A second release does not restart the wait, so the answers are already overdue at 70000.
        QVERIFY(session.answerOverdue(70000));
    }

    void purgeOnlyOnceAgreed() {
        ComPortSession session;
        session.start();
        taken(session);
        // Before the agreement, a purge puts nothing into the output.
        session.requestPurge();
        QCOMPARE(asHex(taken(session)), QByteArray());
        serverSays(session, hexBytes(kSer2netGreeting));
        taken(session);
        session.requestPurge();
        // After the agreement the purge goes out as one subnegotiation.
        QCOMPARE(asHex(taken(session)), asHex(hexBytes("ff fa 2c 0c 03 ff f0")));
    }
};

SARVIK_TEST_MAIN(ComPortSessionTest)
#include "com_port_session_test.moc"
