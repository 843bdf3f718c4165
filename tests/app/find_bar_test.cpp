#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <memory>

#include "serial/log_format.h"
#include "serial/window/find_bar.h"
#include "serial/window/log_file.h"
#include "serial/window/log_view.h"
#include "serial/window/receive_assembly.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/cp1251.h"
#include "ui/window/line_view.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::PtyDevice;

namespace {

QString findLines(int from, int count, const char* prefix = "n=") {
    QStringList out;
    for (int i = from; i < from + count; ++i) out << prefix + QString::number(i);
    return out.join(QChar('\r')) + QChar('\r');
}

}  // namespace

// The find bar of the main window, as the user drives it with keys and its buttons.
class FindBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;

    ui::LineView& live() { return ui::child<ui::LineView>(*m_form, "MainWindow"); }
    QPlainTextEdit& frozen() { return ui::child<QPlainTextEdit>(*m_form, "SecondWindow"); }
    serial::FindBar& bar() { return m_form->findBar(); }
    QLabel& count() { return ui::child<QLabel>(bar(), "FindCount"); }

    // The bar's text field, found as a screen reader names it.
    QLineEdit* field() {
        for (QLineEdit* edit : bar().findChildren<QLineEdit*>())
            if (QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name) == QStringLiteral("Найти"))
                return edit;
        return nullptr;
    }

    // A packet as the engine hands it over, the device having stopped after it.
    void received(const QString& text) {
        const std::string bytes = ui::toCp1251(text);
        serial::ReceivedPacket packet;
        packet.bytes = bytes;
        const auto body = serial::receivedBody(packet.bytes, false);
        packet.body = body;
        m_form->logView().ReadBufRxInLog(packet);
    }

    // The device prints; polls run on the test clock until the packet has gone to the window.
    void deviceSays(const QString& text) {
        const std::string bytes = ui::toCp1251(text);
        m_device->send(bytes);
        QVERIFY(m_fx->waitQueued(std::uint32_t(bytes.size())));
        m_form->RxTimerTimer();
        m_fx->clock.advanceMs(m_form->receive().TimeRX() + 1);
        m_form->RxTimerTimer();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : m_form.get(), static_cast<Qt::Key>(key), modifiers);
    }

    // Typed a character at a time, as a keyboard of any layout types it.
    void type(const QString& text) {
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, field(), Qt::Key_unknown, QString(c), {});
    }

    void openAndType(const QString& text) {
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar().isVisible());
        QCOMPARE(QApplication::focusWidget(), field());
        type(text);
    }

    // The lines that the live view's current match and all its matches lie in.
    int currentLine() {
        const std::size_t i = live().currentMatch();
        return i == ui::LineView::kNoMatch ? -1 : static_cast<int>(live().matches()[i].line);
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        m_fx->clock.setWeekMs(10 * 3600000);
        m_form = m_fx->makeForm();
        ui::child<QCheckBox>(*m_form, "VisTime").setChecked(false);
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    // Enter, F3 and the Next button step on, their Shift forms and Previous step back,
    // each round from the last place to the first; the count says which place is shown.
    void keysStep_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("lines");  // the current match's line after each key
        QTest::addColumn<QString>("shown");
        using K = QStringList;
        using L = QList<int>;
        QTest::newRow("Enter") << "error" << false << K{"Enter", "Enter"} << L{2, 3} << "3 из 3";
        QTest::newRow("Enter comes round") << "error" << false << K{"Enter", "Enter", "Enter"} << L{2, 3, 0}
                                           << "1 из 3";
        QTest::newRow("Shift+Enter goes round back") << "error" << false << K{"Shift+Enter", "Shift+Enter"}
                                                     << L{3, 2} << "2 из 3";
        QTest::newRow("F3 and Shift+F3") << "error" << false << K{"F3", "F3", "Shift+F3"} << L{2, 3, 2} << "2 из 3";
        QTest::newRow("the buttons") << "error" << false << K{"Next", "Previous", "Previous"} << L{2, 0, 3}
                                     << "3 из 3";
        QTest::newRow("case kept") << "ERROR" << true << K{"Enter", "Enter"} << L{3, 0} << "1 из 2";
        QTest::newRow("Cyrillic, case folded") << QStringLiteral("ошибка") << false << K{"Enter"} << L{5}
                                               << "2 из 2";
        QTest::newRow("Cyrillic, case kept") << QStringLiteral("ошибка") << true << K{"Enter"} << L{5} << "1 из 1";
        QTest::newRow("nothing found") << "timeout" << false << K{"Enter", "F3"} << L{-1, -1} << "Не найдено";
    }
    void keysStep() {
        QFETCH(QString, pattern);
        QFETCH(bool, matchCase);
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, lines);
        QFETCH(QString, shown);
        received(QStringLiteral("ERROR 1\rok\rerror 2\rERROR 3\rОшибка 4\rошибка 5\r"));
        press(Qt::Key_F, Qt::ControlModifier);
        ui::child<QCheckBox>(bar(), "FindCase").setChecked(matchCase);
        type(pattern);
        QList<int> got;
        for (const QString& key : keys) {
            if (key == "Next" || key == "Previous") {
                QTest::mouseClick(&ui::child(bar(), key == "Next" ? "FindNext" : "FindPrevious"), Qt::LeftButton);
                field()->setFocus();
            } else {
                press(key.endsWith("F3") ? Qt::Key_F3 : Qt::Key_Return,
                      key.startsWith("Shift") ? Qt::ShiftModifier : Qt::NoModifier);
            }
            got << currentLine();
        }
        QCOMPARE(got, lines);
        QCOMPARE(count().text(), shown);
    }

    // Every place is found, more than one in a line, in what a line shows: its time
    // stamp, and the pairs of a HEX packet.
    void highlightedRanges_data() {
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QList<QPoint>>("places");  // line, column
        QTest::addColumn<int>("length");
        using P = QList<QPoint>;
        QTest::newRow("two in a line") << false << false << "ab" << P{{0, 0}, {0, 3}, {2, 1}} << 2;
        QTest::newRow("in the stamp") << true << false << "10:00" << P{{0, 3}, {1, 3}, {2, 3}} << 5;
        QTest::newRow("HEX pairs") << false << true << "62 0D" << P{{0, 3}, {0, 15}} << 5;
    }
    void highlightedRanges() {
        QFETCH(bool, withTime);
        QFETCH(bool, hex);
        QFETCH(QString, pattern);
        QFETCH(QList<QPoint>, places);
        QFETCH(int, length);
        ui::child<QCheckBox>(*m_form, "VisTime").setChecked(withTime);
        if (hex) {
            ui::child<QRadioButton>(*m_form, "RBHEX").setChecked(true);
            serial::ReceivedPacket packet;
            const std::string bytes = "ab\r ab\r";
            packet.bytes = bytes;
            packet.mode = serial::OutputMode::Hex;
            const auto body = serial::receivedBody(bytes, true);
            packet.body = body;
            m_form->logView().ReadBufRxInLog(packet);
        } else {
            for (const char* line : {"ab ab\r", "-\r", "xab\r"}) received(QString::fromLatin1(line));
        }
        openAndType(pattern);
        QList<QPoint> got;
        for (const auto& m : live().matches()) got << QPoint(int(m.line), int(m.column));
        QCOMPARE(got, places);
        QCOMPARE(int(live().matchLength()), length);
    }

    // What is drawn: the current place in the strong colour, the others in the pale one,
    // and neither once the bar is closed.
    void highlightDrawn() {
        received(QStringLiteral("ERROR 1\rok\rERROR 2\r"));
        openAndType(QStringLiteral("ERROR"));
        auto colours = [this] {
            const QImage image = live().viewport()->grab().toImage();
            bool strong = false, pale = false;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb c = image.pixel(x, y) & 0xFFFFFF;
                    strong = strong || c == 0xFF9632;
                    pale = pale || c == 0xFFEC78;
                }
            return std::pair{strong, pale};
        };
        QCOMPARE(colours(), (std::pair{true, true}));
        press(Qt::Key_Escape);
        QCOMPARE(colours(), (std::pair{false, false}));
    }

    // Lines keep coming from the device while the bar is open: each is in the view as soon
    // as its packet is cut, and searched; the view stays on the match, and after the bar
    // closes it follows the end again, if it did before.
    void receivesWhileOpen_data() {
        QTest::addColumn<bool>("scrolledAway");
        QTest::addColumn<int>("matchLine");
        QTest::newRow("at the end, the match far above") << false << 42;
        QTest::newRow("at the end, the match in sight") << false << 99;
        QTest::newRow("scrolled away") << true << 42;
    }
    void receivesWhileOpen() {
        QFETCH(bool, scrolledAway);
        QFETCH(int, matchLine);
        const QString pattern = QStringLiteral("n=%1").arg(matchLine);
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
        for (int block = 0; block < 4; ++block) deviceSays(findLines(block * 25, 25));
        QCOMPARE(live().lineCount(), std::size_t{100});
        if (scrolledAway) live().verticalScrollBar()->setValue(10);
        live().setFocus();
        openAndType(pattern);
        QCOMPARE(currentLine(), matchLine);
        QCOMPARE(count().text(), QStringLiteral("1 из 1"));
        const int top = live().topRow();
        QVERIFY(top <= matchLine && matchLine < top + live().visibleRows());

        deviceSays(findLines(100, 25));
        deviceSays(QStringLiteral("again ") + pattern + QChar('\r'));
        QCOMPARE(live().lineCount(), std::size_t{126});
        QCOMPARE(live().shownLine(125), ui::toCp1251(QStringLiteral("again ") + pattern));
        QCOMPARE(live().topRow(), top);
        QCOMPARE(currentLine(), matchLine);
        QCOMPARE(count().text(), QStringLiteral("1 из 2"));
        press(Qt::Key_Return);
        QCOMPARE(currentLine(), 125);
        press(Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(currentLine(), matchLine);
        const int onMatch = live().topRow();

        press(Qt::Key_Escape);
        QVERIFY(bar().isHidden());
        QCOMPARE(live().atEnd(), !scrolledAway);
        if (scrolledAway) QCOMPARE(live().topRow(), onMatch);
        const int after = live().topRow();
        deviceSays(findLines(200, 25));
        QCOMPARE(live().atEnd(), !scrolledAway);
        if (scrolledAway) QCOMPARE(live().topRow(), after);
    }

    // The housekeeping still empties a window of more than 5000 lines while the bar is
    // open; the places go with the lines, and those in lines that come after are found.
    void limitWithBarOpen_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<int>("linesAfter");
        QTest::newRow("5000 kept") << 5000 << "2 из 2" << 5000;
        QTest::newRow("5001 emptied") << 5001 << "Не найдено" << 0;
    }
    void limitWithBarOpen() {
        QFETCH(int, lines);
        QFETCH(QString, shownAfter);
        QFETCH(int, linesAfter);
        received(QStringLiteral("mark first\r") + findLines(1, lines - 2) + QStringLiteral("mark last\r"));
        openAndType(QStringLiteral("mark"));
        // The view was at the end: the place nearest it is shown.
        QCOMPARE(count().text(), QStringLiteral("2 из 2"));
        m_form->CustomFunctionsTimer();
        QCOMPARE(int(live().lineCount()), linesAfter);
        QCOMPARE(count().text(), shownAfter);
        received(QStringLiteral("mark again\r"));
        QCOMPARE(live().shownLine(live().lineCount() - 1), std::string("mark again"));
        QCOMPARE(int(bar().matchCount()), linesAfter == 0 ? 1 : 3);
        if (linesAfter == 0) QCOMPARE(count().text(), QStringLiteral("1 из 1"));
    }

    // In the frozen copy the bar finds what the copy holds, lines that arrive meanwhile
    // not; the live view is searched again once the log goes on.
    void frozenCopy() {
        received(QStringLiteral("ERROR 1\rok\rerror 2\r"));
        QTest::mouseClick(&ui::child(*m_form, "StartStop"), Qt::LeftButton);
        QVERIFY(frozen().isVisible());
        openAndType(QStringLiteral("error"));
        const int second = frozen().document()->findBlockByNumber(2).position();
        QCOMPARE(bar().frozenMatches(), (std::vector<int>{0, second}));
        QCOMPARE(count().text(), QStringLiteral("1 из 2"));
        press(Qt::Key_Return);
        QCOMPARE(count().text(), QStringLiteral("2 из 2"));
        QCOMPARE(frozen().textCursor().position(), second);
        const auto marks = frozen().extraSelections();
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[1].cursor.selectionStart(), second);
        QCOMPARE(marks[1].cursor.selectedText(), QStringLiteral("error"));
        QCOMPARE(marks[1].format.background().color(), QColor(255, 150, 50));
        QCOMPARE(marks[0].format.background().color(), QColor(255, 236, 120));

        received(QStringLiteral("error 3\r"));
        QCOMPARE(count().text(), QStringLiteral("2 из 2"));
        QTest::mouseClick(&ui::child(*m_form, "StartStop"), Qt::LeftButton);
        QVERIFY(live().isVisible());
        QVERIFY(bar().isVisible());
        QCOMPARE(int(bar().matchCount()), 3);
        QVERIFY(frozen().extraSelections().isEmpty());
        QCOMPARE(live().lineCount(), std::size_t{4});
    }

    // Esc closes the bar from any of its controls; the places are no longer marked.
    void escCloses_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("the field") << "FindText";
        QTest::newRow("match case") << "FindCase";
        QTest::newRow("Next") << "FindNext";
    }
    void escCloses() {
        QFETCH(QString, focus);
        received(QStringLiteral("ERROR 1\r"));
        openAndType(QStringLiteral("ERR"));
        QCOMPARE(count().text(), QStringLiteral("1 из 1"));
        ui::child(bar(), focus.toLatin1().constData()).setFocus();
        press(Qt::Key_Escape);
        QVERIFY(bar().isHidden());
        QVERIFY(live().matches().empty());
        QCOMPARE(QApplication::focusWidget(), &live());
        // Opened again, it finds its text at once.
        press(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(field()->selectedText(), QStringLiteral("ERR"));
        QCOMPARE(count().text(), QStringLiteral("1 из 1"));
    }

    // The bar lies over the bottom of the log, inside its frame, in the live view and the
    // frozen copy alike, and no control of the window moves.
    void overTheLog() {
        QList<QRect> before;
        const auto controls = m_form->findChildren<QWidget*>();
        for (QWidget* w : controls) before << w->geometry();
        press(Qt::Key_F, Qt::ControlModifier);
        for (int i = 0; i < controls.size(); ++i)
            if (!bar().isAncestorOf(controls[i]) && controls[i] != &bar()) QCOMPARE(controls[i]->geometry(), before[i]);
        for (QAbstractScrollArea* view : {static_cast<QAbstractScrollArea*>(&live()),
                                          static_cast<QAbstractScrollArea*>(&frozen())}) {
            if (view == &frozen()) QTest::mouseClick(&ui::child(*m_form, "StartStop"), Qt::LeftButton);
            const QRect area = view->geometry().adjusted(view->frameWidth(), 0, -view->frameWidth(), -view->frameWidth());
            QVERIFY2(area.contains(bar().geometry()), qPrintable(QString::number(bar().geometry().top())));
            QCOMPARE(bar().geometry().bottom(), area.bottom());
        }
    }

    // Neither the filter nor the log file see a difference while the bar is open.
    void logFileAndFilterUnchanged_data() {
        QTest::addColumn<bool>("barOpen");
        QTest::newRow("bar closed") << false;
        QTest::newRow("bar open") << true;
    }
    void logFileAndFilterUnchanged() {
        QFETCH(bool, barOpen);
        ui::child<QLineEdit>(*m_form, "FiltrLog").setText(QStringLiteral("n="));
        QTest::mouseClick(&ui::child(*m_form, "StartLog"), Qt::LeftButton);
        QVERIFY(m_form->logFile().LogRecording());
        if (barOpen) openAndType(QStringLiteral("n=1"));
        for (const char* packet : {"n=1\r", "skip\r", "n=12\r"}) received(QString::fromLatin1(packet));
        QCOMPARE(live().toPlainText(), QStringLiteral("n=1\nn=12"));
        const QString name = QString::fromStdString(m_form->logFile().LogFileName());
        m_form->logFile().close();
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("n=1\r\r\nn=12\r\r\n"));
    }
};

SARVIK_TEST_MAIN(FindBarTest)
#include "find_bar_test.moc"
