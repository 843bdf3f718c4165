/*
 * Drives the main window through its command-file view, using a fake clock, recorded dialogs and a
 * pseudo-terminal standing in for the serial port. Each test gets a fresh fixture, device and form
 * from init(), and cleanup() drops them. load() queues a path as the answer to the next open-file
 * dialog and clicks the read button, which then reads "Назад" until it is clicked again to leave
 * the view. Sends are checked by reading the bytes that reach the device. Answers are written from
 * the device, and the receive and period handlers are called by hand after the fake clock is
 * moved.
 */
#include "commands/window/command_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstring>
#include <memory>

#include "commands/command_list.h"
#include "commands/window/send_modes.h"
#include "platform/record_file.h"
#include "serial/window/send_pipeline.h"
#include "support/bytes_read.h"
#include "support/file_bytes.h"
#include "support/form_fixture.h"
#include "support/list_items.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::PtyDevice;

namespace {}  // namespace

// Loading a command file, taking its entries, playing it back and leaving its view.
class CommandFileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;

    // The widget type defaults to QWidget, so visibility and size checks need no type argument.
    template <class T = QWidget>
    T& w(const char* name) {
        return ui::child<T>(*m_form, name);
    }
    QListWidget& list() { return w<QListWidget>("OldCmdList"); }
    QPushButton& readFile() { return w<QPushButton>("ButtonReadFile"); }
    QLabel& title() { return w<QLabel>("STListName"); }

    QString writeCommandFile(const char* name, const std::string& bytes) {
        const QString path = QDir::current().absoluteFilePath(QString::fromLatin1(name));
        QFile f(path);
        // On failure the path comes back empty, and that empty path is what load() would offer to
        // the dialog.
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    void load(const QString& path) {
        // The answer is queued before the click because the click handler opens the dialog.
        m_fx->dialogs.answerOpenFile(path);
        QTest::mouseClick(&readFile(), Qt::LeftButton);
    }
    void tickPeriod(int ms) {
        m_fx->clock.advanceMs(ms);
        // The handler is called only while the form keeps its period timer enabled, as a real
        // timer would behave; once playback stops the timer, further ticks do nothing.
        if (m_form->timer("TimerPeriod").isEnabled()) m_form->TimerPeriodTimer();
    }
    void answer(const std::string& bytes) {
        m_device->send(bytes);
        // Waits until the form's side has queued all the answer's bytes, then fires the receive
        // handler, moves the clock 1 ms and fires it again.
        QVERIFY(m_fx->waitQueued(static_cast<std::uint32_t>(bytes.size())));
        m_form->RxTimerTimer();
        m_fx->clock.advanceMs(1);
        m_form->RxTimerTimer();
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        m_fx->clock.setWeekMs(10 * 3600000);
        m_form = m_fx->makeForm();
        m_form->show();
        // The window must be active so that the focus check in takingAnEntry can hold.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        // Drops objects in reverse order of creation, so the form goes while the device and the
        // fixture that made it still exist.
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    // The file's commands take the place of the macro buttons; what belongs to the macro
    // lists gives way; the cyclic box can be ticked only where it has a meaning.
    void loadingShowsTheView_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("cyclicEnabled");
        QTest::newRow("manual") << "RBManual" << false;
        QTest::newRow("on selection") << "RBSel" << false;
        QTest::newRow("after answer") << "RBAfterAns" << true;
        QTest::newRow("periodic") << "RBPeriod" << true;
    }
    void loadingShowsTheView() {
        QFETCH(QString, mode);
        QFETCH(bool, cyclicEnabled);
        // The send mode is set before the file is loaded, so the cyclic box's enabled state comes
        // from the mode chosen beforehand.
        w<QRadioButton>(mode.toLatin1().constData()).setChecked(true);
        const QString path = writeCommandFile("three.txt", "AT\r\nATI\r\nATZ\r\n");
        load(path);
        QCOMPARE(items(list()), (QStringList{"AT", "ATI", "ATZ"}));
        QVERIFY(list().isVisible());
        QVERIFY(list().selectedItems().isEmpty());
        QCOMPARE(readFile().text(), QStringLiteral("Назад"));
        QCOMPARE(title().text(), path);
        QVERIFY(title().isVisible());
        QVERIFY(title().toolTip().isEmpty());
        // The title's width follows the read button's x position: with the button at 564 it is 8 +
        // 564 - 20 = 552.
        QCOMPARE(title().width(), 8 + 564 - 20);
        for (const char* hidden : {"CBLists", "EditAllCmd", "RBName", "RbData"})
            QVERIFY2(!w(hidden).isVisible(), hidden);
        QVERIFY(w("SendStart").isVisible());
        QVERIFY(w("CiklSend").isVisible());
        QCOMPARE(w("CiklSend").isEnabled(), cyclicEnabled);
        QVERIFY(m_form->commandList().loaded);
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }

    void cancelledDialogChangesNothing() {
        QTest::mouseClick(&readFile(), Qt::LeftButton);
        // No answer is queued, so the one dialog that is shown counts as cancelled.
        QCOMPARE(m_fx->dialogs.shown().size(), size_t(1));
        QCOMPARE(readFile().text(), QStringLiteral("Из файла"));
        QVERIFY(w("CBLists").isVisible());
        QVERIFY(!list().isVisible());
        QVERIFY(!m_form->commandList().loaded);
    }

    // At most 500 lines are read; when the file held that many, the user is told after the
    // list is filled.
    void bigFiles_data() {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("big");
        QTest::newRow("3 lines") << 3 << 3 << false;
        QTest::newRow("500 lines") << 500 << 500 << true;
        QTest::newRow("600 lines") << 600 << 500 << true;
    }
    void bigFiles() {
        QFETCH(int, lineCount);
        QFETCH(int, listed);
        QFETCH(bool, big);
        int listedAtMessage = -1;
        // Runs while the message box is open and records how many entries are listed at that
        // moment, which shows whether the list was filled before the message.
        m_fx->dialogs.whileOpen = [&](const testing_support::RecordingDialogs::Shown&) {
            listedAtMessage = list().count();
        };
        load(writeCommandFile("many.txt", numberedLines(lineCount)));
        QCOMPARE(list().count(), listed);
        // The last item's text shows that the first lines were kept: the 600-line file stops at
        // "c500".
        QCOMPARE(list().item(listed - 1)->text(), QStringLiteral("c%1").arg(listed));
        QCOMPARE(m_fx->dialogs.messages(), big ? QStringList{QStringLiteral("Большой файл")} : QStringList{});
        if (big) QCOMPARE(listedAtMessage, listed);
    }

    void emptyAndLongLines() {
        // The literal is split so that the C after \x1A is not read as part of the hex escape. The
        // 300-character line is dropped, a bare LF also ends a line, and 0x1A ends the reading, so
        // "C" is never listed.
        load(writeCommandFile("odd.txt", "A\r\n\r\n" + std::string(300, 'z') +
                                             "\r\nB\n\x1A"
                                             "C\r\n"));
        QCOMPARE(items(list()), (QStringList{"A", "", "B"}));
        QCOMPARE(m_form->commandList().entries, (std::vector<std::string>{"A", "", "B"}));
    }

    // A file of one endless line (a disk image picked by mistake) is read only so far: the
    // lines before it are listed, and the user is told that the file is too big.
    void endlessLineEndsTheReading() {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("image.bin"));
        // Writes the lines at the front of a file of 1 GiB (1 << 30 bytes), most of which is one
        // line with no end.
        QVERIFY(testing_support::writeSparseFile(path, "A\r\n" + QByteArray(300, 'z') + "\r\nB\r\n",
                                                 qint64(1) << 30));
        const qint64 before = testing_support::bytesReadSoFar();
        load(path);
        const qint64 read = testing_support::bytesReadSoFar() - before;
        QCOMPARE(items(list()), (QStringList{"A", "B"}));
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Большой файл")});
        // Less than 16 MiB (16 << 20 bytes) of the 1 GiB file may be read.
        QVERIFY2(before >= 0 && read < (16 << 20), qPrintable(QString::number(read)));
    }

    // A file that cannot be read is reported with the system's words; the view stays,
    // empty, and "Назад" leaves it.
    void unreadableFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("folder") << "folder";
    }
    void unreadableFile() {
        QFETCH(QString, kind);
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("commands"));
        // Both rows use the same path: "missing" leaves it absent, while "folder" creates a
        // directory there.
        if (kind == "folder") QVERIFY(QDir().mkdir(path));
        load(path);
        // A missing file reports the C library's text for ENOENT in the local 8-bit encoding; a
        // folder reports the platform's own constant.
        const QString why = kind == "folder" ? QString::fromUtf8(platform::kNotARegularFile)
                                             : QString::fromLocal8Bit(std::strerror(ENOENT));
        QCOMPARE(m_fx->dialogs.messages(), QStringList{path + QStringLiteral(": ") + why});
        QCOMPARE(list().count(), 0);
        QVERIFY(list().isVisible());
        QCOMPARE(readFile().text(), QStringLiteral("Назад"));
        QTest::mouseClick(&readFile(), Qt::LeftButton);
        QCOMPARE(readFile().text(), QStringLiteral("Из файла"));
        QVERIFY(!list().isVisible());
    }

    void leavingGivesThePanelBack() {
        ui::child<QComboBox>(*m_form, "CBLists").setCurrentIndex(6);
        // setCurrentIndex alone does not emit activated(), which only a user's choice sends, so
        // the signal is emitted by hand.
        emit ui::child<QComboBox>(*m_form, "CBLists").activated(6);
        load(writeCommandFile("three.txt", "AT\r\nATI\r\nATZ\r\n"));
        QTest::mouseClick(&readFile(), Qt::LeftButton);
        QCOMPARE(readFile().text(), QStringLiteral("Из файла"));
        QVERIFY(!m_form->commandList().loaded);
        QVERIFY(m_form->commandList().entries.empty());
        // Index 6 of the selector shows up as "List 7".
        QCOMPARE(title().text(), QStringLiteral("List 7"));
        QCOMPARE(title().toolTip(), QStringLiteral("Список откроется по двойному клику"));
        QVERIFY(!title().isVisible());
        QCOMPARE(title().width(), w("CBLists").width());
        QCOMPARE(list().count(), 0);
        for (const char* hidden : {"OldCmdList", "CiklSend", "SendStart"})
            QVERIFY2(!w(hidden).isVisible(), hidden);
        for (const char* shown : {"CBLists", "EditAllCmd", "RBName", "RbData"})
            QVERIFY2(w(shown).isVisible(), shown);
    }

    // Once the view has been left, every send refreshes the quick history list at once;
    // before, and while the view is shown, it does not.
    void historyFollowsTheSendsOnceTheViewIsLeft() {
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        QListWidget& quick = w<QListWidget>("FastOldCmd");
        // "A" is sent before any file is loaded, and "B" while the view is shown; neither appears
        // until the view has been left and "C" is sent.
        m_form->sendPipeline().SendPortData("A");
        QCOMPARE(quick.count(), 0);
        load(writeCommandFile("one.txt", "X\r\n"));
        m_form->sendPipeline().SendPortData("B");
        QCOMPARE(quick.count(), 0);
        QTest::mouseClick(&readFile(), Qt::LeftButton);
        m_form->sendPipeline().SendPortData("C");
        QCOMPARE(items(quick), (QStringList{"C", "B", "A"}));
        // Reads the six bytes the three sends wrote, each command followed by its CR as in the
        // other tests.
        m_device->receive(6);
    }

    // Taking an entry sends it in the on-select mode and otherwise puts it into the command
    // line; a click on the entry already taken takes it again; the keys take the next one.
    void takingAnEntry() {
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        load(writeCommandFile("three.txt", "AT\r\nATI\r\nATZ\r\n"));
        QLineEdit& line = w<QLineEdit>("MainStrCmd");
        line.setText(QStringLiteral("old"));
        w<QRadioButton>("RBSel").setChecked(true);
        // Clicks at the centre of the second entry's rectangle, so the click lands on "ATI".
        const QPoint second = list().visualItemRect(list().item(1)).center();
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(m_device->receive(4), std::string("ATI\r"));
        QCOMPARE(line.text(), QStringLiteral("old"));
        QVERIFY(line.hasFocus());
        QVERIFY(list().isEnabled());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(m_device->receive(4), std::string("ATI\r"));
        list().setFocus();
        // The Down key moves the selection to "ATZ", and that selection alone sends it.
        QTest::keyClick(list().viewport(), Qt::Key_Down);
        QCOMPARE(m_device->receive(4), std::string("ATZ\r"));
        // "ATZ" is the last of three entries, so the next index wraps to 0.
        QCOMPARE(m_form->sendModes().nextIndex(), 0);

        w<QRadioButton>("RBManual").setChecked(true);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {},
                          list().visualItemRect(list().item(0)).center());
        QCOMPARE(line.text(), QStringLiteral("AT"));
        // In manual mode the click only fills the command line, so nothing reaches the device.
        QCOMPARE(m_device->drain(), std::string());
    }

    void periodicPlaybackFromAFile() {
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        load(writeCommandFile("three.txt", "c1\r\nc2\r\nc3\r\n"));
        w<QLineEdit>("PeriodTX").setText(QStringLiteral("100"));
        w<QRadioButton>("RBPeriod").setChecked(true);
        for (const char* expected : {"c1\r", "c2\r", "c3\r"}) {
            // 101 ms is more than the 100 ms period, so each tick opens a slot and sends one
            // entry.
            tickPeriod(101);
            QCOMPARE(m_device->receive(3), std::string(expected));
        }
        // The fourth tick finds no entries left; without the cyclic box it reports that all were
        // sent and stops the timer.
        tickPeriod(101);
        QCOMPARE(m_fx->dialogs.messages(), QStringList{QStringLiteral("Все команды отправлены")});
        QVERIFY(!m_form->timer("TimerPeriod").isEnabled());
    }

    void cyclicPlaybackAfterEachAnswer() {
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        w<QRadioButton>("RBAfterAns").setChecked(true);
        load(writeCommandFile("three.txt", "c1\r\nc2\r\nc3\r\n"));
        w<QCheckBox>("CiklSend").setChecked(true);
        QTest::mouseClick(&w("SendStart"), Qt::LeftButton);
        QCOMPARE(m_device->receive(3), std::string("c1\r"));
        // After "c3" the answer starts the list again at "c1" at once, because the cyclic box is
        // ticked.
        for (const char* expected : {"c2\r", "c3\r", "c1\r", "c2\r"}) {
            answer("OK\r\n");
            QCOMPARE(m_device->receive(3), std::string(expected));
        }
    }

    // A file written for sarvik-run plays in the window too: its expectation lines are
    // neither listed nor sent, and the after-answer chain goes from command to command.
    void expectationLinesAreSkipped() {
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        w<QRadioButton>("RBAfterAns").setChecked(true);
        // Lines starting with "=> " are expectations; only "AT" and "ATI" remain as entries.
        load(writeCommandFile("checked.txt",
                              "=> await READY\r\nAT\r\n=> contains OK\r\n=> within 200\r\nATI\r\n"
                              "=> matches V\\d\r\n"));
        QCOMPARE(items(list()), (QStringList{"AT", "ATI"}));
        QTest::mouseClick(&w("SendStart"), Qt::LeftButton);
        QCOMPARE(m_device->receive(3), std::string("AT\r"));
        answer("OK\r\n");
        QCOMPARE(m_device->receive(4), std::string("ATI\r"));
        answer("V1\r\n");
        // The answer to the last command ends the chain, since the cyclic box is not ticked here.
        QCOMPARE(m_device->drain(), std::string());
    }

    // Another file starts again from its first command.
    void anotherFileStartsFromItsFirstCommand() {
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        load(writeCommandFile("a.txt", "a1\r\na2\r\n"));
        QTest::mouseClick(&w("SendStart"), Qt::LeftButton);
        QCOMPARE(m_device->receive(3), std::string("a1\r"));
        QTest::mouseClick(&readFile(), Qt::LeftButton);
        load(writeCommandFile("b.txt", "b1\r\nb2\r\n"));
        // Loading b.txt resets the next index to 0, even though a.txt had moved it past "a1".
        QCOMPARE(m_form->sendModes().nextIndex(), 0);
        QTest::mouseClick(&w("SendStart"), Qt::LeftButton);
        QCOMPARE(m_device->receive(3), std::string("b1\r"));
    }

    // The file's name stays in place of the list selector.
    void titleStaysWhileLoaded() {
        load(writeCommandFile("three.txt", "AT\r\n"));
        // While a file is loaded, a double click on the title leaves the title in place and keeps
        // the list selector hidden.
        QTest::mouseDClick(&title(), Qt::LeftButton);
        QVERIFY(title().isVisible());
        QVERIFY(!w("CBLists").isVisible());
        // Widening by 70 px moves the read button from 564 to 634; QTRY_COMPARE waits for the
        // layout to settle.
        m_form->resize(951 + 70, 763);
        QTRY_COMPARE(readFile().x(), 564 + 70);
        // The title grows with the button, to 8 + 634 - 20 = 622.
        QCOMPARE(title().width(), 8 + 564 + 70 - 20);
    }
};

SARVIK_TEST_MAIN(CommandFileTest)
#include "command_file_test.moc"
