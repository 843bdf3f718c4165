#include "macros/cmd_config_record.h"

#include <QTest>
#include <string>

#include "macros/cmd_lists.h"
#include "support/cmd_config_image.h"
#include "support/file_bytes.h"
#include "support/test_main.h"

using macros::CmdConfigRecord;
using testing_support::CmdConfigImage;

namespace {

// A record of a test's own, seen through the codec.
CmdConfigRecord viewOf(std::string& bytes) {
    return CmdConfigRecord(std::span<char, 102580>(bytes.data(), 102580));
}

std::string repeated(std::size_t count) {
    std::string s;
    for (std::size_t k = 0; k < count; ++k) s += static_cast<char>('A' + k % 26);
    return s;
}

// A record whose every byte means something to the test, so that a byte the codec should
// leave alone and does not shows up in the comparison.
CmdConfigImage patterned() {
    CmdConfigImage image(1);
    for (std::size_t k = 0; k < CmdConfigImage::kRecord; ++k)
        image.byteAt(1, k) = static_cast<char>(k * 7 % 251 + 1);
    image.setListName(1, "Old name of the list");
    image.setMacroCmd(1, 1, "A long command line that was there before");
    image.setMacroName(1, 1, "An old name");
    image.setMacroHelp(1, 48, 12, "An old help line");
    image.setMark(1, 12345);
    return image;
}

}  // namespace

// The byte image of one macro list and of the whole file.
class CmdConfigRecordTest : public QObject {
    Q_OBJECT
private slots:
    void files_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("usable");
        CmdConfigImage badMark;
        badMark.setMark(57, 12346);
        CmdConfigImage stray;
        stray.append("xyz");
        CmdConfigImage shortLast;
        const QByteArray whole = qb(shortLast.bytes());
        QTest::newRow("100 records") << qb(CmdConfigImage().bytes()) << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("99 records") << qb(CmdConfigImage(99).bytes()) << false;
        QTest::newRow("100th record a byte short") << whole.left(whole.size() - 1) << false;
        QTest::newRow("bad mark in record 57") << qb(badMark.bytes()) << false;
        QTest::newRow("101 records") << qb(CmdConfigImage(101).bytes()) << true;
        QTest::newRow("100 records and stray bytes") << qb(stray.bytes()) << true;
    }
    void files() {
        QFETCH(QByteArray, file);
        QFETCH(bool, usable);
        macros::CmdLists lists;
        const size_t size = std::min<size_t>(size_t(file.size()), lists.readBuffer().size());
        std::copy_n(file.constData(), size, lists.readBuffer().data());
        QCOMPARE(lists.acceptRead(size), usable);
        if (!usable) {
            // Every list anew, those read correctly included.
            QVERIFY(lists.bytes() == CmdConfigImage().bytes());
            return;
        }
        QCOMPARE(lists.list(1).ListName(), std::string("List 1"));
        QCOMPARE(lists.list(100).ListName(), std::string("List 100"));
        // Written back: exactly 100 records, the ones read.
        QCOMPARE(qb(lists.bytes()), file.left(10258000));
    }

    void fieldsAtTheirOffsets() {
        CmdConfigImage image;
        image.setListName(3, "Modem");
        image.setMacroCmd(3, 1, "ATZ");
        image.setMacroCmd(3, 48, "AT+CSQ");
        image.setMacroName(3, 9, "Reset");
        image.setMacroName(3, 48, "Signal");
        image.setMacroHelp(3, 1, 1, "first help line");
        image.setMacroHelp(3, 48, 12, "last help line");
        std::string bytes = image.record(3);
        const CmdConfigRecord r = viewOf(bytes);
        QCOMPARE(r.ListName(), std::string("Modem"));
        QCOMPARE(r.MacroCmd(1), std::string("ATZ"));
        QCOMPARE(r.MacroCmd(48), std::string("AT+CSQ"));
        QCOMPARE(r.MacroName(9), std::string("Reset"));
        QCOMPARE(r.MacroName(48), std::string("Signal"));
        QCOMPARE(r.MacroHelp(1, 1), std::string("first help line"));
        QCOMPARE(r.MacroHelp(48, 12), std::string("last help line"));
        QCOMPARE(r.MacroName(1), std::string());
        QCOMPARE(r.Mark(), 12345);
    }

    // A text longer than its field keeps its first characters; what the field held after
    // the new text stays as it was.
    void longTextsAreCut_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("kept");
        QTest::newRow("list name") << "list name" << 151;
        QTest::newRow("command line") << "command" << 251;
        QTest::newRow("macro name") << "name" << 51;
        QTest::newRow("help line") << "help" << 151;
    }
    void longTextsAreCut() {
        QFETCH(QString, field);
        QFETCH(int, kept);
        const std::string text = repeated(300);
        const std::string cut = text.substr(0, static_cast<size_t>(kept));
        CmdConfigImage expected = patterned();
        std::string bytes = patterned().record(1);
        CmdConfigRecord r = viewOf(bytes);
        if (field == "list name") {
            r.setListName(text);
            expected.setListName(1, cut);
            QCOMPARE(r.ListName(), cut);
        } else if (field == "command") {
            r.setMacroCmd(5, text);
            expected.setMacroCmd(1, 5, cut);
            QCOMPARE(r.MacroCmd(5), cut);
        } else if (field == "name") {
            r.setMacroName(5, text);
            expected.setMacroName(1, 5, cut);
            QCOMPARE(r.MacroName(5), cut);
        } else {
            r.setMacroHelp(5, 7, text);
            expected.setMacroHelp(1, 5, 7, cut);
            QCOMPARE(r.MacroHelp(5, 7), cut);
        }
        QVERIFY(r.bytes() == expected.record(1));
    }

    // A shorter text leaves the end of the longer one behind, and the reserved areas and the
    // bytes after every text are written back as they were read.
    void otherBytesAreWrittenBackAsRead() {
        std::string bytes = patterned().record(1);
        CmdConfigRecord r = viewOf(bytes);
        r.setMacroCmd(1, "AT");
        r.setListName("New");
        CmdConfigImage expected = patterned();
        expected.putString(1, 152, "AT");
        expected.putString(1, 0, "New");
        QVERIFY(r.bytes() == expected.record(1));
        QCOMPARE(r.MacroHelp(48, 12), std::string("An old help line"));
    }

    // A damaged length byte reads as the whole field, never past it.
    void lengthBeyondTheFieldReadsTheField() {
        CmdConfigImage image = patterned();
        image.byteAt(1, 12248 + 52) = char(200);  // name of macro 2
        image.byteAt(1, 0) = char(255);
        std::string bytes = image.record(1);
        const CmdConfigRecord r = viewOf(bytes);
        QCOMPARE(r.MacroName(2), image.record(1).substr(12248 + 52 + 1, 51));
        QCOMPARE(r.ListName(), image.record(1).substr(1, 151));
    }

    // Clearing a list empties every text by its length byte alone.
    void clearEmptiesEveryText() {
        std::string bytes = patterned().record(1);
        CmdConfigRecord r = viewOf(bytes);
        r.clear();
        CmdConfigImage expected = patterned();
        expected.byteAt(1, 0) = 0;
        for (int i = 1; i <= 48; ++i) {
            expected.byteAt(1, 152 + size_t(i - 1) * 252) = 0;
            expected.byteAt(1, 12248 + size_t(i - 1) * 52) = 0;
            for (int j = 1; j <= 12; ++j)
                expected.byteAt(1, 14744 + size_t(i - 1) * 1824 + size_t(j - 1) * 152) = 0;
        }
        QVERIFY(r.bytes() == expected.record(1));
        QCOMPARE(r.Mark(), 12345);
        QCOMPARE(r.ListName(), std::string());
    }

    void freshListsAreNamedAndMarked() {
        const CmdConfigImage image;
        for (int n : {1, 57, 100}) {
            std::string bytes = patterned().record(1);
            viewOf(bytes).makeFresh(n);
            QVERIFY(bytes == image.record(n));
        }
    }
};

SARVIK_TEST_MAIN(CmdConfigRecordTest)
#include "cmd_config_record_test.moc"
