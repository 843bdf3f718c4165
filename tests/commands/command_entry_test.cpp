/*
 * Drives a shown main window, built by FormFixture and connected to a pseudo-terminal, through key
 * and mouse events on the command line, the tail line and their two pick lists. It checks what
 * reaches the device and what the history file OldCmd holds. Each test gets a fresh fixture and
 * device from init and builds the form with startForm. The history tests shape OldCmd before
 * startForm and read it back after closeForm. In that file each command takes a 256-byte slot, a
 * length byte and then the text, newest first, 50 slots in all.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "commands/window/command_line.h"
#include "commands/history_file.h"
#include "platform/record_file.h"
#include "serial/window/port_driver.h"
#include "serial/window/send_pipeline.h"
#include "support/file_bytes.h"
#include "support/list_items.h"
#include "support/form_fixture.h"
#include "support/history_image.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::PtyDevice;

namespace {

// Writes bytes to name, replacing any earlier content; if the open fails, QVERIFY records the
// failure and returns from this helper only, and the calling test goes on.
void writeFile(const char* name, const std::string& bytes) {
    QFile f(QString::fromLatin1(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace

// The command line, its history file and the tail's pick list, in a running main window.
class CommandEntryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    // The pseudo-terminal: the form connects to its slave path, and receive and drain read back
    // what the form wrote.
    std::unique_ptr<PtyDevice> m_device;
    // Built by the fixture; in cleanup it is released before the device and the fixture.
    std::unique_ptr<app::TForm1> m_form;

    // The four widgets are looked up by object name: the command line, the tail line, the quick
    // history list and the template list.
    QLineEdit& line() { return ui::child<QLineEdit>(*m_form, "MainStrCmd"); }
    QLineEdit& tail() { return ui::child<QLineEdit>(*m_form, "AddStrCmd"); }
    QListWidget& quick() { return ui::child<QListWidget>(*m_form, "FastOldCmd"); }
    QListWidget& templates() { return ui::child<QListWidget>(*m_form, "LBTail"); }

    // Waits for the window to become active, because the focus checks and key clicks below act on
    // the focused widget of the active window.
    void startForm() {
        m_form = m_fx->makeForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void connectToDevice() { QVERIFY(m_fx->connect(*m_form, m_device->slavePath())); }
    // Focus is set first so that the line receives the Return; Enter sends the text with the
    // expanded tail appended.
    void typeAndEnter(const QString& text) {
        line().setFocus();
        line().setText(text);
        QTest::keyClick(&line(), Qt::Key_Return);
    }
    // The restart tests read OldCmd only after this call, since closing the window is when the
    // history is written back; reset then destroys the form.
    void closeForm() {
        m_form->close();
        m_form.reset();
    }

private slots:
    // A new fixture and pseudo-terminal for every test, so nothing carries over from the previous
    // one.
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
    }
    // The form goes first, then the device it may be connected to, then the fixture that built it.
    void cleanup() {
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    void enterSendsAndKeepsTheText() {
        startForm();
        connectToDevice();
        typeAndEnter(QStringLiteral("AT"));
        // Three bytes: the command followed by a CR.
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
        QCOMPARE(line().text(), QStringLiteral("AT"));
        QCOMPARE(m_form->commandLine().history().slot(1), std::string("AT"));
    }

    void escEmptiesTheLine() {
        startForm();
        connectToDevice();
        line().setText(QStringLiteral("AT"));
        QTest::keyClick(&line(), Qt::Key_Escape);
        QCOMPARE(line().text(), QString());
        // A second Esc on an already empty line leaves it empty, and neither Esc sends anything.
        QTest::keyClick(&line(), Qt::Key_Escape);
        QCOMPARE(line().text(), QString());
        QCOMPARE(m_device->drain(), std::string());
    }

    void quickListTakesACommandBack() {
        startForm();
        connectToDevice();
        for (const char* c : {"A", "B", "C"}) typeAndEnter(QString::fromLatin1(c));
        // Reads the six bytes sent so far (each letter and its CR), so that the later drain sees
        // only what the list sends.
        m_device->receive(6);
        line().setFocus();
        // The list opens on the release of Down, not on its press, and takes the focus.
        QTest::keyRelease(&line(), Qt::Key_Down);
        QVERIFY(quick().isVisible());
        QVERIFY(quick().hasFocus());
        // The newest command comes first.
        QCOMPARE(items(quick()), (QStringList{"C", "B", "A"}));
        QVERIFY(quick().selectedItems().isEmpty());
        QTest::keyClick(&quick(), Qt::Key_Return);  // nothing selected: nothing happens
        QVERIFY(quick().isVisible());
        // Row 1 is B, the middle entry.
        quick().setCurrentRow(1);
        QTest::keyClick(&quick(), Qt::Key_Return);
        QVERIFY(!quick().isVisible());
        QCOMPARE(line().text(), QStringLiteral("B"));
        QVERIFY(line().hasFocus());
        QCOMPARE(m_device->drain(), std::string());  // taking a command does not send it
    }

    // On a list that opened with nothing selected, the first Down, Up or Home selects the
    // first entry: Down, Enter takes the newest command, or the first template.
    void firstKeyInAFreshListSelectsTheFirstEntry_data() {
        QTest::addColumn<bool>("templateList");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("taken");
        const QString newest = QStringLiteral("C");
        const QString firstTemplate = QStringLiteral("[SUM_8(0..n)]");
        QTest::newRow("history, Down") << false << int(Qt::Key_Down) << newest;
        QTest::newRow("history, Up") << false << int(Qt::Key_Up) << newest;
        QTest::newRow("history, Home") << false << int(Qt::Key_Home) << newest;
        // End selects the last entry instead: A, the oldest of the three commands, or the last of
        // the nine templates.
        QTest::newRow("history, End") << false << int(Qt::Key_End) << QStringLiteral("A");
        QTest::newRow("templates, Down") << true << int(Qt::Key_Down) << firstTemplate;
        QTest::newRow("templates, Up") << true << int(Qt::Key_Up) << firstTemplate;
        QTest::newRow("templates, Home") << true << int(Qt::Key_Home) << firstTemplate;
        QTest::newRow("templates, End") << true << int(Qt::Key_End) << QStringLiteral("[FF - SUM_8(2..n)]");
    }
    void firstKeyInAFreshListSelectsTheFirstEntry() {
        QFETCH(bool, templateList);
        QFETCH(int, key);
        QFETCH(QString, taken);
        startForm();
        connectToDevice();
        for (const char* c : {"A", "B", "C"}) typeAndEnter(QString::fromLatin1(c));
        QLineEdit& edit = templateList ? tail() : line();
        QListWidget& list = templateList ? templates() : quick();
        edit.setFocus();
        // Releasing Down opens the list with nothing selected, so the key below is the first one
        // in a fresh list.
        QTest::keyRelease(&edit, Qt::Key_Down);
        QVERIFY(list.hasFocus());
        QTest::keyClick(&list, Qt::Key(key));
        QTest::keyClick(&list, Qt::Key_Return);
        QVERIFY(!list.isVisible());
        QCOMPARE(edit.text(), taken);
    }

    // Holding Down in an edit line: the repeated releases neither open the list nor run
    // through it; the list opens at the real release, with nothing selected.
    void autoRepeatedDownOpensNothing_data() {
        QTest::addColumn<bool>("templateList");
        QTest::newRow("history") << false;
        QTest::newRow("templates") << true;
    }
    void autoRepeatedDownOpensNothing() {
        QFETCH(bool, templateList);
        startForm();
        connectToDevice();
        for (const char* c : {"A", "B", "C"}) typeAndEnter(QString::fromLatin1(c));
        QLineEdit& edit = templateList ? tail() : line();
        QListWidget& list = templateList ? templates() : quick();
        edit.setFocus();
        // What the window system delivers while the key is held: one press, then repeated
        // release and press pairs, each to whatever has the focus by then.
        auto deliver = [](QEvent::Type type, bool repeated) {
            // The last argument marks the event as auto-repeated; the event goes to whichever
            // widget has the focus at that moment, as a held key's events would.
            QKeyEvent event(type, Qt::Key_Down, Qt::NoModifier, QString(), repeated);
            QApplication::sendEvent(QApplication::focusWidget(), &event);
        };
        deliver(QEvent::KeyPress, false);
        for (int i = 0; i < 3; ++i) {
            // Each auto-repeated release must leave the list closed.
            deliver(QEvent::KeyRelease, true);
            QVERIFY(!list.isVisible());
            deliver(QEvent::KeyPress, true);
        }
        // A release that is not auto-repeated is the real one, and it opens the list.
        deliver(QEvent::KeyRelease, false);
        QVERIFY(list.isVisible());
        QVERIFY(list.selectedItems().isEmpty());
    }

    // The template list opens on the template chosen last; the quick list always opens with
    // nothing selected.
    void whatAListOpensWith() {
        startForm();
        connectToDevice();
        for (const char* c : {"A", "B"}) typeAndEnter(QString::fromLatin1(c));

        tail().setFocus();
        QTest::keyRelease(&tail(), Qt::Key_Down);
        // Row 7 is taken; the template list keeps it as the row to open on next time.
        templates().setCurrentRow(7);
        QTest::keyClick(&templates(), Qt::Key_Return);
        QTest::keyRelease(&tail(), Qt::Key_Down);
        QCOMPARE(templates().currentRow(), 7);
        QVERIFY(templates().currentItem()->isSelected());
        // From the remembered row 7, Down moves to row 8, the last template.
        QTest::keyClick(&templates(), Qt::Key_Down);
        QTest::keyClick(&templates(), Qt::Key_Return);
        QCOMPARE(tail().text(), QStringLiteral("[FF - SUM_8(2..n)]"));

        line().setFocus();
        QTest::keyRelease(&line(), Qt::Key_Down);
        // The history is B then A, so row 1 is A.
        quick().setCurrentRow(1);
        QTest::keyClick(&quick(), Qt::Key_Return);
        QCOMPARE(line().text(), QStringLiteral("A"));
        // Reopened after a pick, the quick list still has nothing selected.
        QTest::keyRelease(&line(), Qt::Key_Down);
        QVERIFY(quick().selectedItems().isEmpty());
    }

    void quickListClosesOnEscAndFocusLossAndArrow() {
        // No connection is made here: the lists open without a port.
        startForm();
        line().setFocus();
        QTest::keyRelease(&line(), Qt::Key_Down);
        QTest::keyClick(&quick(), Qt::Key_Escape);
        QVERIFY(!quick().isVisible());
        QVERIFY(line().hasFocus());

        QTest::keyRelease(&line(), Qt::Key_Down);
        QVERIFY(quick().isVisible());
        tail().setFocus();
        // Moving the focus to the tail line closes the quick list.
        QVERIFY(!quick().isVisible());

        // Another window coming to the front is no move of the focus.
        QTest::keyRelease(&line(), Qt::Key_Down);
        // A focus loss caused by the whole window being deactivated carries
        // ActiveWindowFocusReason, and the list stays open.
        QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(&quick(), &deactivated);
        QVERIFY(quick().isVisible());
        // Closes the list so that the arrow test below starts from a closed list.
        QTest::keyClick(&quick(), Qt::Key_Escape);

        auto& arrow = ui::child(*m_form, "Str1");
        // The arrow button Str1 toggles the list: the first press opens it and the second closes
        // it.
        QTest::mousePress(&arrow, Qt::LeftButton);
        QVERIFY(quick().isVisible());
        QTest::mousePress(&arrow, Qt::LeftButton);
        QVERIFY(!quick().isVisible());
    }

    void templatePickerReplacesTheTail() {
        startForm();
        tail().setFocus();
        QTest::keyRelease(&tail(), Qt::Key_Down);
        QVERIFY(templates().isVisible());
        templates().setCurrentRow(7);
        QTest::keyClick(&templates(), Qt::Key_Return);
        QVERIFY(!templates().isVisible());
        // Row 7 is the template for FF minus the sum from byte 1.
        QCOMPARE(tail().text(), QStringLiteral("[FF - SUM_8(1..n)]"));
        QVERIFY(tail().hasFocus());

        QTest::keyClick(&tail(), Qt::Key_Return);  // the tail line never sends
        QCOMPARE(m_fx->dialogs.shown().size(), size_t(0));
        QTest::keyClick(&tail(), Qt::Key_Escape);
        // Esc empties the tail line, as it does the command line.
        QCOMPARE(tail().text(), QString());

        auto& arrow = ui::child(*m_form, "Str2");
        QTest::mousePress(&arrow, Qt::LeftButton);
        QVERIFY(templates().isVisible());
        QTest::keyClick(&templates(), Qt::Key_Escape);
        QVERIFY(!templates().isVisible());
    }

    // What the tail's checksum becomes on the wire, in text and in HEX mode.
    void checksumOnTheWire_data() {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("tailText");
        QTest::addColumn<QByteArray>("wire");
        // The expanded tail is sent after the command: *, then ABC's XOR from byte 1 as the two
        // characters 01, then CR LF from $0D$0A.
        QTest::newRow("digits as text") << false << "ABC" << "*[XOR_8 (1..n)]$0D$0A" << QByteArray("ABC*01\r\n");
        // A $ before the template turns its two digits into one raw byte, so ABC's sum C6 goes out
        // as the byte 0xC6.
        QTest::newRow("one raw byte after $") << false << "ABC" << "$[SUM_8(0..n)]$0D" << QByteArray("ABC\xC6\r");
        // In HEX mode the expanded tail " 06" is read as one more pair: 01+02+03 = 06 becomes the
        // byte 06 after 01 02 03.
        QTest::newRow("HEX pair") << true << "01 02 03" << " [SUM_8(0..n)]" << QByteArray::fromHex("01020306");
    }
    void checksumOnTheWire() {
        QFETCH(bool, hex);
        QFETCH(QString, command);
        QFETCH(QString, tailText);
        QFETCH(QByteArray, wire);
        startForm();
        // HEX mode is chosen and the tail is set before connecting and typing.
        if (hex) ui::child<QRadioButton>(*m_form, "RBHEX").setChecked(true);
        tail().setText(tailText);
        connectToDevice();
        typeAndEnter(command);
        // Reads exactly as many bytes as the expected wire holds.
        QCOMPARE(QByteArray::fromStdString(m_device->receive(static_cast<size_t>(wire.size()))), wire);
    }

    // A command sent from elsewhere gets the checksum of what is sent, not of the command line.
    void checksumCoversTheCommandBeingSent() {
        startForm();
        tail().setText(QStringLiteral("[SUM_8(0..n)]"));
        line().setText(QStringLiteral("unrelated"));
        connectToDevice();
        // Sends ABC through the send pipeline, bypassing the command line; ABC's sum C6 is
        // appended as two characters, five bytes in all.
        m_form->sendPipeline().SendPortData("ABC");
        QCOMPARE(m_device->receive(5), std::string("ABCC6"));
    }

    void missingHistoryFileIsCreated() {
        startForm();
        // A missing file is created at start as 12800 zero bytes: 50 empty slots of 256 bytes
        // each.
        QCOMPARE(readFile("OldCmd"), QByteArray(12800, '\0'));
        QCOMPARE(quick().count(), 0);
    }

    void historySurvivesARestart() {
        startForm();
        connectToDevice();
        typeAndEnter(QStringLiteral("AT"));
        typeAndEnter(QStringLiteral("ATI"));
        // AT\r and ATI\r, seven bytes.
        m_device->receive(7);
        closeForm();
        const QByteArray file = readFile("OldCmd");
        QCOMPARE(file.size(), 12800);
        // Slot 0, the newest, holds a length byte of 3 followed by ATI.
        QCOMPARE(file.left(4), QByteArray("\x03" "ATI"));
        startForm();
        QCOMPARE(items(quick()), (QStringList{"ATI", "AT"}));
        // The OldCmdList widget is loaded with the same history, in the same order.
        QCOMPARE(items(ui::child<QListWidget>(*m_form, "OldCmdList")), (QStringList{"ATI", "AT"}));
    }

    void sixtyRecordsBecomeFifty() {
        std::string sixty;
        // Sixty records, ten more than the file has slots for.
        for (int i = 1; i <= 60; ++i) sixty += historyRecord("c" + std::to_string(i));
        writeFile("OldCmd", sixty);
        startForm();
        // Only 50 are loaded, and closing saves the file back at its fixed size.
        QCOMPARE(quick().count(), 50);
        closeForm();
        QCOMPARE(readFile("OldCmd").size(), 12800);
    }

    void emptySlotBetweenCommands() {
        // Slot 1 is empty: the list skips it, but the saved file keeps every command in its slot.
        writeFile("OldCmd", historyRecord("A") + historyRecord("") + historyRecord("B"));
        startForm();
        QCOMPARE(items(quick()), (QStringList{"A", "B"}));
        closeForm();
        const QByteArray file = readFile("OldCmd");
        // Offset 256 is slot 1, still of length 0; offset 512 is slot 2, holding B.
        QCOMPARE(file.mid(256, 1), QByteArray(1, '\0'));
        QCOMPARE(file.mid(512, 2), QByteArray("\x01" "B"));
    }

    void shortFileLoadsWhatItHolds() {
        // The second record is cut to its first 100 bytes, and the file ends there.
        writeFile("OldCmd", historyRecord("A") + historyRecord("B").substr(0, 100));
        startForm();
        QCOMPARE(items(quick()), (QStringList{"A", "B"}));
        // A short file is not an error: no dialog is shown, and the file is saved back at full
        // size.
        QVERIFY(m_fx->dialogs.shown().empty());
        closeForm();
        QCOMPARE(readFile("OldCmd").size(), 12800);
    }

    void deletedHistoryIsNotRecreated() {
        startForm();
        // The file is removed while the window runs; closing must not write it again.
        QVERIFY(QFile::remove(QStringLiteral("OldCmd")));
        closeForm();
        QVERIFY(!QFile::exists(QStringLiteral("OldCmd")));
    }

    // A history that cannot be read is reported, start-up goes on, and the thing in its place
    // is neither read for ever, nor waited on, nor overwritten with an empty history.
    void unreadableHistoryIsLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("named pipe") << QStringLiteral("fifo");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    }
    void unreadableHistoryIsLeftAlone() {
        QFETCH(QString, kind);
        // Puts something other than a regular file at OldCmd: a directory, a named pipe, or a
        // symbolic link to /dev/zero, which reads as zero bytes without end.
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(QStringLiteral("OldCmd")));
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo("OldCmd", 0644), 0);
        if (kind == QLatin1String("zero")) QCOMPARE(::symlink("/dev/zero", "OldCmd"), 0);
        startForm();
        // Exactly one message, naming the file and giving kNotARegularFile.
        QCOMPARE(m_fx->dialogs.messages(),
                 QStringList{QStringLiteral("OldCmd: ") + QString::fromUtf8(platform::kNotARegularFile)});
        QCOMPARE(quick().count(), 0);
        // Nine entries in the port list show that start-up carried on past the history.
        QCOMPARE(ui::child<QComboBox>(*m_form, "ComPort").count(), 9);  // the steps after it ran
        closeForm();
        struct stat after {};
        // lstat looks at the link itself rather than at /dev/zero, so the type check shows whether
        // OldCmd was replaced.
        QCOMPARE(::lstat("OldCmd", &after), 0);
        const mode_t expected = kind == QLatin1String("folder") ? S_IFDIR : kind == QLatin1String("fifo") ? S_IFIFO : S_IFLNK;
        QCOMPARE(after.st_mode & S_IFMT, expected);
        // Closing adds no second message.
        QCOMPARE(m_fx->dialogs.messages().size(), 1);
    }

    // What a save killed in an earlier run left beside the history is cleared away.
    void leftoverOfAKilledSaveIsRemovedAtStart() {
        // A child that exits at once and is then reaped yields a process id that no running
        // process holds; the leftover file is named after it.
        const pid_t gone = ::fork();
        if (gone == 0) ::_exit(0);
        ::waitpid(gone, nullptr, 0);
        const QString leftover = QStringLiteral(".OldCmd.saving-%1").arg(gone);
        // A leftover of full history size, named after that process id.
        writeFile(leftover.toLatin1().constData(), std::string(12800, 'x'));
        writeFile("OldCmd", historyRecord("A"));
        startForm();
        // The leftover is removed at start, and the real history still loads.
        QVERIFY(!QFile::exists(leftover));
        QCOMPARE(items(quick()), QStringList{"A"});
    }
};

SARVIK_TEST_MAIN(CommandEntryTest)
#include "command_entry_test.moc"
