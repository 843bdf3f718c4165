#include "platform/remote_port_name.h"

#include <QTest>

#include "support/test_main.h"

using platform::parseRemotePortName;
using platform::RemotePortName;

class RemotePortNameTest : public QObject {
    Q_OBJECT

private slots:
    // The expected host is written without the brackets that enclose an IPv6 address, and a zone
    // after % stays part of the host.
    void remoteNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("IPv4") << "rfc2217://192.168.1.20:2000"
                              << "192.168.1.20" << 2000;
        QTest::newRow("IPv4 loopback, lowest port") << "rfc2217://127.0.0.1:1"
                                                    << "127.0.0.1" << 1;
        QTest::newRow("highest port") << "rfc2217://10.0.0.1:65535"
                                      << "10.0.0.1" << 65535;
        QTest::newRow("IPv6 in brackets") << "rfc2217://[::1]:4001"
                                          << "::1" << 4001;
        QTest::newRow("full IPv6") << "rfc2217://[2001:db8::ff00:42:8329]:7000"
                                   << "2001:db8::ff00:42:8329" << 7000;
        QTest::newRow("IPv6 with an interface") << "rfc2217://[fe80::1%eth0]:3000"
                                                << "fe80::1%eth0" << 3000;
        QTest::newRow("IPv4 inside IPv6") << "rfc2217://[::ffff:10.1.2.3]:23"
                                          << "::ffff:10.1.2.3" << 23;
        QTest::newRow("host name") << "rfc2217://lab-rack3:3001"
                                   << "lab-rack3" << 3001;
        QTest::newRow("dotted host name") << "rfc2217://ser2net.lab.example.com:2217"
                                          << "ser2net.lab.example.com" << 2217;
        QTest::newRow("name with digits") << "rfc2217://rack1.b2:4000"
                                          << "rack1.b2" << 4000;
        // The scheme is matched regardless of case, while the host keeps its capitals: "Lab-Rack"
        // comes back unchanged.
        QTest::newRow("scheme in capitals") << "RFC2217://Lab-Rack:4000"
                                            << "Lab-Rack" << 4000;
    }
    // Every row must parse, and the whole struct is compared at once, so both the host text and
    // the port must match. The port column narrows safely to 16 bits because the table stays
    // within 1 to 65535.
    void remoteNames() {
        QFETCH(QString, name);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto parsed = parseRemotePortName(name.toStdString());
        QVERIFY(parsed.has_value());
        QCOMPARE(*parsed, (RemotePortName{host.toStdString(), static_cast<std::uint16_t>(port)}));
    }

    // Anything else is not a remote name, local device names included: they are opened as
    // devices.
    void otherNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("a device") << "/dev/ttyUSB0";
        QTest::newRow("a COM name") << "COM3";
        QTest::newRow("empty") << "";
        QTest::newRow("the scheme alone") << "rfc2217://";
        QTest::newRow("another scheme") << "telnet://host:23";
        QTest::newRow("no port") << "rfc2217://host";
        QTest::newRow("empty port") << "rfc2217://host:";
        // Ports are taken only from 1 to 65535. 4294967297 is 2^32 + 1, so a port read into 32
        // bits without a range check would come out as 1; it must still be refused.
        QTest::newRow("port 0") << "rfc2217://host:0";
        QTest::newRow("port too large") << "rfc2217://host:65536";
        QTest::newRow("port far too large") << "rfc2217://host:4294967297";
        // Only plain decimal digits count as a port: a sign, a leading zero, letters or a blank
        // each make the name not remote.
        QTest::newRow("port with a sign") << "rfc2217://host:+80";
        QTest::newRow("port with a leading zero") << "rfc2217://host:080";
        QTest::newRow("port with letters") << "rfc2217://host:80a";
        QTest::newRow("port with a blank") << "rfc2217://host: 80";
        QTest::newRow("no host") << "rfc2217://:4000";
        QTest::newRow("a path after the port") << "rfc2217://host:4000/";
        QTest::newRow("user information") << "rfc2217://user@host:4000";
        // IPv6 must be in brackets, and brackets may hold only IPv6, so an IPv4 address inside
        // them is refused.
        QTest::newRow("IPv6 without brackets") << "rfc2217://::1:4000";
        QTest::newRow("IPv6 in brackets, malformed") << "rfc2217://[::g]:4000";
        QTest::newRow("IPv4 in brackets") << "rfc2217://[10.0.0.1]:4000";
        QTest::newRow("unclosed bracket") << "rfc2217://[::1:4000";
        QTest::newRow("empty zone") << "rfc2217://[fe80::1%]:4000";
        // IPv4 needs four dotted parts, each at most 255. Shortened or single-number forms are not
        // read as addresses, and they are not taken as host names either.
        QTest::newRow("IPv4 out of range") << "rfc2217://256.1.1.1:4000";
        QTest::newRow("shortened IPv4") << "rfc2217://10.1:4000";
        QTest::newRow("bare number") << "rfc2217://167772161:4000";
        // Host labels may hold only letters, digits and inner hyphens, at most 63 characters each.
        // Empty labels and a trailing dot are refused.
        QTest::newRow("label starting with a hyphen") << "rfc2217://-lab:4000";
        QTest::newRow("label ending with a hyphen") << "rfc2217://lab-.x:4000";
        QTest::newRow("empty label") << "rfc2217://lab..x:4000";
        QTest::newRow("trailing dot") << "rfc2217://lab.:4000";
        QTest::newRow("underscore") << "rfc2217://lab_rack:4000";
        QTest::newRow("blank in the host") << "rfc2217://lab rack:4000";
        QTest::newRow("label of 64 characters") << "rfc2217://" + QString(64, 'a') + ":4000";
        // Surrounding blanks are not trimmed, so either one makes the name a device name.
        QTest::newRow("leading blank") << " rfc2217://host:4000";
        QTest::newRow("trailing blank") << "rfc2217://host:4000 ";
    }
    // Each row must give nullopt; such a name is then opened as a local device.
    void otherNames() {
        QFETCH(QString, name);
        QCOMPARE(parseRemotePortName(name.toStdString()), std::nullopt);
    }

    // A 63-character label is the longest accepted, while the 64-character label in otherNames is
    // refused.
    void labelsAtTheirLongest() {
        const std::string label(63, 'a');
        QVERIFY(parseRemotePortName("rfc2217://" + label + ".b:1"));
        // 253 characters in all is the longest a host name may be.
        std::string longest;
        while (longest.size() + 64 <= 253) longest += label + ".";
        // Fills the last label with 61 characters to reach exactly 253.
        longest += std::string(253 - longest.size(), 'c');
        QCOMPARE(longest.size(), std::size_t{253});
        QVERIFY(parseRemotePortName("rfc2217://" + longest + ":1"));
        // One more character makes 254 in all, yet the last label, now 62 characters, is still
        // within its own limit, so only the total length can cause the refusal.
        QVERIFY(!parseRemotePortName("rfc2217://" + longest + "c:1"));
    }
};

SARVIK_TEST_MAIN(RemotePortNameTest)
#include "remote_port_name_test.moc"
