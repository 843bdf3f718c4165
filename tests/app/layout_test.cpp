/*
 * Checks the resize rules that place the main form's controls against expected numbers. layoutFor
 * builds a layout base from the form's design table at the designed client size. It then asks
 * computeLayout for bounds at that size plus a width and height change. The width cases compare
 * left and width, and read a control from the design table when the computed map leaves it out.
 * The height cases follow the log window and the two panels below it, and two further cases check
 * right alignment on a small hand-made table and that height alone moves nothing sideways.
 */
#include <QTest>

#include "app/layout.h"
#include "app/main_form_table.h"
#include "support/test_main.h"

namespace {

// Builds the base from the design table on every call, so each case starts from the designed
// bounds. d and dh are added to the designed client width and height, and the result maps control
// names to their bounds.
std::map<std::string, app::Bounds> layoutFor(int d, int dh = 0) {
    const auto base =
        app::layoutBaseFromTable(app::mainFormTable(), app::kDesignClientWidth, app::kDesignClientHeight);
    return app::computeLayout(base, app::kDesignClientWidth + d, app::kDesignClientHeight + dh);
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void widthRules_data() {
        QTest::addColumn<int>("d");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");

        // Widened by 70: one macro column grows by 10.
        QTest::newRow("+70 filter") << 70 << "FiltrLog" << 520 << 127;
        QTest::newRow("+70 font arrows") << 70 << "Srift" << 654 << 17;
        QTest::newRow("+70 Info") << 70 << "BtInfo" << 946 << 61;
        // The connect button is expected at its designed left 0 and width 65, whether or not the
        // layout places it.
        QTest::newRow("+70 Connect") << 70 << "BTConnect" << 0 << 65;
        // Macro columns 1 to 5 each grow by 10 and column 6 by 20, seven shares of 70 in all.
        // Column 2 moves from 96 to 106 and widens from 89 to 99. Column 6 moves 50, from 448 to
        // 498, and widens from 201 to 221.
        QTest::newRow("+70 macro col 1") << 70 << "Button1" << 8 << 99;
        QTest::newRow("+70 macro col 1 bottom") << 70 << "Button8" << 8 << 99;
        QTest::newRow("+70 macro col 2") << 70 << "Button9" << 106 << 99;
        QTest::newRow("+70 macro col 5") << 70 << "Button33" << 400 << 99;
        QTest::newRow("+70 macro col 6") << 70 << "Button41" << 498 << 221;
        QTest::newRow("+70 edit over col 6") << 70 << "Edit48" << 498 << 221;
        QTest::newRow("+70 editor hint") << 70 << "StaticText1" << 8 << 719;
        // The command line takes the whole change: 641 + 70 = 711 here, and 641 - 6 = 635 in the
        // narrowed case.
        QTest::newRow("+70 command line") << 70 << "MainStrCmd" << 8 << 711;
        QTest::newRow("+70 quick history") << 70 << "FastOldCmd" << 8 << 711;
        // The right-hand column moves with the width and keeps its width, going from left 668 to
        // 738 at width 261; PStats likewise keeps its 268.
        QTest::newRow("+70 tail") << 70 << "AddStrCmd" << 738 << 261;
        QTest::newRow("+70 templates") << 70 << "LBTail" << 738 << 261;
        QTest::newRow("+70 byte totals") << 70 << "StaticText3" << 738 << 261;
        QTest::newRow("+70 command list") << 70 << "OldCmdList" << 4 << 999;
        QTest::newRow("+70 help line") << 70 << "STH12" << 738 << 261;
        QTest::newRow("+70 statistics") << 70 << "PStats" << 738 << 268;
        // The top bar and the log take the whole change: 937 + 70 = 1007.
        QTest::newRow("+70 top bar") << 70 << "Panel1" << 4 << 1007;
        QTest::newRow("+70 log") << 70 << "MainWindow" << 4 << 1007;
        QTest::newRow("+70 list selector") << 70 << "CBLists" << 8 << 359;
        // The send button moves from 800 to 870 at its designed width.
        QTest::newRow("+70 send button") << 70 << "ButtonSend" << 870 << 129;

        // Narrowed by 6: the grid does not move, the command line shrinks.
        QTest::newRow("-6 macro col 2") << -6 << "Button9" << 96 << 89;
        QTest::newRow("-6 macro col 6") << -6 << "Button41" << 448 << 201;
        // 641 - 6 = 635, while -6 is less than one share of seven for the columns.
        QTest::newRow("-6 command line") << -6 << "MainStrCmd" << 8 << 635;

        // Narrowed by 13: a column shrinks by 1 (truncation toward zero, not -2).
        QTest::newRow("-13 macro col 2") << -13 << "Button9" << 95 << 88;
        // -13 / 7 truncates to -1 share. Column 6 loses two, 201 to 199, and moves five to the
        // left, 448 to 443.
        QTest::newRow("-13 macro col 6") << -13 << "Button41" << 443 << 199;

        // Too narrow: what would be a negative width stays at zero.
        QTest::newRow("-100 filter") << -100 << "FiltrLog" << 520 << 0;
        // The list selector's 289 less 300 would be -11; it is clamped to 0 while its left stays
        // 8.
        QTest::newRow("-300 list selector") << -300 << "CBLists" << 8 << 0;
    }
    void widthRules() {
        QFETCH(int, d);
        QFETCH(QString, control);
        QFETCH(int, left);
        QFETCH(int, width);
        // Width cases keep the designed height (dh 0).
        const auto placed = layoutFor(d);
        app::Bounds b;
        if (auto it = placed.find(control.toStdString()); it != placed.end()) {
            b = it->second;
        } else {  // a fixed control stays where it was designed
            for (const auto& s : app::mainFormTable())
                if (s.name == control.toStdString()) b = {s.left, s.top, s.width, s.height};
        }
        // Only left and width are checked here; tops and heights belong to heightRules.
        QCOMPARE(b.left, left);
        QCOMPARE(b.width, width);
    }

    void heightRules_data() {
        QTest::addColumn<int>("dh");
        QTest::addColumn<int>("logHeight");
        QTest::addColumn<int>("logPanelTop");
        QTest::addColumn<int>("mainPanelTop");
        // Log height is the designed 375 plus dh, and both panels below move by the same dh: 100
        // taller gives 475, 507 and 552.
        QTest::newRow("designed height") << 0 << 375 << 407 << 452;
        QTest::newRow("100 taller") << 100 << 475 << 507 << 552;
        QTest::newRow("100 lower") << -100 << 275 << 307 << 352;
        // At -375 the log reaches zero. At -400 it stays at zero while the panels still move the
        // full -400, to 7 and 52, so they are not tied to the clamped log height.
        QTest::newRow("log at zero") << -375 << 0 << 32 << 77;
        QTest::newRow("lower still") << -400 << 0 << 7 << 52;
    }
    void heightRules() {
        QFETCH(int, dh);
        QFETCH(int, logHeight);
        QFETCH(int, logPanelTop);
        QFETCH(int, mainPanelTop);
        const auto placed = layoutFor(0, dh);
        // SecondWindow is expected to take the log window's height, and the log's top stays at 28
        // whatever the height.
        QCOMPARE(placed.at("MainWindow").height, logHeight);
        QCOMPARE(placed.at("SecondWindow").height, logHeight);
        QCOMPARE(placed.at("MainWindow").top, 28);
        QCOMPARE(placed.at("LogPanel").top, logPanelTop);
        QCOMPARE(placed.at("MainPanel").top, mainPanelTop);
    }

    // A control aligned to the right follows its own parent's right edge, wherever that is.
    void alignRightFollowsItsParent() {
        using ui::HRule;
        // The window widens from 500 to 530, d = 30. Box grows to 230, and InBox keeps its 1-pixel
        // gap to Box's right edge: 230 - 49 - 1 = 180. Fixed does not change, so InFixed stays at
        // 60, and OnWindow follows the window: 450 + 30 = 480.
        const std::vector<ui::ControlRow> table = {
            {.name = "Box", .kind = ui::Kind::Panel, .left = 10, .top = 0, .width = 200, .height = 50,
             .hrule = HRule::WidthPlusD},
            {.name = "Fixed", .kind = ui::Kind::Panel, .left = 300, .top = 0, .width = 100, .height = 50},
            {.name = "InBox", .kind = ui::Kind::Panel, .parent = "Box", .left = 150, .top = 1, .width = 49,
             .height = 48, .hrule = HRule::AlignRight},
            {.name = "InFixed", .kind = ui::Kind::Panel, .parent = "Fixed", .left = 60, .top = 1, .width = 39,
             .height = 48, .hrule = HRule::AlignRight},
            {.name = "OnWindow", .kind = ui::Kind::Panel, .left = 450, .top = 0, .width = 50, .height = 20,
             .hrule = HRule::AlignRight},
        };
        const auto base = app::layoutBaseFromTable(table, 500, 300);
        const auto placed = app::computeLayout(base, 530, 300);
        QCOMPARE(placed.at("InBox").left, 180);
        QCOMPARE(placed.at("InFixed").left, 60);
        QCOMPARE(placed.at("OnWindow").left, 480);
    }

    // Only the width changes what the width rules give.
    void heightAloneMovesNothingSideways() {
        // at() throws for a name missing from the tall layout, so the loop also fails if a control
        // placed at the designed height is absent at the taller one.
        const auto tall = layoutFor(0, 250);
        const auto designed = layoutFor(0, 0);
        for (const auto& [name, b] : designed) {
            QCOMPARE(tall.at(name).left, b.left);
            QCOMPARE(tall.at(name).width, b.width);
        }
    }
};

SARVIK_TEST_MAIN(LayoutTest)
#include "layout_test.moc"
