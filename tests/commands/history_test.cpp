/*
 * Checks the command history: how sending a command reorders the numbered slots, how the table
 * stops at fifty entries and 254 characters, and how it turns into a fixed file image and back.
 * Tables are built slot by slot with filled and read back with slotTexts, so each expectation is a
 * list of slot texts from slot 1 down. Data-driven cases pair a starting table or file with the
 * slots and the entry count expected after it.
 */
#include "commands/history.h"

#include <QTest>

#include "commands/history_file.h"
#include "support/history_image.h"
#include "support/test_main.h"

using commands::History;

namespace {

// Slots are numbered from 1, so list index 0 goes to slot 1. An empty string in the list leaves an
// empty slot, as a file written elsewhere might.
History filled(const QStringList& commands) {
    History h;
    for (int k = 0; k < commands.size(); ++k) h.setSlot(k + 1, commands[k].toStdString());
    return h;
}

QStringList slotTexts(const History& h, int count) {
    QStringList out;
    for (int k = 1; k <= count; ++k) out << QString::fromStdString(h.slot(k));
    return out;
}

}  // namespace

class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    void moves_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("after");
        // ATZ leaves slot 3 for slot 1 and A and B shift down one. C stays in slot 4 because it
        // sits below the old place.
        QTest::newRow("repeat moves up") << QStringList{"A", "B", "ATZ", "C"} << "ATZ"
                                         << QStringList{"ATZ", "A", "B", "C", ""};
        QTest::newRow("new pushes down") << QStringList{"A", "B"} << "N" << QStringList{"N", "A", "B", ""};
        QTest::newRow("top stays top") << QStringList{"A", "B"} << "A" << QStringList{"A", "B", ""};
        // Matching is exact, byte for byte, so a difference in case or a trailing blank counts as
        // a new command.
        QTest::newRow("case differs") << QStringList{"at"} << "AT" << QStringList{"AT", "at", ""};
        QTest::newRow("trailing blank differs") << QStringList{"AT"} << "AT " << QStringList{"AT ", "AT", ""};
        // An empty slot in a file written elsewhere keeps its place and moves like any slot.
        QTest::newRow("empty slot between") << QStringList{"A", "", "B"} << "N" << QStringList{"N", "A", "", "B", ""};
        // B leaves slot 3, so A and the empty slot shift into slots 2 and 3, and slot 4 is left
        // empty.
        QTest::newRow("empty slot, repeat below") << QStringList{"A", "", "B"} << "B"
                                                  << QStringList{"B", "A", "", ""};
        // A file written elsewhere may hold a command twice: the lower copy is the one that goes.
        QTest::newRow("twice in the file") << QStringList{"A", "X", "B", "C", "X", "D"} << "X"
                                           << QStringList{"X", "A", "X", "B", "C", "D", ""};
    }
    void moves() {
        QFETCH(QStringList, before);
        QFETCH(QString, sent);
        QFETCH(QStringList, after);
        History h = filled(before);
        h.AddOldCmd(sent.toStdString());
        // Reads as many slots as the expected list names, so its trailing empty string proves the
        // slot past the last command stayed empty.
        QCOMPARE(slotTexts(h, static_cast<int>(after.size())), after);
    }

    void aFullTableDropsTheOldest() {
        QStringList fifty;
        for (int i = 1; i <= 50; ++i) fifty << QStringLiteral("c%1").arg(i);
        History h = filled(fifty);
        h.AddOldCmd("new");
        QCOMPARE(h.slot(1), std::string("new"));
        // All fifty slots are full, so c50 falls out and c49, pushed down from slot 49, becomes
        // the last.
        QCOMPARE(h.slot(50), std::string("c49"));
        QCOMPARE(h.entries().size(), size_t(50));
    }

    void lengthLimit() {
        History h;
        h.AddOldCmd(std::string(254, 'x'));
        QCOMPARE(h.slot(1).size(), size_t(254));
        // At 255 characters the command is not added: slot 1 still holds the 254 x's and the count
        // stays at one.
        h.AddOldCmd(std::string(255, 'y'));
        QCOMPARE(h.slot(1).size(), size_t(254));
        QCOMPARE(h.entries().size(), size_t(1));
    }

    void fileImage() {
        History h = filled({"AT"});
        h.setSlot(3, "\xC0\xFF");
        const std::string image = commands::encodeHistory(h);
        // Fifty records of 256 bytes give 12800. Slot k starts at (k - 1) * 256, so slot 3 starts
        // at 512.
        QCOMPARE(image.size(), size_t(12800));
        QCOMPARE(image.substr(0, 256), historyRecord("AT"));
        QCOMPARE(image.substr(256, 256), historyRecord(""));
        QCOMPARE(image.substr(512, 256), historyRecord("\xC0\xFF"));
        QCOMPARE(image.substr(768), std::string(12800 - 768, '\0'));
        const History back = commands::decodeHistory(image);
        QCOMPARE(back.slot(1), std::string("AT"));
        QCOMPARE(back.slot(2), std::string());
        QCOMPARE(back.slot(3), std::string("\xC0\xFF"));
        // The empty slot 2 keeps its place in the numbering but is not counted, so three slots
        // give two entries.
        QCOMPARE(back.entries().size(), size_t(2));
    }

    void readingFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<int>("entries");
        std::string sixty;
        for (int i = 1; i <= 60; ++i) sixty += historyRecord("c" + std::to_string(i));
        // Only the first 50 of the 60 records are read.
        QTest::newRow("60 records: first 50")
            << QByteArray::fromStdString(sixty) << QStringList{"c1", "c2"} << 50;
        const std::string two = historyRecord("A") + historyRecord("B");
        QTest::newRow("two records") << QByteArray::fromStdString(two) << QStringList{"A", "B", ""} << 2;
        // A file cut inside a record keeps every command it holds whole.
        const std::string cut = historyRecord("A") + historyRecord("LONGER").substr(0, 4);
        QTest::newRow("cut inside a command") << QByteArray::fromStdString(cut) << QStringList{"A", ""} << 1;
        // Three bytes of the second record are too few to hold "BCD" whole, so that record is
        // dropped. The same three bytes do hold "BC" whole in the next case.
        const std::string oneShort = historyRecord("A") + historyRecord("BCD").substr(0, 3);
        QTest::newRow("one character short")
            << QByteArray::fromStdString(oneShort) << QStringList{"A", ""} << 1;
        const std::string cutAfter = historyRecord("A") + historyRecord("BC").substr(0, 3);
        QTest::newRow("cut after a command")
            << QByteArray::fromStdString(cutAfter) << QStringList{"A", "BC"} << 2;
        // An empty image gives no entries and an empty slot 1.
        QTest::newRow("empty file") << QByteArray() << QStringList{""} << 0;
    }
    void readingFiles() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, first);
        QFETCH(int, entries);
        const History h = commands::decodeHistory(file.toStdString());
        QCOMPARE(slotTexts(h, static_cast<int>(first.size())), first);
        QCOMPARE(static_cast<int>(h.entries().size()), entries);
    }
};

SARVIK_TEST_MAIN(HistoryTest)
#include "history_test.moc"
