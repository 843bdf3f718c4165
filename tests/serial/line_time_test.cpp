#include "serial/line_time.h"

#include <QTest>

#include "support/test_main.h"

// How long a write may take before the terminal gives up on the device.
class LineTimeTest : public QObject {
    Q_OBJECT

private slots:
    void writeAllowance_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<uint>("baud");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<qint64>("allowanceMs");
        // line time: bytes x (1 start + data + stop bits) / baud; then a tenth more and 2 s.
        QTest::newRow("nothing") << 0ull << 9600u << 8 << 0 << qint64(2000);
        QTest::newRow("longest command, 1200 8N1") << 32768ull << 1200u << 8 << 0 << qint64(273066 + 27306 + 2000);
        QTest::newRow("1200 8N2 takes a bit more a byte") << 32768ull << 1200u << 8 << 2 << qint64(300373 + 30037 + 2000);
        QTest::newRow("one and a half counts as two") << 1200ull << 1200u << 5 << 1 << qint64(8000 + 800 + 2000);
        QTest::newRow("115200 7N1") << 115200ull << 115200u << 7 << 0 << qint64(9000 + 900 + 2000);
        // 1 MB at the added and typed speeds: 10 bits a byte.
        QTest::newRow("921600 8N1") << 1048576ull << 921600u << 8 << 0 << qint64(11377 + 1137 + 2000);
        QTest::newRow("typed 250000 8N1") << 1048576ull << 250000u << 8 << 0 << qint64(41943 + 4194 + 2000);
        QTest::newRow("3000000 8N1") << 1048576ull << 3000000u << 8 << 0 << qint64(3495 + 349 + 2000);
        QTest::newRow("line not configured") << 5000ull << 0u << 0 << 0 << qint64(2000);
    }
    void writeAllowance() {
        QFETCH(qulonglong, bytes);
        QFETCH(uint, baud);
        QFETCH(int, dataBits);
        QFETCH(int, stopBits);
        QFETCH(qint64, allowanceMs);
        const platform::LineSettings line{baud, std::uint8_t(dataBits), 0, std::uint8_t(stopBits)};
        QCOMPARE(serial::writeAllowanceMs(bytes, line), allowanceMs);
    }
};

SARVIK_TEST_MAIN(LineTimeTest)
#include "line_time_test.moc"
