/*
 * Builds the main form from a fresh fixture for each case and checks it as it stands after a first
 * start. It covers title and size, each listed control's parent, geometry, caption, visibility and
 * enabled state, hints, combo and list contents, timers, start-up captions, colours, tags and
 * fonts. Other cases measure captions and speed entries against the room their controls have, and
 * resize the shown window to see the layout rules applied. The last drives the housekeeping timer
 * against the fixture's clock to check the clock label, and controls are found by object name
 * through w.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "app/window/main_form.h"
#include "app/main_form_table.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/line_view.h"
#include "ui/window/widgets.h"


class MainFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::FormFixture> m_fx = std::make_unique<testing_support::FormFixture>();
    // Created in init and released in cleanup; the fixture stays alive until the next init
    // replaces it.
    std::unique_ptr<app::TForm1> m_form;

    // Looks a child up by object name, converted to Latin-1.
    QWidget& w(const QString& name) { return ui::child(*m_form, name.toLatin1().constData()); }

private slots:
    // Each case is a first start in a folder of its own.
    void init() {
        m_fx.reset();  // the old one gives the working directory back first
        m_fx = std::make_unique<testing_support::FormFixture>();
        m_form = m_fx->makeForm();
    }
    void cleanup() { m_form.reset(); }

    void window() {
        // Size is expected at 951 by 763, the size the resize case returns to.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Sarvik v1.08"));
        QCOMPARE(m_form->size(), QSize(951, 763));
        // Form1 is also the parent name that the top-level rows of designedBounds expect.
        QCOMPARE(m_form->objectName(), QStringLiteral("Form1"));
    }

    void designedBounds_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        // Each row uses the control's name as the test row name; visible and enabled default to
        // true.
        auto row = [](const char* name, const char* parent, QRect r, const char* caption, bool visible = true,
                      bool enabled = true) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << r
                                << QString::fromUtf8(caption) << visible << enabled;
        };
        // Geometry is relative to the named parent, so controls inside Panel1 start near 0 and
        // those in MainPanel near MainPanel's own corner.
        row("Panel1", "Form1", {4, 0, 937, 25}, "");
        row("MainWindow", "Form1", {4, 28, 937, 375}, "");
        row("LogPanel", "Form1", {4, 406, 937, 45}, "");
        row("MainPanel", "Form1", {4, 452, 937, 297}, "");
        row("BTConnect", "Panel1", {0, 0, 65, 25}, "Connect");
        row("BTRescan", "Panel1", {64, 0, 65, 25}, "ReScan");
        row("ComPort", "Panel1", {128, 0, 61, 21}, "");  // the start-up scan found no port
        row("BaudRate", "Panel1", {188, 0, 61, 21}, "1200");
        row("ComBits", "Panel1", {248, 0, 37, 21}, "8");
        row("ComStopBits", "Panel1", {284, 0, 37, 21}, "1");
        row("AutoConnect", "Panel1", {324, 4, 89, 17}, "AutoConnect");
        row("TimeOutAns", "Panel1", {428, 4, 89, 17}, "TimeRX: 0");
        row("FiltrLog", "Panel1", {520, 4, 57, 19}, "");
        row("SriftText", "Panel1", {604, 4, 29, 17}, "8");
        row("StartLog", "Panel1", {696, 0, 61, 25}, "Start Log");
        row("StartStop", "Panel1", {756, 0, 61, 25}, "||");
        row("BTPalitra", "Panel1", {816, 0, 61, 25}, "Colors");
        row("BtInfo", "Panel1", {876, 0, 61, 25}, "Info");
        row("VisTime", "OutMode", {4, 16, 57, 17}, "TIME + ");
        row("RBHEX", "OutMode", {64, 24, 49, 17}, "HEX");
        // Captions are compared as UTF-8, so Cyrillic text must match exactly.
        row("RBPeriod", "InputMode", {160, 24, 81, 17}, "Период, мс:");
        row("PeriodTX", "InputMode", {244, 24, 33, 19}, "1000");
        row("CiklSend", "InputMode", {284, 24, 189, 17}, "Циклическая отправка из файла", false);
        row("PStats", "LogPanel", {668, 1, 268, 43}, "");
        row("BTClrStat", "PStats", {228, 12, 35, 21}, "0");
        row("AddStrCmd", "MainPanel", {668, 6, 261, 19}, "$0D");
        row("LBTail", "MainPanel", {668, 24, 261, 241}, "", false);
        row("STListName", "MainPanel", {8, 32, 289, 33}, "List 1", false);
        row("EditAllCmd", "MainPanel", {302, 32, 87, 33}, "Редактор");
        row("SaveF", "MainPanel", {388, 48, 93, 17}, "Сохранить", false);
        row("OldCommandsBT", "MainPanel", {480, 32, 85, 33}, "Отправленные", false);
        // ListDec shares its bounds with OldCommandsBT and starts hidden and disabled.
        row("ListDec", "MainPanel", {480, 32, 85, 33}, "<<<<<", false, false);
        row("ListInc", "MainPanel", {564, 32, 85, 33}, ">>>>>", false);
        // ButtonReadFile shares ListInc's bounds and is the one of the two visible at start.
        row("ButtonReadFile", "MainPanel", {564, 32, 85, 33}, "Из файла");
        row("RbData", "MainPanel", {668, 48, 117, 17}, "Командная строка");
        row("ButtonSend", "MainPanel", {800, 32, 129, 33}, "Отправить");
        row("Button1", "MainPanel", {8, 72, 89, 25}, "");
        row("Button8", "MainPanel", {8, 240, 89, 25}, "");
        row("Button9", "MainPanel", {96, 72, 89, 25}, "");
        row("Button48", "MainPanel", {448, 240, 201, 25}, "");
        row("Edit41", "MainPanel", {448, 72, 201, 25}, "", false);
        // The design puts the list at 8 with width 877; the resize case shows the rules placing it
        // elsewhere.
        row("OldCmdList", "MainPanel", {8, 72, 877, 193}, "", false);
        row("STH1", "MainPanel", {668, 72, 261, 17}, "Краткая справка по каждой команде");
        row("STH12", "MainPanel", {668, 248, 261, 17}, "   подвижном состоянии над нужным элементом.");
        row("STLog", "MainPanel", {8, 272, 641, 17}, "Запись в файл не ведётся");
        // STLog and StaticText1 share bounds, and STLog is the one of the two visible at start.
        row("StaticText1", "MainPanel", {8, 272, 641, 17},
            "Двойной клик по команде откроет окно редактирования справки", false);
        row("StaticText3", "MainPanel", {668, 272, 261, 17}, "TX: 0, RX: 0");
    }
    void designedBounds() {
        QFETCH(QString, control);
        QFETCH(QString, parent);
        QFETCH(QRect, bounds);
        QFETCH(QString, caption);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QWidget& c = w(control);
        // The form is not shown in this case, so visibility is checked relative to the form with
        // isVisibleTo.
        QCOMPARE(c.parentWidget()->objectName(), parent);
        QCOMPARE(c.geometry(), bounds);
        QCOMPARE(ui::caption(c), caption);
        QCOMPARE(c.isVisibleTo(m_form.get()), visible);
        QCOMPARE(c.isEnabled(), enabled);
    }

    void hints() {
        QCOMPARE(w("BTLog").toolTip(), QStringLiteral("Очистить окно лога"));
        QCOMPARE(w("RBHEX").toolTip(), QStringLiteral("Пример: \"00 01 02 03 0D 0E 12 13\""));
        QCOMPARE(w("TimeOutRx").toolTip(), QStringLiteral("Временнй интервал разделения пакетов, мс"));
        QCOMPARE(w("AddStrCmd").toolTip(),
                 QStringLiteral("Примеры: $0D$0A, *[XOR_8(1..n)]$0D$0A. Список алгоритмов расчёта контрольной "
                                "суммы появляется при нажатии \"Стрелка вниз\". "));
        // These two have a hint that is never shown: resting on them gives the help panel instead.
        QVERIFY(w("TimeOutAns").toolTip().isEmpty());
        QVERIFY(w("MainStrCmd").toolTip().isEmpty());
    }

    void lineSettingLists() {
        auto& baud = static_cast<QComboBox&>(w("BaudRate"));
        QStringList speeds;
        for (int i = 0; i < baud.count(); ++i) speeds << baud.itemText(i);
        // Fifteen speeds, lowest first, with 1200 selected at start.
        QCOMPARE(speeds,
                 (QStringList{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400",
                              "460800", "921600", "1000000", "1500000", "2000000", "3000000"}));
        QCOMPARE(baud.currentIndex(), 0);
        auto& stop = static_cast<QComboBox&>(w("ComStopBits"));
        // Entry 1 reads 1,5, with a decimal comma.
        QCOMPARE(stop.itemText(1), QStringLiteral("1,5"));
        auto& tail = static_cast<QListWidget&>(w("LBTail"));
        // Nine checksum templates, indexed from 0.
        QCOMPARE(tail.count(), 9);
        QCOMPARE(tail.item(4)->text(), QStringLiteral("[XOR_8 (1..n)]"));
        QCOMPARE(tail.item(8)->text(), QStringLiteral("[FF - SUM_8(2..n)]"));
    }

    void timers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("enabled");
        // Of these four timers, the periodic send starts disabled; the receive poll runs every
        // millisecond.
        QTest::newRow("receive poll") << "RxTimer" << 1 << true;
        QTest::newRow("housekeeping") << "CustomFunctions" << 10 << true;
        QTest::newRow("watchdog") << "CheckConnect" << 1000 << true;
        QTest::newRow("periodic send") << "TimerPeriod" << 1 << false;
    }
    void timers() {
        QFETCH(QString, name);
        QFETCH(int, interval);
        QFETCH(bool, enabled);
        // Timers are looked up through the form rather than as child widgets.
        ui::Timer& t = m_form->timer(name.toLatin1().constData());
        QCOMPARE(t.interval(), interval);
        QCOMPARE(t.isEnabled(), enabled);
    }

    void startupState() {
        // The log window holds no lines at start.
        QCOMPARE(static_cast<ui::LineView&>(w("MainWindow")).lineCount(), std::size_t(0));
        // Focus starts on the connect button.
        QCOMPARE(m_form->focusWidget(), &w("BTConnect"));
        // These fields start with the button-face background; the command list and the second
        // window differ.
        for (const char* name :
             {"FiltrLog", "MainWindow", "MainStrCmd", "AddStrCmd", "FastOldCmd", "LBTail", "CBLists"})
            QCOMPARE(ui::background(w(name)), ui::colors::clBtnFace);
        QCOMPARE(ui::background(w("OldCmdList")), ui::colors::clWindow);
        QCOMPARE(ui::background(w("SecondWindow")), ui::colors::clInfoBk);
        QCOMPARE(ui::caption(w("MinTimeWait")), QStringLiteral("MIN_T_W:  NA"));
        QCOMPARE(ui::caption(w("MaxTimeWait")), QStringLiteral("MAX_T_W: NA"));
        QCOMPARE(ui::caption(w("LRead")), QStringLiteral("Read: 0"));
        QCOMPARE(ui::caption(w("LSend")), QStringLiteral("Send: 0"));
        QCOMPARE(ui::caption(w("Str1")), QString(QChar(0x2193)));
        QCOMPARE(ui::caption(w("Str2")), QString(QChar(0x2193)));
        // Each of the 48 macro buttons and edits carries its number as its tag, and the buttons
        // are named Button1 to Button48.
        for (int n = 1; n <= 48; ++n) {
            QCOMPARE(ui::tag(m_form->macroButton(n)), n);
            QCOMPARE(ui::tag(m_form->macroEdit(n)), n);
            QCOMPARE(m_form->macroButton(n).objectName(), QStringLiteral("Button%1").arg(n));
        }
        for (int k = 1; k <= 12; ++k) QCOMPARE(ui::tag(m_form->helpLine(k)), k);
        QVERIFY(m_form->helpLine(1).font().bold());
        QVERIFY(!m_form->helpLine(2).font().bold());
    }

    // The substitute font must keep every caption inside the bounds it was designed for.
    void captionsFitTheirBounds() {
        const auto table = app::mainFormTable();
        for (const ui::ControlRow& s : table) {
            // Skipped rows: empty captions, zero width, memo, edit and combo box kinds, and
            // StartStop.
            if (s.caption.empty() || s.width == 0 || s.kind == ui::Kind::Memo || s.kind == ui::Kind::Edit ||
                s.kind == ui::Kind::ComboBox || s.name == "StartStop")
                continue;
            QWidget& c = w(QString::fromStdString(s.name));
            // Trailing blanks take no room on the screen.
            const QString shown = ui::caption(c).remove(QRegularExpression(QStringLiteral("\\s+$")));
            // Measured with the control's own font metrics.
            const int text = c.fontMetrics().horizontalAdvance(shown);
            int room = c.width();
            // Check boxes and radio buttons lose the indicator's width and the gap before the
            // label, both taken from the control's style.
            if (auto* b = qobject_cast<QAbstractButton*>(&c); b && !qobject_cast<QPushButton*>(b)) {
                // Radio buttons use the exclusive indicator metrics; other checkable buttons use
                // the check-box ones.
                const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
                const auto metric = radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth;
                const auto spacing =
                    radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing;
                room -= c.style()->pixelMetric(metric, nullptr, &c) + c.style()->pixelMetric(spacing, nullptr, &c);
            } else if (qobject_cast<QPushButton*>(&c)) {
                // Push buttons lose the style's button margin.
                room -= 2 * c.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &c) / 2;
            }
            // The failure message names the control and both pixel counts.
            QVERIFY2(text <= room, qPrintable(QStringLiteral("%1: %2 px of text in %3 px")
                                                  .arg(QString::fromStdString(s.name))
                                                  .arg(text)
                                                  .arg(room)));
        }
    }

    // Seven digits in a list made for six: each speed is seen whole, in the pop-up and in the
    // edit field once chosen (where the chosen text ends with the cursor), however narrow.
    void speedsAreSeenWhole() {
        // Shown and exposed so that the pop-up view and the line edit have real sizes.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        auto& baud = static_cast<QComboBox&>(w("BaudRate"));
        // All speeds are listed at once, with no scrolling.
        QCOMPARE(baud.maxVisibleItems(), baud.count());
        QCOMPARE(baud.width(), 61);
        QLineEdit& edit = *baud.lineEdit();
        for (int i = 0; i < baud.count(); ++i) {
            const QString item = baud.itemText(i);
            // Each item's text must be narrower than the pop-up's minimum width.
            QVERIFY2(baud.view()->fontMetrics().horizontalAdvance(item) < baud.view()->minimumWidth(),
                     qPrintable(item));
            baud.setCurrentIndex(i);
            // end(false) moves the cursor past the last character without selecting, so the cursor
            // rectangle marks where the text ends.
            edit.end(false);
            const int text = QFontMetrics(edit.font()).horizontalAdvance(item);
            const int cursor = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            // The cursor's centre must lie at or past the text width and inside the edit, so no
            // digit is cut off on either side.
            QVERIFY2(cursor >= text,
                     qPrintable(
                         QStringLiteral("%1: cursor at %2, %3 px of text").arg(item).arg(cursor).arg(text)));
            QVERIFY2(cursor <= edit.width(), qPrintable(item));
        }
        // A speed that fits keeps the list's own font.
        baud.setCurrentIndex(0);
        // 1200 fits, so the edit is expected to keep the combo's font.
        QCOMPARE(edit.font(), baud.font());
    }

    // A real resize of the shown window goes through the rules.
    void resizingTheWindowAppliesTheRules() {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // 70 wider and 40 taller than the designed 951 by 763.
        m_form->resize(951 + 70, 763 + 40);
        // QTRY_COMPARE keeps processing events until the layout catches up with the resize, or
        // times out.
        QTRY_COMPARE(w("FiltrLog").width(), 127);
        // The same bounds layout_test expects for column 6 at +70.
        QCOMPARE(w("Button41").geometry(), QRect(498, 72, 221, 25));
        // The height rule gives log 375 + 40 = 415, MainPanel 452 + 40 = 492 and LogPanel 407 + 40
        // = 447.
        QCOMPARE(w("MainWindow").height(), 415);
        QCOMPARE(w("MainPanel").y(), 492);
        QCOMPARE(w("LogPanel").y(), 447);
        m_form->resize(951, 763);
        // Back at the designed size the filter returns to 57 and column 6 to 448 and 201.
        QTRY_COMPARE(w("FiltrLog").width(), 57);
        QCOMPARE(w("Button41").geometry(), QRect(448, 72, 201, 25));
        // Back at the designed width the rules, not the design, decide where the list stands.
        QCOMPARE(w("OldCmdList").geometry(), QRect(4, 72, 929, 193));
    }

    void clockLabelShowsTheTimeOfDay() {
        m_fx->clock.set({2026, 12, 14, 1, 9, 5, 3, 7});
        // The housekeeping timer's handler refreshes the clock label from the fixture's clock.
        m_form->CustomFunctionsTimer();
        // Hours, minutes and seconds are zero-padded and the milliseconds left out.
        QCOMPARE(ui::caption(w("TextTime")), QStringLiteral("09:05:03"));
        m_fx->clock.set({2026, 12, 14, 1, 23, 59, 59, 999});
        m_form->CustomFunctionsTimer();
        // 999 ms is cut off, not rounded into the next second.
        QCOMPARE(ui::caption(w("TextTime")), QStringLiteral("23:59:59"));
    }
};

SARVIK_TEST_MAIN(MainFormTest)
#include "main_form_test.moc"
