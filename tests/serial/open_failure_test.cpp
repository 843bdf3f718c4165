#include "serial/open_failure.h"

#include <QTest>
#include <cerrno>

#include "support/test_main.h"

using platform::OpenError;
using platform::PortHolder;

Q_DECLARE_METATYPE(platform::OpenError)

// The second line of the "does not open" message, from what the port layer found out.
class OpenFailureTest : public QObject {
    Q_OBJECT
private slots:
    void reasons_data() {
        QTest::addColumn<OpenError>("error");
        QTest::addColumn<QString>("reason");
        const std::string dev = "/dev/ttyUSB0";
        QTest::newRow("nothing known") << OpenError{.device = dev} << QString();
        QTest::newRow("held by a program")
            << OpenError{.device = dev,
                         .systemError = EBUSY,
                         .systemText = "Device or resource busy",
                         .holders = {{4242, "cat"}}}
            << QStringLiteral("/dev/ttyUSB0 занят: его держит другая программа — cat (PID 4242).");
        QTest::newRow("held by several programs")
            << OpenError{.device = dev,
                         .systemError = EBUSY,
                         .systemText = "Device or resource busy",
                         .holders = {{4242, "cat"}, {77, ""}}}
            << QStringLiteral("/dev/ttyUSB0 занят: его держат другие программы — cat (PID 4242), PID 77.");
        QTest::newRow("a lock file")
            << OpenError{.device = dev,
                         .systemError = EBUSY,
                         .systemText = "Device or resource busy",
                         .holders = {{900, "minicom"}},
                         .lockFile = "/run/lock/LCK..ttyUSB0"}
            << QStringLiteral(
                   "/dev/ttyUSB0 занят: его файл блокировки /run/lock/LCK..ttyUSB0 принадлежит "
                   "программе minicom (PID 900).");
        QTest::newRow("busy, holder unknown")
            << OpenError{.device = dev, .systemError = EBUSY, .systemText = "Device or resource busy"}
            << QStringLiteral("/dev/ttyUSB0 занят другой программой (Device or resource busy).");
        QTest::newRow("missing") << OpenError{.device = "/dev/ttyS3",
                                              .systemError = ENOENT,
                                              .systemText = "No such file or directory"}
                                 << QStringLiteral("/dev/ttyS3: No such file or directory.");
        QTest::newRow("permission, the device's group")
            << OpenError{.device = dev,
                         .systemError = EACCES,
                         .systemText = "Permission denied",
                         .deviceGroup = "uucp"}
            << QStringLiteral(
                   "/dev/ttyUSB0: Permission denied.\n"
                   "Порт открывают члены группы uucp, которой принадлежит устройство: добавьте себя "
                   "в неё (sudo usermod -aG uucp $USER) и войдите в систему заново — членство в группе "
                   "действует только после нового входа.");
        QTest::newRow("permission, root's device")
            << OpenError{.device = dev,
                         .systemError = EACCES,
                         .systemText = "Permission denied",
                         .deviceGroup = "root"}
            << QStringLiteral(
                   "/dev/ttyUSB0: Permission denied.\n"
                   "Последовательные порты обычно открывают члены группы dialout: добавьте себя в неё "
                   "(sudo usermod -aG dialout $USER) и войдите в систему заново — членство в группе "
                   "действует только после нового входа.");
        QTest::newRow("permission, group unknown")
            << OpenError{.device = dev, .systemError = EACCES, .systemText = "Permission denied"}
            << QStringLiteral(
                   "/dev/ttyUSB0: Permission denied.\n"
                   "Последовательные порты обычно открывают члены группы dialout: добавьте себя в неё "
                   "(sudo usermod -aG dialout $USER) и войдите в систему заново — членство в группе "
                   "действует только после нового входа.");
    }
    void reasons() {
        QFETCH(OpenError, error);
        QFETCH(QString, reason);
        QCOMPARE(QString::fromStdString(serial::openFailureReason(error)), reason);
    }

    // Told after a port opened with something else than a lock file under a lock's name.
    void foreignLocksNotice() {
        QCOMPARE(QString::fromStdString(serial::foreignLocksNotice({})), QString());
        QCOMPARE(QString::fromStdString(serial::foreignLocksNotice(
                     {{"/run/lock/LCK..ttyUSB0", "символическая ссылка"},
                      {"/run/lock/LCK..188,0", "не обычный файл (устройство, канал или папка)"}})),
                 QStringLiteral("Порт открыт, но /run/lock/LCK..ttyUSB0 — не файл блокировки (символическая "
                                "ссылка): он не учтён и не удалён. Другие программы могут не увидеть, что порт "
                                "занят.\nПорт открыт, но /run/lock/LCK..188,0 — не файл блокировки (не обычный "
                                "файл (устройство, канал или папка)): он не учтён и не удалён. Другие программы "
                                "могут не увидеть, что порт занят."));
    }
};

SARVIK_TEST_MAIN(OpenFailureTest)
#include "open_failure_test.moc"
