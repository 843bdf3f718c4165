/*
 * Tests CommandFileLines, which turns the bytes of a command file, fed in pieces, into a list of
 * commands. Lines end at LF or CR LF, 0x1A ends the file, lines of 255 characters or more are left
 * out but still counted, and reading stops after 500 lines. After separateExpectations, lines that
 * begin with => become expectation lines, each tied to the number of commands before it. After
 * stopAtLineLength, feed stops at the byte that makes a line too long. Each test calls finish
 * after the last piece and only then reads the results.
 */
#include "commands/command_file_lines.h"

#include <QTest>
#include <string>

#include "support/file_bytes.h"
#include "support/test_main.h"

using commands::CommandFileLines;

namespace {

// Latin-1 maps each byte to exactly one character, so bytes such as Windows-1251 text compare
// unchanged.
QStringList asList(const std::vector<std::string>& commands) {
    QStringList out;
    for (const std::string& c : commands)
        out << QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size()));
    return out;
}

// "after:line:text", one per expectation line.
QStringList asList(const std::vector<CommandFileLines::ExpectationLine>& expectations) {
    QStringList out;
    for (const CommandFileLines::ExpectationLine& e : expectations)
        out << QString::number(e.afterCommands) + ":" + QString::number(e.line) + ":" +
                   QString::fromLatin1(e.text.data(), static_cast<qsizetype>(e.text.size())) +
                   (e.tooLong ? ":too long" : "");
    return out;
}

// Line numbers as a QList, so that QCOMPARE can show them.
QList<int> asList(const std::vector<int>& numbers) {
    return QList<int>(numbers.begin(), numbers.end());
}

// Read as the runner reads a file: in pieces, on past the 500th line until it is known
// whether the file goes on.
CommandFileLines apart(std::string_view file, std::size_t pieceSize = 4096) {
    // Feeding stops once feed wants no more and restKnown says it is settled whether the file goes
    // on, as with a file read past its 500th line.
    CommandFileLines lines;
    lines.separateExpectations();
    for (std::size_t at = 0; at < file.size(); at += pieceSize)
        if (!lines.feed(file.substr(at, pieceSize)) && lines.restKnown()) break;
    lines.finish();
    return lines;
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
        // 255 characters is the shortest length that is left out; 254 is the longest that is kept.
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
        // 0x1A ends the file: the ATI after it is neither read nor counted.
        QTest::newRow("0x1A ends the file") << QByteArray(
                                                   "AT\r\n\x1A"
                                                   "ATI\r\n")
                                            << QStringList{"AT"} << 1;
        // 0x1A also closes the line before it, so ATI is kept without a line end.
        QTest::newRow("0x1A closes a line")
            << QByteArray("AT\r\nATI\x1A junk") << QStringList{"AT", "ATI"} << 2;
        QTest::newRow("empty line inside")
            << QByteArray("AT\r\n\r\nATZ\r\n") << QStringList{"AT", "", "ATZ"} << 3;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << 0;
        QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{""} << 1;
        QTest::newRow("blanks are kept") << QByteArray(" AT \r\n\tX\r\n") << QStringList{" AT ", "\tX"} << 2;
        // Only LF ends a line; a CR not followed by LF stays in the command.
        QTest::newRow("a lone CR is part of the command")
            << QByteArray("A\rB\r\n") << QStringList{"A\rB"} << 1;
        // The 300-character line is left out of the commands but counted: three lines read, two
        // commands.
        QTest::newRow("300 characters left out, counted")
            << QByteArray("A\r\n" + QByteArray(300, 'z') + "\r\nB\r\n") << QStringList{"A", "B"} << 3;
        QTest::newRow("254 characters kept") << long254 + "\r\n"
                                             << QStringList{QString::fromLatin1(long254)} << 1;
        QTest::newRow("255 characters left out") << long255 + "\r\n" << QStringList{} << 1;
        QTest::newRow("255 with LF only left out") << long255 + "\n" << QStringList{} << 1;
        // A last line without a line end is taken when finish is called.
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
        // None of these files reach 500 lines.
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
        // Lines: AT, an empty line, 260 characters that are left out, and ATZ; four are read and
        // three kept. Pieces of 1, 2 and 3 bytes each split some CR LF between two pieces.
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
        // feed returns false once 500 lines are read, even when the file ends right there.
        const bool wantsMore = lines.feed(file);
        lines.finish();
        QCOMPARE(wantsMore, !full);
        QCOMPARE(int(lines.commands().size()), listed);
        QCOMPARE(lines.commands().back(), "c" + std::to_string(listed));
        QCOMPARE(lines.full(), full);
    }

    // Expectation lines are told apart only when asked for: the window's list of commands
    // of a file stays what it was.
    void expectationsApart_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<int>>("commandLines");
        QTest::addColumn<QStringList>("expectations");
        QTest::addColumn<QStringList>("windowCommands");
        // commandLines gives each command's line, counting from 1, empty lines included.
        QTest::newRow("a plain file") << QByteArray("AT\r\n\r\nATI\r\n") << QStringList{"AT", "", "ATI"}
                                      << QList<int>{1, 2, 3} << QStringList{} << QStringList{"AT", "", "ATI"};
        QTest::newRow("after a command")
            << QByteArray("AT\r\n=> contains OK\r\n=> within 50\r\nATI\r\n") << QStringList{"AT", "ATI"}
            << QList<int>{1, 4} << QStringList{"1:2: contains OK", "1:3: within 50"}
            << QStringList{"AT", "=> contains OK", "=> within 50", "ATI"};
        // An expectation that comes before any command is tied to 0 commands.
        QTest::newRow("before the first command")
            << QByteArray("=> await ready\nAT\n") << QStringList{"AT"} << QList<int>{2}
            << QStringList{"0:1: await ready"} << QStringList{"=> await ready", "AT"};
        QTest::newRow("at the end, no line end")
            << QByteArray("AT\n=> await OK") << QStringList{"AT"} << QList<int>{1}
            << QStringList{"1:2: await OK"} << QStringList{"AT", "=> await OK"};
        QTest::newRow("after an empty command")
            << QByteArray("AT\n\n=> contains X\n") << QStringList{"AT", ""} << QList<int>{1, 2}
            << QStringList{"2:3: contains X"} << QStringList{"AT", "", "=> contains X"};
        // The text is whatever follows => directly; a bare => gives an empty text.
        QTest::newRow("no blank after the prefix")
            << QByteArray("AT\n=>contains\n=>\n") << QStringList{"AT"} << QList<int>{1}
            << QStringList{"1:2:contains", "1:3:"} << QStringList{"AT", "=>contains", "=>"};
        // => counts only at the very start of a line.
        QTest::newRow("the prefix elsewhere is a command")
            << QByteArray(" => x\n= > y\nA=> z\n") << QStringList{" => x", "= > y", "A=> z"}
            << QList<int>{1, 2, 3} << QStringList{} << QStringList{" => x", "= > y", "A=> z"};
        QTest::newRow("CR LF ends it, a lone CR is kept")
            << QByteArray("AT\r\n=> contains A\rB\r\n") << QStringList{"AT"} << QList<int>{1}
            << QStringList{"1:2: contains A\rB"} << QStringList{"AT", "=> contains A\rB"};
        QTest::newRow("0x1A ends the file")
            << QByteArray("AT\n=> contains OK\x1A=> await X\n") << QStringList{"AT"} << QList<int>{1}
            << QStringList{"1:2: contains OK"} << QStringList{"AT", "=> contains OK"};
        QTest::newRow("Windows-1251 text")
            << QByteArray("AT\n=> contains \xCF\xF0\xE8\n") << QStringList{"AT"} << QList<int>{1}
            << QStringList{QString::fromLatin1("1:2: contains \xCF\xF0\xE8")}
            << QStringList{"AT", QString::fromLatin1("=> contains \xCF\xF0\xE8")};
    }
    void expectationsApart() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, commands);
        QFETCH(QList<int>, commandLines);
        QFETCH(QStringList, expectations);
        QFETCH(QStringList, windowCommands);
        const std::string bytes = file.toStdString();
        // Pieces of 1 byte and of 4096 bytes must give the same result.
        for (const std::size_t pieceSize : {std::size_t(1), std::size_t(4096)}) {
            const CommandFileLines lines = apart(bytes, pieceSize);
            QCOMPARE(asList(lines.commands()), commands);
            QCOMPARE(asList(lines.commandLines()), commandLines);
            QCOMPARE(asList(lines.expectations()), expectations);
        }
        // Without separateExpectations, every => line stays a command, as the window lists them.
        CommandFileLines window;
        window.feed(bytes);
        window.finish();
        QCOMPARE(asList(window.commands()), windowCommands);
        QVERIFY(window.expectations().empty());
    }

    // An expectation line is a line of the file: it counts towards the 500, and one of 255
    // characters or more is marked rather than dropped, so that the runner can refuse it.
    void expectationLinesCountTowardsTheLimit() {
        std::string file;
        for (int k = 1; k <= 300; ++k) file += "c" + std::to_string(k) + "\r\n=> contains OK\r\n";
        const CommandFileLines lines = apart(file);
        QVERIFY(lines.full());
        QCOMPARE(lines.commands().size(), std::size_t(250));
        QCOMPARE(lines.expectations().size(), std::size_t(250));
        QCOMPARE(lines.expectations().back().line, 500);
        QCOMPARE(lines.expectations().back().afterCommands, std::size_t(250));
    }
    void longExpectationLineIsMarked() {
        const CommandFileLines lines = apart("AT\n=> contains " + std::string(300, 'x') + "\nATI\n");
        QCOMPARE(asList(lines.commands()), (QStringList{"AT", "ATI"}));
        QCOMPARE(lines.expectations().size(), std::size_t(1));
        QVERIFY(lines.expectations()[0].tooLong);
        // The line is kept, shortened and marked, instead of being left out, so droppedLines stays
        // empty.
        QCOMPARE(lines.expectations()[0].text, " contains " + std::string(244, 'x'));
        QVERIFY(lines.droppedLines().empty());
    }
    void droppedLinesAreNamed() {
        const CommandFileLines lines =
            apart("AT\n" + std::string(255, 'L') + "\nATI\n" + std::string(300, 'M'));
        QCOMPARE(asList(lines.droppedLines()), (QList<int>{2, 4}));
        QCOMPARE(asList(lines.commandLines()), (QList<int>{1, 3}));
    }

    // Whether lines past the 500th were left unread, which the window does not tell.
    void whatFollowsTheLimit_data() {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<bool>("cutShort");
        QTest::newRow("499 lines") << QByteArray() << 499 << false;
        // The line without an end becomes the 500th line, so nothing is cut.
        QTest::newRow("499 lines and a last one without line end") << QByteArray("x") << 499 << false;
        QTest::newRow("exactly 500") << QByteArray() << 500 << false;
        QTest::newRow("500 and a closing 0x1A") << QByteArray(
                                                       "\x1A"
                                                       "more\r\n")
                                                << 500 << false;
        // cutShort becomes true as soon as any line follows the 500th, even an empty one, while a
        // 0x1A there only ends the file.
        QTest::newRow("500 and an empty line") << QByteArray("\r\n") << 500 << true;
        QTest::newRow("500 and a command") << QByteArray("c501") << 500 << true;
        QTest::newRow("500 and an expectation") << QByteArray("=> await X\r\n") << 500 << true;
    }
    void whatFollowsTheLimit() {
        QFETCH(QByteArray, after);
        QFETCH(int, lineCount);
        QFETCH(bool, cutShort);
        const std::string file = numberedLines(lineCount) + after.toStdString();
        // The 500th line's end falling at the end of a piece, and within one.
        for (const std::size_t pieceSize : {std::size_t(1), numberedLines(500).size(), std::size_t(65536)}) {
            const CommandFileLines lines = apart(file, pieceSize);
            QCOMPARE(lines.cutShort(), cutShort);
            QVERIFY(lines.restKnown());
            // At most 500 commands; in the "x" row the unterminated x is one more line.
            QCOMPARE(int(lines.commands().size()), std::min(lineCount + (after == "x" ? 1 : 0), 500));
        }
    }

    // Asked to, reading ends at the first byte that makes a line too long: the line is
    // left out, or marked if it is an expectation line, and nothing after it is taken.
    void stopsInALongLine_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<int>("bytesTaken");  // -1: all of them
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<int>>("dropped");
        QTest::addColumn<QStringList>("expectations");
        const QByteArray x254(254, 'x');
        QTest::newRow("255 characters") << QByteArray(300, 'x') + "\nAT\n"
                                        << 255 << 255 << QStringList{} << QList<int>{1} << QStringList{};
        // A CR LF after 254 characters is a line end, not a 255th character.
        QTest::newRow("254 characters and CR LF")
            << x254 + "\r\nAT\n"
            << 255 << -1 << QStringList{QString::fromLatin1(x254), "AT"} << QList<int>{} << QStringList{};
        // A CR that ends the file does not count as a character either.
        QTest::newRow("254 characters and a CR that ends the file")
            << x254 + "\r" << 255 << -1 << QStringList{QString::fromLatin1(x254)} << QList<int>{}
            << QStringList{};
        // A CR followed by Y belongs to the line; Y, byte 256, shows the line is too long and ends
        // the reading.
        QTest::newRow("254 characters, a CR and more")
            << x254 + "\rY\nAT\n"
            << 255 << 256 << QStringList{} << QList<int>{1} << QStringList{};
        // AT\r\n is 4 bytes, followed by 255 bytes of the long line.
        QTest::newRow("after a command") << "AT\r\n" + QByteArray(300, '\0') << 255 << 4 + 255
                                         << QStringList{"AT"} << QList<int>{2} << QStringList{};
        // AT\n is 3 bytes, followed by 255 bytes of the expectation line, which is marked rather
        // than left out.
        QTest::newRow("an expectation line")
            << "AT\n=> contains " + QByteArray(300, 'o') + "\nATI\n"
            << 255 << 3 + 255 << QStringList{"AT"} << QList<int>{}
            << QStringList{"1:2: contains " + QString(243, 'o') + ":too long"};
        // With a limit of 1000, the 300-character line is left out but read past; reading ends at
        // the 1000th byte of the 2000-character line: 2+301+2+1000.
        QTest::newRow("a longer limit passes over shorter long lines")
            << "A\n" + QByteArray(300, 'z') + "\nB\n" + QByteArray(2000, 'y') + "\nC\n"
            << 1000 << 2 + 301 + 2 + 1000 << QStringList{"A", "B"} << QList<int>{2, 4} << QStringList{};
    }
    void stopsInALongLine() {
        QFETCH(QByteArray, file);
        QFETCH(int, stopAt);
        QFETCH(int, bytesTaken);
        QFETCH(QStringList, commands);
        QFETCH(QList<int>, dropped);
        QFETCH(QStringList, expectations);
        CommandFileLines lines;
        lines.separateExpectations();
        lines.stopAtLineLength(std::size_t(stopAt));
        // One byte per feed, counting the bytes taken until feed returns false.
        int taken = 0;
        while (taken < file.size() && lines.feed(std::string_view(file.constData() + taken, 1))) ++taken;
        if (taken < file.size()) ++taken;  // the byte that ended the reading
        lines.finish();
        QCOMPARE(taken, bytesTaken < 0 ? int(file.size()) : bytesTaken);
        // stoppedInLine tells whether reading ended inside a long line.
        QCOMPARE(lines.stoppedInLine(), bytesTaken >= 0);
        QCOMPARE(asList(lines.commands()), commands);
        QCOMPARE(asList(lines.droppedLines()), dropped);
        QCOMPARE(asList(lines.expectations()), expectations);
        // Stopping inside a line is not a cut at the limit: restKnown holds and cutShort stays
        // false.
        QVERIFY(lines.restKnown());
        QVERIFY(!lines.cutShort());
    }

    // Long lines count towards the 500 like any other.
    void longLinesCountTowardsTheLimit() {
        // Odd lines have 255 characters and are left out; even lines are the commands c2, c4 and
        // so on.
        std::string file;
        for (int k = 1; k <= 600; ++k)
            file += (k % 2 ? std::string(255, 'L') : "c" + std::to_string(k)) + "\n";
        CommandFileLines lines;
        lines.feed(file);
        lines.finish();
        QVERIFY(lines.full());
        QCOMPARE(int(lines.commands().size()), 250);
        // 500 lines read give 250 commands, the last of them c500.
        QCOMPARE(lines.commands().back(), std::string("c500"));
    }
};

SARVIK_TEST_MAIN(CommandFileLinesTest)
#include "command_file_lines_test.moc"
