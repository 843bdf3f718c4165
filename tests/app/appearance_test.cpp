/*
 * Drives a form built by the shared fixture the way a user would: it clicks the colour button and
 * the font arrows, then checks the appearance object, the widgets' colours and fonts, and what the
 * panel actually paints. `init` makes a fresh form for each test and `cleanup` drops it, so every
 * test starts from the designed scheme and size. The fixture itself lives as long as the test
 * object. `w` finds widgets by object name, and every check goes through it.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdlib>
#include <QToolButton>
#include <memory>

#include "app/window/appearance.h"
#include "app/window/main_form.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

namespace c = ui::colors;

class AppearanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::FormFixture> m_fx = std::make_unique<testing_support::FormFixture>();
    std::unique_ptr<app::TForm1> m_form;

    QWidget& w(const char* name) { return ui::child(*m_form, name); }
    void clickColors() { QTest::mouseClick(&w("BTPalitra"), Qt::LeftButton); }
    void clickFont(bool up) {
        auto& arrows = ui::child<ui::UpDown>(*m_form, "Srift");
        // Picks the up or the down button of the `UpDown` named "Srift", so one call is one step
        // of the log font size.
        QTest::mouseClick(up ? arrows.upButton() : arrows.downButton(), Qt::LeftButton);
    }

private slots:
    void init() { m_form = m_fx->makeForm(); }
    void cleanup() { m_form.reset(); }

    void colorCycle_data() {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<quint32>("background");
        QTest::addColumn<quint32>("text");
        QTest::addColumn<int>("position");
        // Each row counts clicks from a fresh form. The cycle has six positions, 0 to 5: the sixth
        // click wraps to position 0 (`clWindow` on `clWindowText`), and the seventh lands on
        // position 1 again.
        QTest::newRow("1") << 1 << c::clInactiveBorder << c::clWindowText << 1;
        QTest::newRow("2") << 2 << c::clMenuBar << c::clWindowText << 2;
        QTest::newRow("3") << 3 << c::clAqua << c::clWindowText << 3;
        QTest::newRow("4") << 4 << c::clBlack << c::clLime << 4;
        QTest::newRow("5") << 5 << c::clRed << c::clBlue << 5;
        QTest::newRow("6: back to 0") << 6 << c::clWindow << c::clWindowText << 0;
        QTest::newRow("7: first again") << 7 << c::clInactiveBorder << c::clWindowText << 1;
    }
    void colorCycle() {
        QFETCH(int, clicks);
        QFETCH(quint32, background);
        QFETCH(quint32, text);
        QFETCH(int, position);
        for (int i = 0; i < clicks; ++i) clickColors();
        QCOMPARE(m_form->appearance().colorPosition(), position);
        // All six of these widgets follow the scheme together, so one row checks them all.
        for (const char* name : {"MainStrCmd", "FastOldCmd", "AddStrCmd", "OldCmdList", "LBTail", "MainWindow"}) {
            QCOMPARE(ui::background(w(name)), background);
            QCOMPARE(ui::textColor(w(name)), text);
        }
        // Not part of the cycle.
        QCOMPARE(ui::background(w("SecondWindow")), c::clInfoBk);
        QCOMPARE(ui::background(w("CBLists")), c::clBtnFace);
        QCOMPARE(ui::background(w("FiltrLog")), c::clBtnFace);
    }

    void schemeReachesTheScreen() {
        // Four clicks reach position 4 of the `colorCycle` table, where the background is
        // `clBlack` and the text is `clLime`.
        for (int i = 0; i < 4; ++i) clickColors();  // black on ... lime text
        const QPalette p = w("MainWindow").palette();
        // Checks that the scheme reaches the Qt palette roles `Base` and `Text` as real RGB
        // colours, not only the values the form reports.
        QCOMPARE(p.color(QPalette::Base), QColor(0, 0, 0));
        QCOMPARE(p.color(QPalette::Text), QColor(0, 255, 0));
    }

    // The arrows of the two pick lists stand out from what lies under them in every scheme:
    // the window with an arrow differs clearly from the window without it.
    void arrowsStayVisible_data() {
        QTest::addColumn<int>("clicks");
        // The rows for 0 to 6 clicks cover every position, including the wrap back to 0.
        for (int clicks = 0; clicks <= 6; ++clicks) QTest::addRow("%d clicks", clicks) << clicks;
    }
    void arrowsStayVisible() {
        QFETCH(int, clicks);
        m_form->show();
        for (int i = 0; i < clicks; ++i) clickColors();
        QWidget& panel = w("MainPanel");
        for (const char* name : {"Str1", "Str2"}) {
            QWidget& arrow = w(name);
            // The area is clipped to the panel, so both grabs cover the same pixels and only the
            // part the panel shows is compared.
            const QRect area = arrow.geometry() & panel.rect();
            const QImage with = panel.grab(area).toImage();
            arrow.hide();
            const QImage without = panel.grab(area).toImage();
            // The arrow is shown again before the next one is checked, so each grab hides only one
            // arrow.
            arrow.show();
            QCOMPARE(with.size(), without.size());
            int contrasting = 0;
            for (int y = 0; y < with.height(); ++y) {
                for (int x = 0; x < with.width(); ++x) {
                    const QColor a = with.pixelColor(x, y);
                    const QColor b = without.pixelColor(x, y);
                    // The distance is the sum of the channel differences, from 0 to 765. Lime over
                    // black gives 0+255+0=255 and counts; (128,128,128) against (160,160,160)
                    // gives 96 and does not.
                    const int distance =
                        std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
                    if (distance > 150) ++contrasting;
                }
            }
            // At least 10 clearly different pixels are needed, and a failure message names the
            // arrow and the count it found.
            QVERIFY2(contrasting >= 10, qPrintable(QStringLiteral("%1: %2 pixels").arg(name).arg(contrasting)));
        }
    }

    // Anywhere on its designed area (as far as the panel shows it) an arrow opens its list,
    // and closes it again while it is open.
    void arrowsTakeClicksOnTheirWholeArea_data() {
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("list");
        QTest::newRow("Str1") << QStringLiteral("Str1") << QStringLiteral("FastOldCmd");
        QTest::newRow("Str2") << QStringLiteral("Str2") << QStringLiteral("LBTail");
    }
    void arrowsTakeClicksOnTheirWholeArea() {
        QFETCH(QString, arrow);
        QFETCH(QString, list);
        m_form->show();
        // Waits for the window to be active before clicking.
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QWidget& panel = w("MainPanel");
        QWidget& pickList = w(list.toLatin1().constData());
        // Shrinking the panel by one pixel on each side keeps the corner points strictly inside
        // it. For a 100x20 panel the test area is at most (1,1) to (98,18).
        const QRect area = w(arrow.toLatin1().constData()).geometry() & panel.rect().adjusted(1, 1, -1, -1);
        const QPoint points[] = {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight(),
                                 area.center()};
        for (const QPoint& p : points) {
            // The list starts hidden, so at each point the first click must open it and the second
            // must close it; the order true, false matters.
            for (const bool open : {true, false}) {
                // `childAt` returns the topmost widget under the point. That need not be the
                // arrow, and whatever it is, clicking it must toggle the list.
                QWidget* hit = panel.childAt(p);
                QVERIFY(hit);
                // The point is mapped from panel coordinates into the hit widget's own
                // coordinates.
                QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&panel, p));
                QVERIFY2(pickList.isVisible() == open,
                         qPrintable(QStringLiteral("(%1, %2) hits %3").arg(p.x()).arg(p.y()).arg(hit->objectName())));
            }
        }
    }

    void fontSizeSteps_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("expected");
        QTest::newRow("up once") << 8 << true << 1 << 9;
        QTest::newRow("down once") << 8 << false << 1 << 7;
        // The size runs from 2 to 100. Six steps down from 8 reach 2, and a seventh stays at 2;
        // the rows below it check the 100 ceiling the same way.
        QTest::newRow("down to the floor") << 8 << false << 6 << 2;
        QTest::newRow("not below 2") << 8 << false << 7 << 2;
        QTest::newRow("up to the ceiling") << 98 << true << 2 << 100;
        QTest::newRow("not above 100") << 100 << true << 1 << 100;
    }
    void fontSizeSteps() {
        QFETCH(int, start);
        QFETCH(bool, up);
        QFETCH(int, clicks);
        QFETCH(int, expected);
        // Sets the starting size directly, so the arrows only take the steps counted in the row.
        m_form->appearance().setLogFontSize(start);
        for (int i = 0; i < clicks; ++i) clickFont(up);
        QCOMPARE(m_form->appearance().logFontSize(), expected);
        // The caption of "SriftText" shows the same number as the size.
        QCOMPARE(ui::caption(w("SriftText")), QString::number(expected));
        for (const char* memo : {"MainWindow", "SecondWindow"})
            QCOMPARE(w(memo).font().pixelSize(), ui::pointsToPixels(expected));
    }

    // The designed 8 points show as 11 pixels in the log.
    void designedLogFontIsEightPoints() {
        QCOMPARE(m_form->appearance().logFontSize(), 8);
        QCOMPARE(w("MainWindow").font().pixelSize(), 11);
    }
};

SARVIK_TEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
