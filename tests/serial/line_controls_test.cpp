#include "serial/window/line_controls.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <memory>

#include "app/layout.h"
#include "app/main_form_table.h"
#include "app/window/window_layout.h"
#include "serial/window/port_driver.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using platform::LineControl;
using platform::ModemLines;
using testing_support::FormFixture;
using testing_support::PtyDevice;
namespace c = ui::colors;

Q_DECLARE_METATYPE(ModemLines)

namespace line_controls_test {

// A pseudo-terminal that plays a device with control lines: the bytes and the open are the
// real port's, the lines and the settings it did not keep are the test's, and what the
// terminal asks of the lines is written down.
class LinePort final : public platform::SerialPort {
public:
    explicit LinePort(platform::SerialPort& real) : m_real(real) {}
    bool open(const std::string& name) override { return m_real.open(name); }
    platform::OpenError lastOpenError() const override { return m_real.lastOpenError(); }
    // The device takes every parity and flow control; the pseudo-terminal under it is
    // asked for none, which is all it has.
    bool configure(const platform::LineSettings& s) override {
        configured.push_back(s);
        platform::LineSettings plain = s;
        plain.parity = 0;
        plain.flow = platform::FlowControl::None;
        return m_real.configure(plain);
    }
    std::vector<LineControl> takeNotKept() override {
        if (notKept.empty()) return {};
        std::vector<LineControl> next = notKept.front();
        notKept.pop_front();
        return next;
    }
    bool setDtr(bool high) override { return note(high ? "DTR 1" : "DTR 0"); }
    bool setRts(bool high) override { return note(high ? "RTS 1" : "RTS 0"); }
    bool setBreak(bool on) override { return note(on ? "break on" : "break off"); }
    ModemLines modemLines() override { return lines; }
    void purge() override { m_real.purge(); }
    std::uint32_t queuedBytes() override { return m_real.queuedBytes(); }
    std::size_t read(std::uint8_t* b, std::size_t n) override { return m_real.read(b, n); }
    std::optional<std::size_t> write(const std::uint8_t* data, std::size_t count) override {
        return m_real.write(data, count);
    }
    void close() override { m_real.close(); }
    bool isOpen() const override { return m_real.isOpen(); }

    QStringList calls;
    std::vector<platform::LineSettings> configured;
    std::deque<std::vector<LineControl>> notKept;  // one list for each call, the open's first
    ModemLines lines{};

private:
    bool note(const char* call) {
        calls << QString::fromLatin1(call);
        return m_real.isOpen();
    }
    platform::SerialPort& m_real;
};

}  // namespace line_controls_test

using line_controls_test::LinePort;

// The line panel of a running window, against a pseudo-terminal whose control lines the
// test plays, on a clock and timers that the test moves.
class LineControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<LinePort> m_port;
    std::unique_ptr<app::TForm1> m_form;

    template <class T = QWidget>
    T& w(const char* name) {
        return ui::child<T>(*m_form, name);
    }
    bool connectToDevice() { return m_fx->connect(*m_form, m_device->slavePath()); }
    void click(const char* name) { QTest::mouseClick(&w(name), Qt::LeftButton); }
    // The user's state of a box by the keyboard: the focus on it, then Space.
    void toggleByKey(const char* name) {
        w(name).setFocus(Qt::TabFocusReason);
        QTest::keyClick(&w(name), Qt::Key_Space);
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        m_fx->clock.setWeekMs(10 * 3600000);
        m_port = std::make_unique<LinePort>(m_fx->port);
        m_form = std::make_unique<app::TForm1>(
            app::Services{m_fx->clock, m_fx->dialogs, *m_port, m_fx->ports, ui::TimerDrive::Manual});
        m_form->attachDialogs({m_fx->editHelpCmd, m_fx->info, m_fx->openPortError});
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->BTLineClick();
    }
    void cleanup() {
        m_form.reset();
        m_port.reset();
        m_device.reset();
        m_fx.reset();
    }

    // What the panel holds at Connect is what the line is opened with.
    void choicesReachTheOpen_data() {
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("flow");
        QTest::addColumn<bool>("dtr");
        QTest::addColumn<bool>("rts");
        QTest::newRow("as always") << 0 << 0 << false << false;
        QTest::newRow("odd, RTS/CTS") << 1 << 1 << false << false;
        QTest::newRow("even, XON/XOFF, DTR") << 2 << 2 << true << false;
        QTest::newRow("mark, RTS") << 3 << 0 << false << true;
        QTest::newRow("space, both lines high") << 4 << 1 << true << true;
    }
    void choicesReachTheOpen() {
        QFETCH(int, parity);
        QFETCH(int, flow);
        QFETCH(bool, dtr);
        QFETCH(bool, rts);
        w<QComboBox>("ComParity").setCurrentIndex(parity);
        w<QComboBox>("ComFlow").setCurrentIndex(flow);
        if (dtr) click("CBDtr");
        if (rts) toggleByKey("CBRts");
        QVERIFY(connectToDevice());
        QVERIFY(!m_port->configured.empty());
        const platform::LineSettings& s = m_port->configured.front();
        QCOMPARE(int(s.parity), parity);
        QCOMPARE(int(s.flow), flow);
        QCOMPARE(s.dtr, dtr);
        QCOMPARE(s.rts, rts);
        QCOMPARE(m_form->port().lineSettings(), s);
        // Set before the open, the lines went with it: nothing was toggled.
        QCOMPARE(m_port->calls, QStringList());
        // Held while connected, as the speed is; free again after.
        QVERIFY(!w("ComParity").isEnabled());
        QVERIFY(!w("ComFlow").isEnabled());
        QVERIFY(w("CBDtr").isEnabled());
        click("BTConnect");
        QVERIFY(w("ComParity").isEnabled());
        QVERIFY(w("ComFlow").isEnabled());
    }

    // Toggled while connected, each box sets its line at once, and the probes that follow
    // keep the state set.
    void togglesSetTheLines() {
        QVERIFY(connectToDevice());
        click("CBDtr");
        toggleByKey("CBRts");
        click("CBDtr");
        QCOMPARE(m_port->calls, (QStringList{"DTR 1", "RTS 1", "DTR 0"}));
        QVERIFY(m_form->port().ProbePort());
        QCOMPARE(m_port->configured.back().dtr, false);
        QCOMPARE(m_port->configured.back().rts, true);
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        // Disconnected, the box is the state of the next open again.
        click("BTConnect");
        click("CBRts");
        QCOMPARE(m_port->calls.size(), 3);
        QVERIFY(connectToDevice());
        QCOMPARE(m_port->configured.back().rts, false);
    }

    // The break lasts its length on the clock, however the timer ticks; the window never
    // waits for it.
    void breakEndsAfterItsLength_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("lengthMs");
        QTest::newRow("the default") << "250" << 250;
        QTest::newRow("a second") << "1000" << 1000;
        QTest::newRow("the shortest") << "1" << 1;
        QTest::newRow("nothing typed: the default") << "" << 250;
    }
    void breakEndsAfterItsLength() {
        QFETCH(QString, typed);
        QFETCH(int, lengthMs);
        QVERIFY(!w("BTBreak").isEnabled());  // no port, no break
        QVERIFY(connectToDevice());
        w<QLineEdit>("BreakMs").setText(typed);
        click("BTBreak");
        QCOMPARE(m_port->calls, QStringList{"break on"});
        QVERIFY(w<QPushButton>("BTBreak").isChecked());
        ui::Timer& timer = m_form->line().breakTimer();
        QVERIFY(timer.isEnabled());
        QCOMPARE(timer.interval(), lengthMs);
        // A second press while it lasts starts nothing and leaves it shown.
        click("BTBreak");
        QCOMPARE(m_port->calls, QStringList{"break on"});
        QVERIFY(w<QPushButton>("BTBreak").isChecked());
        // A tick that comes early finds the break still due.
        m_fx->clock.advanceMs(lengthMs - 1);
        m_form->line().BreakTimerTimer();
        QCOMPARE(m_port->calls, QStringList{"break on"});
        QVERIFY(timer.isEnabled());
        QCOMPARE(timer.interval(), 1);
        m_fx->clock.advanceMs(1);
        m_form->line().BreakTimerTimer();
        QCOMPARE(m_port->calls, (QStringList{"break on", "break off"}));
        QVERIFY(!w<QPushButton>("BTBreak").isChecked());
        QVERIFY(!timer.isEnabled());
    }

    // A break under way when the port is closed ends with it; its timer asks nothing of the
    // port then.
    void breakOfAClosedPort() {
        QVERIFY(connectToDevice());
        click("BTBreak");
        click("BTConnect");
        m_fx->clock.advanceMs(250);
        m_form->line().BreakTimerTimer();
        QCOMPARE(m_port->calls, QStringList{"break on"});
        QVERIFY(!w<QPushButton>("BTBreak").isChecked());
        QVERIFY(!w("BTBreak").isEnabled());
    }

    // The modem lines are read on the watchdog's tick, not in the poll; a device that tells
    // nothing of a line shows it as unknown, and nothing fails.
    void modemLinesOnTheWatchdogTick_data() {
        QTest::addColumn<ModemLines>("lines");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QList<ui::WinColor>>("colors");
        QTest::newRow("all high") << ModemLines{true, true, true, true}
                                  << QStringList{"CTS: 1", "DSR: 1", "DCD: 1", "RI: 1"}
                                  << QStringList{"CTS: есть", "DSR: есть", "DCD: есть", "RI: есть"}
                                  << QList<ui::WinColor>{c::clLime, c::clLime, c::clLime, c::clLime};
        QTest::newRow("mixed") << ModemLines{true, false, std::nullopt, false}
                               << QStringList{"CTS: 1", "DSR: 0", "DCD: ?", "RI: 0"}
                               << QStringList{"CTS: есть", "DSR: нет", "DCD: неизвестно", "RI: нет"}
                               << QList<ui::WinColor>{c::clLime, c::clWindow, c::clBtnFace, c::clWindow};
        QTest::newRow("a pseudo-terminal: none told")
            << ModemLines{} << QStringList{"CTS: ?", "DSR: ?", "DCD: ?", "RI: ?"}
            << QStringList{"CTS: неизвестно", "DSR: неизвестно", "DCD: неизвестно", "RI: неизвестно"}
            << QList<ui::WinColor>{c::clBtnFace, c::clBtnFace, c::clBtnFace, c::clBtnFace};
    }
    void modemLinesOnTheWatchdogTick() {
        QFETCH(ModemLines, lines);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, said);
        QFETCH(QList<ui::WinColor>, colors);
        const char* const names[] = {"STCts", "STDsr", "STDcd", "STRi"};
        auto showing = [&] {
            QStringList s;
            for (const char* name : names) s << ui::caption(w(name));
            return s;
        };
        const QStringList unknown{"CTS: ?", "DSR: ?", "DCD: ?", "RI: ?"};
        QCOMPARE(showing(), unknown);
        QVERIFY(connectToDevice());
        m_port->lines = lines;
        m_form->RxTimerTimer();
        QCOMPARE(showing(), unknown);
        m_form->CheckConnectTimer();
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(showing(), shown);
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(w(names[k]).accessibleDescription(), said[k]);
            QCOMPARE(ui::background(w(names[k])), colors[k]);
        }
        QVERIFY(m_fx->dialogs.messages().isEmpty());
        // Disconnected, nothing is known of them.
        click("BTConnect");
        QCOMPARE(showing(), unknown);
    }

    // What the device did not keep is told, by name, and the port stays open; named again
    // by the same connection, it is not told again.
    void notKeptIsTold_data() {
        QTest::addColumn<int>("parity");
        QTest::addColumn<QString>("step");  // what the user does after the open
        QTest::addColumn<std::vector<LineControl>>("atOpen");
        QTest::addColumn<std::vector<LineControl>>("afterStep");
        QTest::addColumn<QStringList>("told");
        const QString port = QStringLiteral("Драйвер порта %1 не принимает: ");
        const QString open = QStringLiteral(". Порт остаётся открытым.");
        QTest::newRow("parity at the open")
            << 2 << QString() << std::vector{LineControl::Parity} << std::vector<LineControl>{}
            << QStringList{port + QStringLiteral("чётность «чёт»") + open};
        QTest::newRow("DTR on a toggle")
            << 0 << "CBDtr" << std::vector<LineControl>{} << std::vector{LineControl::Dtr}
            << QStringList{port + QStringLiteral("линию DTR") + open};
        QTest::newRow("RTS on a toggle, parity again: once")
            << 1 << "CBRts" << std::vector{LineControl::Parity}
            << std::vector{LineControl::Parity, LineControl::Rts}
            << QStringList{port + QStringLiteral("чётность «нечёт»") + open,
                           port + QStringLiteral("линию RTS") + open};
        QTest::newRow("a break the device cannot send")
            << 0 << "BTBreak" << std::vector<LineControl>{} << std::vector{LineControl::Break}
            << QStringList{port + QStringLiteral("сигнал Break") + open};
        QTest::newRow("no modem lines, low lines at the open: nothing")
            << 0 << "CBDtr" << std::vector{LineControl::ModemLines, LineControl::Dtr, LineControl::Rts}
            << std::vector{LineControl::ModemLines} << QStringList{};
    }
    void notKeptIsTold() {
        QFETCH(int, parity);
        QFETCH(QString, step);
        QFETCH(std::vector<LineControl>, atOpen);
        QFETCH(std::vector<LineControl>, afterStep);
        QFETCH(QStringList, told);
        w<QComboBox>("ComParity").setCurrentIndex(parity);
        m_port->notKept = {atOpen, afterStep};
        QVERIFY(connectToDevice());
        if (!step.isEmpty()) click(step.toLatin1().constData());
        QStringList expected;
        for (const QString& t : told) expected << t.arg(QString::fromStdString(m_device->slavePath()));
        QCOMPARE(m_fx->dialogs.messages(), expected);
        QVERIFY(m_form->port().PortOpen());
        QCOMPARE(ui::caption(w("BTConnect")), QStringLiteral("Disconnect"));
    }

    // Every control of the panel can be found by a screen reader, under its name; the
    // lines tell their state too.
    void accessibleNames_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("opener") << "BTLine"
                                << "Линия";
        QTest::newRow("DTR") << "CBDtr"
                             << "DTR";
        QTest::newRow("RTS") << "CBRts"
                             << "RTS";
        QTest::newRow("Break") << "BTBreak"
                               << "Break";
        QTest::newRow("CTS") << "STCts"
                             << "CTS";
        QTest::newRow("DSR") << "STDsr"
                             << "DSR";
        QTest::newRow("DCD") << "STDcd"
                             << "DCD";
        QTest::newRow("RI") << "STRi"
                            << "RI";
    }
    void accessibleNames() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QWidget& widget = w(control.toLatin1().constData());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), name);
        if (control.startsWith(QStringLiteral("ST")))
            QCOMPARE(face->text(QAccessible::Description), name + QStringLiteral(": неизвестно"));
        else
            QVERIFY(widget.focusPolicy() & Qt::TabFocus);
    }

    // A list is read by its value and named by the label it is the buddy of, as a screen
    // reader on this system asks for it.
    void accessibleLists_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("parity") << "ComParity"
                                << "Чётность"
                                << "Чётность:";
        QTest::newRow("flow") << "ComFlow"
                              << "Поток"
                              << "Поток:";
    }
    void accessibleLists() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, label);
        auto& list = w<QComboBox>(control.toLatin1().constData());
        QCOMPARE(list.accessibleName(), name);
        QVERIFY(list.focusPolicy() & Qt::TabFocus);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&list);
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("нет"));
        QStringList labels;
        for (const auto& [other, relation] : face->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        QCOMPARE(labels, QStringList{label});
    }

    // The panel opens under the designed window, which grows by its room and keeps every
    // designed control where it was; closed, the window is as designed again.
    void panelKeepsTheDesignedWindow() {
        const QSize designed(app::kDesignClientWidth, app::kDesignClientHeight);
        QTRY_COMPARE(m_form->size(), designed + QSize(0, app::kLinePanelRoom));
        QVERIFY(w<QPushButton>("BTLine").isChecked());
        QVERIFY(w("LinePanel").isVisible());
        QCOMPARE(w("LinePanel").geometry(), QRect(4, 751, 937, 25));
        // Every control that follows the window stands where the rules put it in the
        // designed window; the others never move.
        const app::LayoutBase& base = m_form->windowLayout().base();
        const auto designedPlaces = app::computeLayout(base, designed.width(), designed.height());
        auto placedAsDesigned = [&] {
            for (const app::LayoutBase::Entry& e : base.entries) {
                if (e.name == "LinePanel") continue;
                const app::Bounds b = designedPlaces.at(e.name);
                if (w(e.name.c_str()).geometry() != QRect(b.left, b.top, b.width, b.height)) {
                    qWarning("%s moved", e.name.c_str());
                    return false;
                }
            }
            return true;
        };
        QVERIFY(placedAsDesigned());
        QCOMPARE(w("MainWindow").geometry(), QRect(4, 28, 937, 375));
        QCOMPARE(w("MainPanel").geometry(), QRect(4, 452, 937, 297));
        m_form->BTLineClick();
        QTRY_COMPARE(m_form->size(), designed);
        QVERIFY(!w("LinePanel").isVisible());
        QVERIFY(!w<QPushButton>("BTLine").isChecked());
        QVERIFY(placedAsDesigned());
    }

    // Where the screen leaves no room for the panel (the window maximized), the log gives
    // it, and the panel still stands under the designed panels.
    void withoutRoomTheLogGivesIt() {
        m_form->BTLineClick();
        m_form->showMaximized();
        QTRY_VERIFY(m_form->isMaximized());
        QTRY_VERIFY(m_form->height() > 0);
        const int h = m_form->height();
        QTRY_COMPARE(w("MainPanel").y() + 297 + 14, h);
        m_form->BTLineClick();
        QCOMPARE(m_form->height(), h);
        QCOMPARE(w("LinePanel").geometry().bottom() + 1 + 14, h);
        QCOMPARE(w("MainPanel").y() + 297 + 2 + 25 + 14, h);
        QCOMPARE(w("MainWindow").height(), 375 + h - 763 - app::kLinePanelRoom);
    }
};

SARVIK_TEST_MAIN(LineControlsTest)
#include "line_controls_test.moc"
