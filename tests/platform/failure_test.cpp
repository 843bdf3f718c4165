/*
 * Checks how a platform::Failure becomes text and how a failed save reports one. The wording rows
 * give, for each Failure::What, an error number and an optional detail, and expect a fixed text
 * from failureText. The save rows make a folder, a path under a folder that does not exist, and a
 * read-only file, and then try replaceRecordFile on each. They expect a Failure with that kind,
 * errno and path, and expect writeRecordFile to return the same Failure's text as its error
 * string.
 */
#include "platform/failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/record_file.h"
#include "support/test_main.h"

using platform::Failure;

// QTest::addColumn and QFETCH can carry Failure::What only as a registered metatype, so this
// declaration must stay for the data tables to compile.
Q_DECLARE_METATYPE(Failure::What)

class FailureTest : public QObject {
    Q_OBJECT
private slots:
    // The words are those the user has always read: the messages around them compare them.
    void wording_data() {
        QTest::addColumn<Failure::What>("what");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("text");
        using W = Failure::What;
        // With no detail, the System text is just the C library's strerror message, so this row
        // follows the machine's locale rather than a fixed string.
        QTest::newRow("system") << W::System << EACCES << QString()
                                << QString::fromUtf8(std::strerror(EACCES));
        // The detail is added after the strerror text with a comma and a space, so this expected
        // text is the system message followed by the given phrase.
        QTest::newRow("no room, old file kept")
            << W::System << ENOSPC << QString::fromUtf8(platform::kOldFileKept)
            << QString::fromUtf8(std::strerror(ENOSPC)) +
                   QString::fromUtf8(", прежний файл оставлен как был");
        // Kinds other than System carry 0 as the error and no detail, and each of them maps to one
        // fixed sentence.
        QTest::newRow("foreign link, read")
            << W::ForeignLinkNotRead << 0 << QString()
            << QString::fromUtf8("символическая ссылка другого пользователя, файл не прочитан");
        QTest::newRow("foreign link, written")
            << W::ForeignLinkNotWritten << 0 << QString()
            << QString::fromUtf8("символическая ссылка другого пользователя, файл не записан");
        QTest::newRow("not a regular file")
            << W::NotARegularFile << 0 << QString()
            << QString::fromUtf8("не обычный файл (устройство, канал или папка)");
        QTest::newRow("hard link") << W::HardLinkNotWritten << 0 << QString()
                                   << QString::fromUtf8(
                                          "жёсткая ссылка в чужой или общей папке, файл не записан");
        QTest::newRow("planted file")
            << W::PlantedFileNotWritten << 0 << QString()
            << QString::fromUtf8("файл другого пользователя в общей папке, файл не записан");
    }
    void wording() {
        QFETCH(Failure::What, what);
        QFETCH(int, systemError);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        // The path given here appears in none of the expected texts, so failureText leaves the
        // path out of its wording.
        const Failure failure{what, systemError, "/some/file", detail.toStdString()};
        QCOMPARE(QString::fromStdString(platform::failureText(failure)), text);
    }

    // A save that fails says what stood in the way and where, and words it as before.
    void saveFailsAsAValue_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Failure::What>("what");
        QTest::addColumn<int>("systemError");
        QTest::newRow("a folder at the name") << "folder" << Failure::What::NotARegularFile << 0;
        QTest::newRow("no such folder") << "missing/file" << Failure::What::System << ENOENT;
        QTest::newRow("a read-only file") << "read-only" << Failure::What::System << EACCES;
    }
    void saveFailsAsAValue() {
        QFETCH(QString, name);
        QFETCH(Failure::What, what);
        QFETCH(int, systemError);
        // Root can open a 0444 file for writing, so no EACCES would come and this row is skipped.
        if (::geteuid() == 0 && systemError == EACCES)
            QSKIP("root's saves keep the owner's wish, tested elsewhere");
        QTemporaryDir dir;
        const std::string base = dir.path().toStdString() + "/";
        QCOMPARE(::mkdir((base + "folder").c_str(), 0755), 0);
        const std::string readOnly = base + "read-only";
        // writeRecordFile returns no string when it succeeds, so this creates the file with "old"
        // before its mode is lowered.
        QVERIFY(!platform::writeRecordFile(readOnly, "old"));
        QCOMPARE(::chmod(readOnly.c_str(), 0444), 0);

        // "folder" names the directory made above (NotARegularFile, error 0), and "missing/file"
        // names a file under a folder that does not exist (ENOENT).
        const std::string path = base + name.toStdString();
        const std::optional<Failure> failure = platform::replaceRecordFile(path, "new");
        QVERIFY(failure.has_value());
        QCOMPARE(failure->what, what);
        QCOMPARE(failure->systemError, systemError);
        QCOMPARE(failure->path, path);
        // A second save to the same path fails the same way, and its error string must be exactly
        // failureText of the Failure seen above.
        QCOMPARE(platform::writeRecordFile(path, "new"),
                 std::optional<std::string>(platform::failureText(*failure)));
    }
};

// The moc output included after this macro is what compiles the Q_OBJECT class defined in this
// .cpp file.
SARVIK_TEST_MAIN(FailureTest)
#include "failure_test.moc"
