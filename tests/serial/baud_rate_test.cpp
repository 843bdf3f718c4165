/*
 * Checks, row by row through Qt Test data tables, how serial::readBaudRate turns typed text into a
 * BaudRateChoice of rate and fault, how baudRateItem places a rate in the kBaudRateItems list, and
 * the Russian messages that unusableRateReason and rateRefusedReason build. Each _data slot fills
 * named columns that the slot of the same name reads back with QFETCH, so a column's name and type
 * must match on both sides. The message test feeds the same UTF-8 bytes to both the reading and
 * the wording, because the message quotes what was typed.
 */
#include "serial/baud_rate.h"

#include <QTest>

#include "serial/line_choices.h"
#include "serial/open_failure.h"
#include "support/test_main.h"

using serial::BaudRateFault;

// Qt Test columns and QFETCH hold values as QVariant, so the fault enum must be registered as a
// metatype before it can be a column type.
Q_DECLARE_METATYPE(serial::BaudRateFault)

// What BaudRate holds, read as the speed to open the line with, and what the user is told
// when it is none.
class BaudRateTest : public QObject {
    Q_OBJECT

private slots:
    void rateRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("rate");
        QTest::addColumn<BaudRateFault>("fault");
        const auto none = BaudRateFault::None;
        QTest::newRow("first designed item") << "1200" << 1200u << none;
        QTest::newRow("last designed item") << "115200" << 115200u << none;
        QTest::newRow("first added item") << "230400" << 230400u << none;
        QTest::newRow("921600") << "921600" << 921600u << none;
        QTest::newRow("last added item") << "3000000" << 3000000u << none;
        QTest::newRow("typed 250000") << "250000" << 250000u << none;
        QTest::newRow("typed 74880") << "74880" << 74880u << none;
        QTest::newRow("typed 1") << "1" << 1u << none;
        // Blanks around the number are dropped before it is read, but a blank inside it still
        // gives NotNumber (see "thousands").
        QTest::newRow("blanks around") << " \t921600 " << 921600u << none;
        QTest::newRow("leading zeros") << "0115200" << 115200u << none;
        // The upper bound is the largest 32-bit unsigned value, so 4294967295 is accepted and
        // 4294967296 gives TooLarge rather than wrapping round.
        QTest::newRow("largest the field takes") << "4294967295" << 4294967295u << none;
        // Every row with a fault also expects rate 0, so a caller that ignores the fault still
        // gets no usable speed.
        QTest::newRow("nothing") << "" << 0u << BaudRateFault::Empty;
        QTest::newRow("blanks only") << "   " << 0u << BaudRateFault::Empty;
        QTest::newRow("0") << "0" << 0u << BaudRateFault::Zero;
        QTest::newRow("000") << "000" << 0u << BaudRateFault::Zero;
        QTest::newRow("one past the field") << "4294967296" << 0u << BaudRateFault::TooLarge;
        QTest::newRow("far past the field") << "99999999999999999999999" << 0u << BaudRateFault::TooLarge;
        QTest::newRow("word") << "fast" << 0u << BaudRateFault::NotNumber;
        QTest::newRow("number and unit") << "9600bps" << 0u << BaudRateFault::NotNumber;
        QTest::newRow("thousands") << "921 600" << 0u << BaudRateFault::NotNumber;
        // Only bare decimal digits are accepted: a sign, a decimal point, an exponent or a 0x
        // prefix each give NotNumber, even where the text would denote a valid speed.
        QTest::newRow("negative") << "-9600" << 0u << BaudRateFault::NotNumber;
        QTest::newRow("plus sign") << "+9600" << 0u << BaudRateFault::NotNumber;
        QTest::newRow("fraction") << "134.5" << 0u << BaudRateFault::NotNumber;
        QTest::newRow("exponent") << "1e6" << 0u << BaudRateFault::NotNumber;
        QTest::newRow("hexadecimal") << "0x1C200" << 0u << BaudRateFault::NotNumber;
        QTest::newRow("Cyrillic") << "скорость" << 0u << BaudRateFault::NotNumber;
    }
    void rateRule() {
        QFETCH(QString, text);
        QFETCH(uint, rate);
        QFETCH(BaudRateFault, fault);
        const serial::BaudRateChoice choice = serial::readBaudRate(text.toStdString());
        QCOMPARE(choice.fault, fault);
        // The rate is converted to uint so that both sides of QCOMPARE have the same type.
        QCOMPARE(uint(choice.rate), rate);
    }

    // Every item of the list is a speed, at its own place: the designed eight first.
    void itemsOfTheList_data() {
        QTest::addColumn<uint>("rate");
        QTest::addColumn<int>("item");
        QTest::newRow("1200") << 1200u << 0;
        // Indices 0 to 7 are the first eight items, ending at 115200, and 230400 through 3000000
        // follow at 8 to 14.
        QTest::newRow("115200") << 115200u << 7;
        QTest::newRow("230400") << 230400u << 8;
        QTest::newRow("460800") << 460800u << 9;
        QTest::newRow("921600") << 921600u << 10;
        QTest::newRow("1000000") << 1000000u << 11;
        QTest::newRow("1500000") << 1500000u << 12;
        QTest::newRow("2000000") << 2000000u << 13;
        QTest::newRow("3000000") << 3000000u << 14;
        // A rate that is valid but is not in the list maps to -1, whether it was typed or is a
        // standard speed such as 1800.
        QTest::newRow("typed 250000") << 250000u << -1;
        QTest::newRow("1800, a speed of the system but no item") << 1800u << -1;
    }
    void itemsOfTheList() {
        QFETCH(uint, rate);
        QFETCH(int, item);
        QCOMPARE(serial::baudRateItem(rate), item);
        // Because the size is fixed at 15, any item added or removed has to be matched by a change
        // to the rows above.
        QCOMPARE(int(serial::kBaudRateItems.size()), 15);
        for (std::size_t i = 0; i < serial::kBaudRateItems.size(); ++i) {
            const std::string_view text = serial::kBaudRateItems[i];
            // Each item's own text, read back as a rate, must land on its own index, so the list
            // can't hold duplicates or entries that fail to parse.
            QCOMPARE(serial::baudRateItem(serial::readBaudRate(text).rate), int(i));
        }
    }

    // The message names what the list holds, as typed, and says what would do.
    void unusableRateIsNamed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString choose = QStringLiteral(
            " Выберите скорость в списке BaudRate или впишите число бит в секунду, например 921600.");
        QTest::newRow("nothing") << "" << QStringLiteral("Скорость не задана.") + choose;
        // The quoted word is trimmed of its surrounding blanks, just as when it is read.
        QTest::newRow("word") << " fast " << QStringLiteral("Скорость «fast» — не число.") + choose;
        // Long input is shortened in the message and ends with an ellipsis, so "скорость передачи
        // данных порта" appears as "скорость передачи данных…".
        QTest::newRow("long paste") << QStringLiteral("скорость передачи данных порта")
                                    << QStringLiteral("Скорость «скорость передачи данных…» — не число.") +
                                           choose;
        QTest::newRow("0") << "0" << QStringLiteral("Скорость 0 бит/с невозможна.") + choose;
        QTest::newRow("too large")
            << "5000000000"
            << QStringLiteral(
                   "Скорость 5000000000 бит/с слишком велика: порт принимает не больше 4294967295.") +
                   choose;
        // A usable speed gives an empty reason, which the comparison sees as a null QString.
        QTest::newRow("a usable speed") << "921600" << QString();
    }
    void unusableRateIsNamed() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const std::string bytes = text.toStdString();
        QCOMPARE(QString::fromStdString(serial::unusableRateReason(serial::readBaudRate(bytes), bytes)),
                 message);
    }

    void refusedRateIsNamed_data() {
        QTest::addColumn<uint>("asked");
        QTest::addColumn<uint>("kept");
        QTest::addColumn<QString>("message");
        QTest::newRow("another speed kept")
            << 3000000u << 9600u
            << QStringLiteral(
                   "Драйвер порта /dev/ttyUSB0 не принимает скорость 3000000 бит/с (оставил 9600 бит/с). "
                   "Выберите другую скорость.");
        // A kept speed of 0 drops the parenthesis that names the speed the driver left in place.
        QTest::newRow("nothing told") << 250000u << 0u
                                      << QStringLiteral(
                                             "Драйвер порта /dev/ttyUSB0 не принимает скорость 250000 бит/с. "
                                             "Выберите другую скорость.");
    }
    void refusedRateIsNamed() {
        QFETCH(uint, asked);
        QFETCH(uint, kept);
        QFETCH(QString, message);
        QCOMPARE(QString::fromStdString(serial::rateRefusedReason("/dev/ttyUSB0", {asked, kept})), message);
    }
};

// The moc output is included after the main macro because the Q_OBJECT class is declared in this
// .cpp file rather than in a header.
SARVIK_TEST_MAIN(BaudRateTest)
#include "baud_rate_test.moc"
