#include "commands/command_file_lines.h"

#include <QTest>
#include <string>

#include "support/file_bytes.h"
#include "support/test_main.h"

using commands::CommandFileLines;

namespace {

QStringList asList(const std::vector<std::string>& commands) {
    QStringList out;
    for (const std::string& c : commands)
        out << QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size()));
    return out;
}

}  // namespace

// How a command file becomes the list of commands.
class CommandFileLinesTest : public QObject {
    Q_OBJECT
private slots:
    void lines_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("linesRead");
        const QByteArray long255(255, 'x');
        const QByteArray long254(254, 'y');
        QTest::newRow("three lines, CR LF")
            << QByteArray("AT\r\nATI\r\nATZ\r\n") << QStringList{"AT", "ATI", "ATZ"} << 3;
        QTest::newRow("three lines, LF")
            << QByteArray("AT\nATI\nATZ\n") << QStringList{"AT", "ATI", "ATZ"} << 3;
        QTest::newRow("mixed ends") << QByteArray("AT\r\nATI\nATZ\r\n") << QStringList{"AT", "ATI", "ATZ"}
                                    << 3;
        QTest::newRow("no end after the last line")
            << QByteArray("AT\r\nATI") << QStringList{"AT", "ATI"} << 2;
        QTest::newRow("0x1A ends the file") << QByteArray(
                                                   "AT\r\n\x1A"
                                                   "ATI\r\n")
                                            << QStringList{"AT"} << 1;
        QTest::newRow("0x1A closes a line")
            << QByteArray("AT\r\nATI\x1A junk") << QStringList{"AT", "ATI"} << 2;
        QTest::newRow("empty line inside")
            << QByteArray("AT\r\n\r\nATZ\r\n") << QStringList{"AT", "", "ATZ"} << 3;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << 0;
        QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{""} << 1;
        QTest::newRow("blanks are kept") << QByteArray(" AT \r\n\tX\r\n") << QStringList{" AT ", "\tX"} << 2;
        QTest::newRow("a lone CR is part of the command")
            << QByteArray("A\rB\r\n") << QStringList{"A\rB"} << 1;
        QTest::newRow("300 characters left out, counted")
            << QByteArray("A\r\n" + QByteArray(300, 'z') + "\r\nB\r\n") << QStringList{"A", "B"} << 3;
        QTest::newRow("254 characters kept") << long254 + "\r\n"
                                             << QStringList{QString::fromLatin1(long254)} << 1;
        QTest::newRow("255 characters left out") << long255 + "\r\n" << QStringList{} << 1;
        QTest::newRow("255 with LF only left out") << long255 + "\n" << QStringList{} << 1;
        QTest::newRow("254 at the end without line end")
            << "A\n" + long254 << QStringList{"A", QString::fromLatin1(long254)} << 2;
        QTest::newRow("Windows-1251 bytes")
            << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n")
            << QStringList{QString::fromLatin1("\xCF\xF0\xE8\xE2\xE5\xF2")} << 1;
    }
    void lines() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, commands);
        QFETCH(int, linesRead);
        CommandFileLines lines;
        lines.feed(std::string_view(file.constData(), static_cast<size_t>(file.size())));
        lines.finish();
        QCOMPARE(asList(lines.commands()), commands);
        QCOMPARE(lines.linesRead(), linesRead);
        QVERIFY(!lines.full());
    }

    // The file arrives in pieces of any size: a CR LF split between two pieces is still
    // one line end.
    void piecesOfAnySize_data() {
        QTest::addColumn<int>("pieceSize");
        for (int size : {1, 2, 3, 7, 4096}) QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void piecesOfAnySize() {
        QFETCH(int, pieceSize);
        const std::string file = "AT\r\n\r\n" + std::string(260, 'q') + "\r\nATZ\r\n";
        CommandFileLines lines;
        for (size_t at = 0; at < file.size(); at += size_t(pieceSize))
            lines.feed(std::string_view(file).substr(at, size_t(pieceSize)));
        lines.finish();
        QCOMPARE(asList(lines.commands()), (QStringList{"AT", "", "ATZ"}));
        QCOMPARE(lines.linesRead(), 4);
    }

    // 500 lines are read and no more; reading stops there and says so.
    void fiveHundredLines_data() {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("full");
        QTest::newRow("499") << 499 << 499 << false;
        QTest::newRow("500") << 500 << 500 << true;
        QTest::newRow("600") << 600 << 500 << true;
    }
    void fiveHundredLines() {
        QFETCH(int, lineCount);
        QFETCH(int, listed);
        QFETCH(bool, full);
        const std::string file = numberedLines(lineCount);
        CommandFileLines lines;
        const bool wantsMore = lines.feed(file);
        lines.finish();
        QCOMPARE(wantsMore, !full);
        QCOMPARE(int(lines.commands().size()), listed);
        QCOMPARE(lines.commands().back(), "c" + std::to_string(listed));
        QCOMPARE(lines.full(), full);
    }

    // Long lines count towards the 500 like any other.
    void longLinesCountTowardsTheLimit() {
        std::string file;
        for (int k = 1; k <= 600; ++k)
            file += (k % 2 ? std::string(255, 'L') : "c" + std::to_string(k)) + "\n";
        CommandFileLines lines;
        lines.feed(file);
        lines.finish();
        QVERIFY(lines.full());
        QCOMPARE(int(lines.commands().size()), 250);
        QCOMPARE(lines.commands().back(), std::string("c500"));
    }
};

SARVIK_TEST_MAIN(CommandFileLinesTest)
#include "command_file_lines_test.moc"
