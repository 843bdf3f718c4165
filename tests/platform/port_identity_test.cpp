/*
 * Checks platform::movedPortName, which takes the name a port was lost under, the identity it had
 * and a table of identity-to-name links, and is expected to return a new name only when the links
 * with exactly that identity lead to one distinct name other than the lost one. Each row gives the
 * links as "identity>name" strings. The test splits them into IdentityLink entries and compares
 * the result, or its absence, with the expected name.
 */
#include "platform/port_identity.h"

#include <QTest>

#include "support/test_main.h"

using platform::IdentityLink;

// Which port a lost one has come back as: the one other port its identity leads to.
class PortIdentityTest : public QObject {
    Q_OBJECT

private slots:
    void movedPortName_data() {
        QTest::addColumn<QString>("lost");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QStringList>("links");  // "identity>name"
        QTest::addColumn<QString>("expected");   // empty: none
        using L = QStringList;
        const QString a = "by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0";
        const QString b = "by-id/usb-FTDI_FT232R_USB_UART_B2-if00-port0";
        const QString socket = "by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";

        QTest::newRow("new name") << "ttyUSB0" << a << L{a + ">ttyUSB1"} << "ttyUSB1";
        // The lost name coming back under the same identity is not a move, so no name is returned.
        QTest::newRow("same name back") << "ttyUSB0" << a << L{a + ">ttyUSB0"} << "";
        QTest::newRow("a stale link beside the new one")
            << "ttyUSB0" << a << L{a + ">ttyUSB0", a + ">ttyUSB1"} << "ttyUSB1";
        QTest::newRow("two adapters back in another order")
            << "ttyUSB0" << a << L{b + ">ttyUSB2", a + ">ttyUSB3"} << "ttyUSB3";
        QTest::newRow("by the socket")
            << "ttyUSB0" << socket << L{a + ">ttyUSB2", socket + ">ttyUSB1"} << "ttyUSB1";
        // Two distinct names for the same identity are ambiguous, so neither is chosen.
        QTest::newRow("two candidates") << "ttyUSB0" << a << L{a + ">ttyUSB1", a + ">ttyUSB2"} << "";
        QTest::newRow("one candidate told twice")
            << "ttyUSB0" << a << L{a + ">ttyUSB1", a + ">ttyUSB1"} << "ttyUSB1";
        QTest::newRow("only other adapters")
            << "ttyUSB0" << a << L{b + ">ttyUSB1", socket + ">ttyUSB2"} << "";
        QTest::newRow("no identity") << "ttyV0"
                                     << "" << L{">ttyV1", b + ">ttyUSB1"} << "";
        QTest::newRow("no links") << "ttyUSB0" << a << L{} << "";
        // Identities must match in full: a link identity that only starts with the lost one's does
        // not count.
        QTest::newRow("identity is the whole name") << "ttyUSB0" << a << L{a + "-port1>ttyUSB1"} << "";
    }
    void movedPortName() {
        QFETCH(QString, lost);
        QFETCH(QString, identity);
        QFETCH(QStringList, links);
        QFETCH(QString, expected);
        std::vector<IdentityLink> table;
        for (const QString& link : links) {
            // Splits each row at its first '>'. The identities used here contain ':' and '-' but
            // no '>'.
            const qsizetype at = link.indexOf(QLatin1Char('>'));
            table.push_back({link.left(at).toStdString(), link.mid(at + 1).toStdString()});
        }
        const std::optional<std::string> moved =
            platform::movedPortName(lost.toStdString(), identity.toStdString(), table);
        // value_or("") alone cannot tell an empty name from no result, so the next check also ties
        // having a value to the row expecting one.
        QCOMPARE(QString::fromStdString(moved.value_or("")), expected);
        QCOMPARE(moved.has_value(), !expected.isEmpty());
    }
};

SARVIK_TEST_MAIN(PortIdentityTest)
#include "port_identity_test.moc"
