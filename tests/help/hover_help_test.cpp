#include "help/window/hover_help.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QMouseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "macros/window/edit_help_cmd_dialog.h"
#include "serial/window/log_view.h"
#include "support/cmd_config_image.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/line_view.h"
#include "ui/window/widgets.h"

using testing_support::CmdConfigImage;
using testing_support::FormFixture;

namespace {

const QString kIntroTitle = QStringLiteral("Краткая справка по каждой команде");

// Counts the paints of a widget.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

// The help panel in a running window, on a pointer and a housekeeping tick that the test
// moves: the second's delay on the controls that explain themselves, the macros' own
// help at once, the controls that only empty the panel and those that leave it alone.
class HoverHelpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<app::TForm1> m_form;

    template <class T = QWidget>
    T& w(const char* name) {
        return ui::child<T>(*m_form, name);
    }
    QString line(int k) { return m_form->helpLine(k).text(); }
    QStringList panel() {
        QStringList lines;
        for (int k = 1; k <= 12; ++k) lines << line(k);
        return lines;
    }
    static QStringList empty() { return QStringList(12, QString()); }

    // The pointer moves onto a spot of a control, as the window system reports it; the
    // clock's pointer, which the countdowns read, goes with it.
    void moveOver(QWidget& control, QPoint at = QPoint(-1, -1)) {
        QWidget* target = &control;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(&control)) target = area->viewport();
        if (at == QPoint(-1, -1)) at = target->rect().center();
        const QPoint global = target->mapToGlobal(at);
        // There is no move to where the pointer already is: it leaves the window first.
        if (QCursor::pos() == global) QCursor::setPos(m_form->mapToGlobal(QPoint(-50, -50)));
        QTest::mouseMove(target, at);
        m_fx->clock.setPointer({global.x(), global.y()});
    }
    void moveOver(const char* name) { moveOver(w(name)); }
    // The pointer moves without the window noticing (outside it, or in between events).
    void nudgePointer(int dx) {
        const ui::ScreenPoint p = m_fx->clock.pointerPos();
        m_fx->clock.setPointer({p.x + dx, p.y});
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) m_form->CustomFunctionsTimer();
    }
    // A spot of a panel where none of its controls lies.
    static QPoint bareSpot(const QWidget& panel) {
        for (int y = 1; y < panel.height() - 1; ++y)
            for (int x = 1; x < panel.width() - 1; ++x)
                if (panel.childAt(x, y) == nullptr) return {x, y};
        return {-1, -1};
    }

    static CmdConfigImage lists() {
        CmdConfigImage image;
        image.setMacroName(1, 1, "Reset");
        image.setMacroCmd(1, 1, "ATZ");
        image.setMacroHelp(1, 1, 1, "\xD1\xE1\xF0\xEE\xF1");  // "Сброс"
        image.setMacroHelp(1, 1, 2, "   ATZ");
        image.setMacroHelp(1, 1, 12, "   last");
        image.setMacroHelp(2, 1, 1, "List 2, macro 1");
        return image;
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        QVERIFY(lists().writeTo(QStringLiteral("CmdConfig")));
        m_form = m_fx->makeForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        m_form.reset();
        m_fx.reset();
    }

    // Resting on a control for a second: the panel empties at the movement and the help
    // comes with the hundredth tick.
    void restingShowsTheHelp_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("title");
        QTest::newRow("Connect") << "BTConnect" << "Создание соединения";
        QTest::newRow("ReScan") << "BTRescan" << "Сканирование доступных COM-портов";
        QTest::newRow("AutoConnect") << "AutoConnect" << "Автосоединение с COM-портом";
        QTest::newRow("TimeRX") << "TimeOutAns" << "Время накопления принимаемых данных";
        QTest::newRow("filter") << "FiltrLog" << "Фильрация сообщений лога";
        QTest::newRow("Ручная") << "RBManual" << "Отправка команд вручную";
        QTest::newRow("При выборе") << "RBSel" << "Отправка команд при выборе";
        QTest::newRow("После ответа") << "RBAfterAns" << "Отправка команды после ответа";
        QTest::newRow("Период") << "RBPeriod" << "Периодическая отправка команд";
        QTest::newRow("on connection") << "SendAsReconn" << "Отправка команд после соединения";
        QTest::newRow("command line") << "MainStrCmd" << "Консольная строка";
        QTest::newRow("tail") << "AddStrCmd" << "Хвост пакета";
    }
    void restingShowsTheHelp() {
        QFETCH(QString, control);
        QFETCH(QString, title);
        QCOMPARE(line(1), kIntroTitle);
        moveOver(control.toLatin1().constData());
        QCOMPARE(panel(), empty());
        ticks(99);
        QCOMPARE(panel(), empty());
        ticks(1);
        QCOMPARE(line(1), title);
        QCOMPARE(line(2), QStringLiteral("   "));
        // It stays until something else is asked for.
        ticks(300);
        QCOMPARE(line(1), title);
    }

    // The line panel's controls and its opener explain themselves as the designed ones do.
    void lineControlsExplainThemselves_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("title");
        QTest::newRow("opener") << "BTLine" << "Линия порта";
        QTest::newRow("parity") << "ComParity" << "Чётность";
        QTest::newRow("flow") << "ComFlow" << "Управление потоком";
        QTest::newRow("DTR") << "CBDtr" << "Линия DTR";
        QTest::newRow("RTS") << "CBRts" << "Линия RTS";
        QTest::newRow("Break") << "BTBreak" << "Отправка Break";
        QTest::newRow("break length") << "BreakMs" << "Длительность Break";
        QTest::newRow("CTS") << "STCts" << "Линия CTS";
        QTest::newRow("DSR") << "STDsr" << "Линия DSR";
        QTest::newRow("DCD") << "STDcd" << "Линия DCD";
        QTest::newRow("RI") << "STRi" << "Линия RI";
        QTest::newRow("line end") << "ComLineEnd" << "Конец принятой строки";
        QTest::newRow("first byte's time") << "CBFirstByte" << "Время первого байта";
        QTest::newRow("plot") << "BTPlot" << "График";
        QTest::newRow("capture") << "BTCapture" << "Захват";
        QTest::newRow("file sending") << "BTFile" << "Отправка файла";
    }
    void lineControlsExplainThemselves() {
        QFETCH(QString, control);
        QFETCH(QString, title);
        m_form->BTLineClick();
        moveOver(control.toLatin1().constData());
        ticks(99);
        QCOMPARE(panel(), empty());
        ticks(1);
        QCOMPARE(line(1), title);
    }

    // A move of one pixel within the control restarts the count.
    void aMoveRestartsTheCount() {
        moveOver("RBManual");
        ticks(60);
        moveOver(w("RBManual"), w("RBManual").rect().center() + QPoint(1, 0));
        ticks(99);
        QCOMPARE(panel(), empty());
        ticks(1);
        QCOMPARE(line(1), QStringLiteral("Отправка команд вручную"));
    }

    // Only the spot counts: the pointer that left after the count's first tick brings no
    // help, the pointer that came back to the very spot does.
    void theSpotCountsNotTheControl() {
        moveOver("RBManual");
        ticks(1);
        nudgePointer(3);
        ticks(99);
        QCOMPARE(panel(), empty());
        moveOver("RBManual");
        ticks(1);
        nudgePointer(3);
        ticks(50);
        nudgePointer(-3);
        ticks(49);
        QCOMPARE(line(1), QStringLiteral("Отправка команд вручную"));
    }

    // From "При выборе" onto the log and on across it: the panel empties and stays empty.
    void acrossTheLogNoHelpFollows() {
        moveOver("RBSel");
        ticks(1);
        auto& log = w<ui::LineView>("MainWindow");
        moveOver(log, QPoint(10, 10));
        QCOMPARE(panel(), empty());
        for (int x = 20; x < 400; x += 40) {
            moveOver(log, QPoint(x, 10 + x / 4));
            ticks(5);
        }
        ticks(200);
        QCOMPARE(panel(), empty());
    }

    // Where moving empties the panel: the log and its frozen copy, the bare panels, the
    // buttons without help of their own.
    void emptyingControls_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("onBareSpot");
        QTest::newRow("log") << "MainWindow" << false;
        QTest::newRow("frozen log") << "SecondWindow" << false;
        QTest::newRow("top bar") << "Panel1" << true;
        QTest::newRow("macro panel") << "MainPanel" << true;
        QTest::newRow("mode bar") << "LogPanel" << true;
        QTest::newRow("Отправить") << "ButtonSend" << false;
        QTest::newRow("Отправить из файла") << "SendStart" << false;
        QTest::newRow("Из файла") << "ButtonReadFile" << false;
        QTest::newRow("Редактор") << "EditAllCmd" << false;
        QTest::newRow("Очистить") << "DelList" << false;
        QTest::newRow("<<<<<") << "ListDec" << false;
        QTest::newRow(">>>>>") << "ListInc" << false;
    }
    void emptyingControls() {
        QFETCH(QString, control);
        QFETCH(bool, onBareSpot);
        QWidget& c = w(control.toLatin1().constData());
        c.show();
        c.setEnabled(true);
        const QPoint at = onBareSpot ? bareSpot(c) : c.rect().center();
        QVERIFY(at.x() >= 0);
        moveOver(c, at);
        QCOMPARE(panel(), empty());
        QVERIFY(!m_form->hoverHelp().counting());
    }

    // Moving over the other controls, also over a control inside a panel that empties,
    // leaves the panel as it is.
    void controlsThatDoNothing_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("port") << "ComPort";
        QTest::newRow("ASCII") << "RBASCII";
        QTest::newRow("HEX") << "RBHEX";
        QTest::newRow("period") << "PeriodTX";
        QTest::newRow("help line") << "STH5";
        QTest::newRow("clock") << "TextTime";
        QTest::newRow("list selector") << "CBLists";
        QTest::newRow("Имя команды") << "RBName";
        QTest::newRow("Clear") << "BTLog";
        QTest::newRow("statistics") << "LSend";
        QTest::newRow("log file status") << "STLog";
    }
    void controlsThatDoNothing() {
        QFETCH(QString, control);
        moveOver(control.toLatin1().constData());
        ticks(150);
        QCOMPARE(line(1), kIntroTitle);
        QCOMPARE(line(12), QStringLiteral("   подвижном состоянии над нужным элементом."));
    }

    // A macro button shows its macro's twelve help lines at once, of the list on the panel.
    void macroHelpAtOnce() {
        moveOver(m_form->macroButton(1));
        QCOMPARE(panel(), (QStringList{"Сброс", "   ATZ", "", "", "", "", "", "", "", "", "", "   last"}));
        ui::child<QComboBox>(*m_form, "CBLists").setCurrentIndex(1);
        emit ui::child<QComboBox>(*m_form, "CBLists").activated(1);
        moveOver(m_form->macroButton(1));
        QCOMPARE(line(1), QStringLiteral("List 2, macro 1"));
    }

    // In the editor, the edit line of a macro shows its help when the pointer moves over it
    // and when the user moves the focus to it.
    void editLinesShowTheirMacro() {
        QTest::mouseClick(&w("EditAllCmd"), Qt::LeftButton);
        moveOver("MainWindow");
        moveOver(m_form->macroEdit(1));
        QCOMPARE(line(1), QStringLiteral("Сброс"));
        moveOver("MainWindow");
        m_form->macroEdit(1).setFocus(Qt::TabFocusReason);
        QCOMPARE(line(12), QStringLiteral("   last"));
    }

    // A macro without help lines empties the panel.
    void emptyMacroHelp() {
        moveOver(m_form->macroButton(7));
        QCOMPARE(panel(), empty());
    }

    // The macro's help leaves the countdowns as they are: a count that ends with the pointer
    // on its spot shows its help over the macro's.
    void macroHelpLeavesTheCounts() {
        moveOver("RBManual");
        ticks(10);
        // The button reports a move to the very spot the count looks at.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&m_form->macroButton(1), &move);
        QCOMPARE(line(1), QStringLiteral("Сброс"));
        ticks(90);
        QCOMPARE(line(1), QStringLiteral("Отправка команд вручную"));
    }

    // "Циклическая отправка из файла" can be seen only while a command file is loaded, and
    // only then explains itself.
    void cyclicSendingHelpsOnlyWhileVisible() {
        QFile file(QDir::current().absoluteFilePath(QStringLiteral("cmds.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("AT\r\nATI\r\n");
        file.close();
        m_fx->dialogs.answerOpenFile(file.fileName());
        QTest::mouseClick(&w("ButtonReadFile"), Qt::LeftButton);
        auto& cyclic = w<QCheckBox>("CiklSend");
        QVERIFY(cyclic.isVisible());
        moveOver(cyclic);
        ticks(100);
        QCOMPARE(panel(), (QStringList{"Циклическая отправка", "   ", "  Команды из файла отправляются  циклически,",
                                       "  т.е. после достижения конца файла отправка",
                                       "  команд начинается заново, начиная с первой", "  команды.", "  ", "  ",
                                       "  ", "  ", "  ", "  "}));
        // Hidden before its count ends: no help.
        moveOver(cyclic);
        ticks(50);
        QTest::mouseClick(&w("ButtonReadFile"), Qt::LeftButton);  // "Назад"
        QVERIFY(!cyclic.isVisible());
        ticks(50);
        QCOMPARE(panel(), empty());
    }

    // The housekeeping keeps ticking while a count runs, and goes back to sleep after it.
    void housekeepingAwakeWhileCounting() {
        ui::Timer& housekeeping = m_form->timer("CustomFunctions");
        ticks(1);
        QVERIFY(!housekeeping.isTicking());
        moveOver("RBPeriod");
        QVERIFY(housekeeping.isTicking());
        for (int i = 0; i < 99; ++i) {
            ticks(1);
            QVERIFY(housekeeping.isTicking());
        }
        ticks(1);
        QCOMPARE(line(1), QStringLiteral("Периодическая отправка команд"));
        QVERIFY(!housekeeping.isTicking());
        QVERIFY(m_form->timer("ClockTick").isTicking());
        // Moves that start no count wake nothing.
        moveOver(m_form->macroButton(1));
        moveOver("MainWindow");
        QVERIFY(!housekeeping.isTicking());
    }

    // The tick keeps its order: the log's size is checked on the tick that counts down.
    void logOverflowOnACountingTick() {
        auto& log = m_form->logView();
        for (int i = 0; i < 5001; ++i) log.WriteLogLine(serial::Direction::Received, "line");
        moveOver("RBManual");
        ticks(1);
        QCOMPARE(w<ui::LineView>("MainWindow").lineCount(), std::size_t(0));
        ticks(99);
        QCOMPARE(line(1), QStringLiteral("Отправка команд вручную"));
    }

    // Moving about redraws the panel only when its text changes.
    void movesRedrawOnlyChanges() {
        PaintCounter paints;
        for (int k = 1; k <= 12; ++k) m_form->helpLine(k).installEventFilter(&paints);
        moveOver(m_form->macroButton(1));
        QTRY_VERIFY(paints.paints > 0);
        QCoreApplication::processEvents();
        paints.paints = 0;
        for (int x = 2; x < 40; x += 3) {
            moveOver(m_form->macroButton(1), QPoint(x, 5));
            QCoreApplication::processEvents();
        }
        QCOMPARE(paints.paints, 0);
        moveOver("MainWindow");
        QTRY_VERIFY(paints.paints > 0);
        QCoreApplication::processEvents();
        paints.paints = 0;
        for (int x = 10; x < 400; x += 30) {
            moveOver(w("MainWindow"), QPoint(x, 20));
            moveOver("RBAfterAns");
            QCoreApplication::processEvents();
        }
        QCOMPARE(paints.paints, 0);
    }
};

SARVIK_TEST_MAIN(HoverHelpTest)
#include "hover_help_test.moc"
