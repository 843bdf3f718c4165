/*
 * Checks the text that serial::openFailureReason(), serial::foreignLocksNotice() and
 * serial::remoteFailureReason() build for the user from a platform::OpenError. Rows set only the
 * OpenError fields a case needs through designated initializers and compare whole strings, so any
 * change in wording, punctuation or order fails a row. Local cases cover busy ports with and
 * without known holders or lock files, missing devices, and refused permissions. For permissions,
 * the advice depends on the device's owner, group and mode bits. Network cases cover each
 * platform::RemoteFailure value the rows name, from an unresolved host to a lost connection.
 */
#include "serial/open_failure.h"

#include <sys/stat.h>

#include <QTest>
#include <cerrno>

#include "support/test_main.h"

using platform::OpenError;
using platform::PortHolder;

// Registers OpenError as a metatype so it can serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(platform::OpenError)

// The second line of the "does not open" message, from what the port layer found out.
class OpenFailureTest : public QObject {
    Q_OBJECT
private slots:
    void reasons_data() {
        QTest::addColumn<OpenError>("error");
        QTest::addColumn<QString>("reason");
        const std::string dev = "/dev/ttyUSB0";
        // With only the device filled in, no reason text is produced at all.
        QTest::newRow("nothing known") << OpenError{.device = dev} << QString();
        // One holder takes the singular wording; the next row's two holders take the plural,
        // joined by ", ". A holder with an empty name is shown by its PID alone.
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
        // When a lock file is known, the message names the lock file and the program owning it,
        // instead of saying the device itself is held.
        QTest::newRow("a lock file")
            << OpenError{.device = dev,
                         .systemError = EBUSY,
                         .systemText = "Device or resource busy",
                         .holders = {{900, "minicom"}},
                         .lockFile = "/run/lock/LCK..ttyUSB0"}
            << QStringLiteral(
                   "/dev/ttyUSB0 занят: его файл блокировки /run/lock/LCK..ttyUSB0 принадлежит "
                   "программе minicom (PID 900).");
        // EBUSY with no known holder quotes the system text in parentheses.
        QTest::newRow("busy, holder unknown")
            << OpenError{.device = dev, .systemError = EBUSY, .systemText = "Device or resource busy"}
            << QStringLiteral("/dev/ttyUSB0 занят другой программой (Device or resource busy).");
        // Any other error reads as device, colon, system text and a full stop.
        QTest::newRow("missing") << OpenError{.device = "/dev/ttyS3",
                                              .systemError = ENOENT,
                                              .systemText = "No such file or directory"}
                                 << QStringLiteral("/dev/ttyS3: No such file or directory.");
    }
    void reasons() {
        QFETCH(OpenError, error);
        QFETCH(QString, reason);
        QCOMPARE(QString::fromStdString(serial::openFailureReason(error)), reason);
    }

    // Told after a port opened with something else than a lock file under a lock's name.
    void foreignLocksNotice() {
        // An empty list gives an empty string. Each entry makes one sentence with its second
        // element in parentheses, and sentences are joined by newlines with none at the end.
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

    // A refused permission: the advice follows the device's owner, group and mode, as the
    // system gave them. Only a group that the mode lets in can be joined; otherwise the
    // advice is the command that opens the device to the serial ports' group.
    void permissionAdvice_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addColumn<uint>("mode");  // st_mode; 0 where the system did not tell
        QTest::addColumn<QString>("advice");
        const QString dev = QStringLiteral("/dev/ttyUSB0");
        const QString join = QStringLiteral(
            "Порт открывают члены группы %1, которой принадлежит устройство: добавьте себя в неё "
            "(sudo usermod -aG %1 $USER) и войдите в систему заново — членство в группе действует только "
            "после нового входа.");
        const QString usualGroup = QStringLiteral(
            "Последовательные порты обычно открывают члены группы dialout: добавьте себя в неё "
            "(sudo usermod -aG dialout $USER) и войдите в систему заново — членство в группе действует "
            "только после нового входа.");
        const QString ownerOnly = QStringLiteral(
            "Устройство (%1) может открыть только его владелец, %2. Чтобы его открывали члены группы %3, "
            "выполните:\n%4");
        const QString nobody = QStringLiteral(
            "Устройство (%1) не может открыть никто, кроме root. Чтобы его открывали члены группы %2, "
            "выполните:\n%3");
        // S_IFCHR marks a character device, so the ls-style mode string starts with 'c'. Rows OR
        // their permission bits into it.
        const uint chr = S_IFCHR;

        // With group read and write set (0660), the advice is to join the device's own group,
        // whatever that group is called.
        QTest::newRow("dialout's device") << dev << "root"
                                          << "dialout" << (chr | 0660) << join.arg("dialout");
        QTest::newRow("another group's device") << dev << "root"
                                                << "uucp" << (chr | 0660) << join.arg("uucp");
        // Bits for others (0664) do not matter once the group has both read and write.
        QTest::newRow("group may read and write, others too little")
            << dev << "root"
            << "dialout" << (chr | 0664) << join.arg("dialout");
        // With neither group nor mode known, the advice falls back to the dialout group.
        QTest::newRow("nothing known") << dev << ""
                                       << "" << 0u << usualGroup;
        // A known group with mode 0 still gives the join advice for that group.
        QTest::newRow("group known, mode not") << dev << ""
                                               << "uucp" << 0u << join.arg("uucp");
        // For a root-group device whose group lacks rw, joining is not advised. The command
        // instead moves the group to dialout and adds g+rw.
        QTest::newRow("root's emulator pseudo-terminal")
            << "/dev/ttyV0"
            << "root"
            << "root" << (chr | 0600)
            << ownerOnly.arg("crw------- root root", "root", "dialout",
                             "sudo chgrp dialout /dev/ttyV0 && sudo chmod g+rw /dev/ttyV0");
        // The root group already has rw here, so only chgrp is needed.
        QTest::newRow("root's group may read and write")
            << dev << "root"
            << "root" << (chr | 0660)
            << ownerOnly.arg("crw-rw---- root root", "root", "dialout", "sudo chgrp dialout /dev/ttyUSB0");
        // 0620 gives the group write but not read. Both commands appear: chgrp to dialout and
        // chmod g+rw.
        QTest::newRow("another user's terminal, its group may only write")
            << "/dev/pts/3"
            << "alice"
            << "tty" << (chr | 0620)
            << ownerOnly.arg("crw--w---- alice tty", "alice", "dialout",
                             "sudo chgrp dialout /dev/pts/3 && sudo chmod g+rw /dev/pts/3");
        // The group is already dialout, so only chmod g+rw is suggested.
        QTest::newRow("dialout's device shut to its group")
            << dev << "root"
            << "dialout" << (chr | 0600)
            << ownerOnly.arg("crw------- root dialout", "root", "dialout", "sudo chmod g+rw /dev/ttyUSB0");
        // The device's own uucp group stays the target, so the command is only chmod.
        QTest::newRow("group may only read")
            << dev << "root"
            << "uucp" << (chr | 0640)
            << ownerOnly.arg("crw-r----- root uucp", "root", "uucp", "sudo chmod g+rw /dev/ttyUSB0");
        // Numeric owner and group are printed as given, and the group 5678 is kept as the target.
        QTest::newRow("owner and group without a name")
            << dev << "1234"
            << "5678" << (chr | 0600)
            << ownerOnly.arg("crw------- 1234 5678", "1234", "5678", "sudo chmod g+rw /dev/ttyUSB0");
        // Without a mode there is no ls string, so the wording is generic and both commands are
        // given.
        QTest::newRow("root's group, mode not known")
            << dev << ""
            << "root" << 0u
            << QStringLiteral(
                   "Устройство может открыть только его владелец. Чтобы его открывали члены группы dialout, "
                   "выполните:\nsudo chgrp dialout /dev/ttyUSB0 && sudo chmod g+rw /dev/ttyUSB0");
        // Mode 0000 gives the wording that only root can open it. The group is already dialout, so
        // only chmod follows.
        QTest::newRow("shut to everyone")
            << dev << "bob"
            << "dialout" << (chr | 0000)
            << nobody.arg("c--------- bob dialout", "dialout", "sudo chmod g+rw /dev/ttyUSB0");
        // Setuid and setgid without execute show as 'S', and sticky with others' execute (0601)
        // shows as 't', giving crwS--S--t.
        QTest::newRow("special bits as ls shows them")
            << dev << "root"
            << "root" << (chr | 06000 | 01000 | 0601)
            << ownerOnly.arg("crwS--S--t root root", "root", "dialout",
                             "sudo chgrp dialout /dev/ttyUSB0 && sudo chmod g+rw /dev/ttyUSB0");
        // The path is wrapped in single quotes, and its apostrophe is written as '\'' so the shell
        // keeps the path as one word.
        QTest::newRow("a path the shell would split")
            << "/dev/my port's link"
            << "root"
            << "root" << (chr | 0600)
            << ownerOnly.arg("crw------- root root", "root", "dialout",
                             "sudo chgrp dialout '/dev/my port'\\''s link' && "
                             "sudo chmod g+rw '/dev/my port'\\''s link'");
        // When the mode bits allow access, the text blames something outside the mode bits and
        // gives no command.
        QTest::newRow("the mode lets everyone in") << dev << "root"
                                                   << "dialout" << (chr | 0666)
                                                   << QStringLiteral(
                                                          "Права устройства (crw-rw-rw- root dialout) "
                                                          "разрешают его открыть: доступ закрывает что-то "
                                                          "другое (список ACL или модуль безопасности).");
    }
    void permissionAdvice() {
        QFETCH(QString, device);
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(uint, mode);
        QFETCH(QString, advice);
        // Every row shares this EACCES error, so the expected text is the device, ": Permission
        // denied." and a newline, followed by the advice.
        const OpenError error{.device = device.toStdString(),
                              .systemError = EACCES,
                              .systemText = "Permission denied",
                              .deviceGroup = group.toStdString(),
                              .deviceOwner = owner.toStdString(),
                              .deviceMode = mode};
        QCOMPARE(QString::fromStdString(serial::openFailureReason(error)),
                 device + ": Permission denied.\n" + advice);
    }

    // A port on the network that does not open, or goes: told in its own words, naming the
    // host or the address.
    void remoteReasons_data() {
        using platform::RemoteFailure;
        QTest::addColumn<OpenError>("error");
        QTest::addColumn<QString>("reason");
        // Messages name the host alone for lookup and reachability failures, and host:port for
        // refusals and server-side failures.
        const std::string lab = "rfc2217://lab-rack3:3001";
        const auto error = [](const std::string& device, RemoteFailure failure, const std::string& text) {
            return OpenError{.device = device, .systemText = text, .remote = failure};
        };
        // RemoteFailure::None produces no text.
        QTest::newRow("not a remote failure") << error(lab, RemoteFailure::None, "") << QString();
        QTest::newRow("name not found")
            << error(lab, RemoteFailure::NotResolved, "Name or service not known")
            << QStringLiteral("Имя lab-rack3 не найдено (Name or service not known).");
        // A refused connection ignores the system text and explains the likely cause instead.
        QTest::newRow("refused") << error(lab, RemoteFailure::Refused, "Connection refused")
                                 << QStringLiteral("lab-rack3:3001 не принимает соединение: сервер портов там не "
                                                   "запущен или слушает другой порт.");
        QTest::newRow("unreachable") << error(lab, RemoteFailure::Unreachable, "No route to host")
                                     << QStringLiteral("lab-rack3 недоступен (No route to host).");
        // An IPv6 address keeps its brackets, and an empty system text adds no parentheses.
        QTest::newRow("no answer") << error("rfc2217://[fe80::1]:2000", RemoteFailure::NoAnswer, "")
                                   << QStringLiteral("Сервер [fe80::1]:2000 не ответил за 3 с.");
        QTest::newRow("settings refused")
            << error(lab, RemoteFailure::SettingsRefused, "")
            << QStringLiteral("Сервер lab-rack3:3001 не принял настройки линии (скорость, биты данных, стоповые "
                              "биты) или не управляет портом (RFC 2217).");
        QTest::newRow("connection lost") << error(lab, RemoteFailure::ConnectionLost, "")
                                         << QStringLiteral("Соединение с сервером lab-rack3:3001 разорвано.");
    }
    void remoteReasons() {
        QFETCH(OpenError, error);
        QFETCH(QString, reason);
        QCOMPARE(QString::fromStdString(serial::remoteFailureReason(error)), reason);
    }
};

SARVIK_TEST_MAIN(OpenFailureTest)
#include "open_failure_test.moc"
