#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <memory>

#include "app/window/program.h"
#include "support/form_fixture.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

// Runs on four offscreen screens side by side (tests/support/four_screens.json), whose
// window frames are 2 pixels on every side.
class ScreenFitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::FormFixture> m_fx;

private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::screens().size() == 4,
                 "needs the platform offscreen:configfile=tests/support/four_screens.json, as ctest runs it");
    }

    void init() {
        m_fx.reset();  // the old one gives the working directory back first
        m_fx = std::make_unique<testing_support::FormFixture>();
    }

    void opensWholeOnTheScreenUnderThePointer_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("client");
        QTest::addColumn<int>("logPanelTop");

        // The designed size fits: the window opens where it always has, its frame where a
        // 959 x 790 frame is centred, and its controls stand at their designed places.
        QTest::newRow("1920x1080") << QPoint(2000, 500) << "2-desk" << QRect(1846, 145, 955, 767)
                                   << QRect(1848, 147, 951, 763) << 406;
        // Too low for the designed frame, but the real one is thinner: the designed size
        // again, after a change of size that ran the rules.
        QTest::newRow("1366x768") << QPoint(100, 700) << "1-laptop" << QRect(205, 0, 955, 767)
                                  << QRect(207, 2, 951, 763) << 407;
        QTest::newRow("1280x720: lower")
            << QPoint(4000, 10) << "3-small" << QRect(3448, 0, 955, 720) << QRect(3450, 2, 951, 716) << 360;
        QTest::newRow("900x1200: narrower") << QPoint(4600, 1100) << "4-narrow" << QRect(4566, 216, 900, 767)
                                            << QRect(4568, 218, 896, 763) << 407;
        QTest::newRow("pointer on no screen: the primary one")
            << QPoint(2000, 1100) << "1-laptop" << QRect(205, 0, 955, 767) << QRect(207, 2, 951, 763) << 407;
    }
    void opensWholeOnTheScreenUnderThePointer() {
        QFETCH(QPoint, pointer);
        QFETCH(QString, screen);
        QFETCH(QRect, frame);
        QFETCH(QRect, client);
        QFETCH(int, logPanelTop);
        m_fx->clock.setPointer({pointer.x(), pointer.y()});
        app::Program program(m_fx->services());
        app::TForm1& form = program.mainWindow();
        program.showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QTRY_COMPARE(form.geometry(), client);
        QCOMPARE(form.frameGeometry(), frame);
        QCOMPARE(form.screen()->name(), screen);
        QVERIFY(form.screen()->availableGeometry().contains(form.frameGeometry()));
        // The designed rules take up the change: the log its height, the stretching
        // controls its width.
        const int dw = client.width() - 951;
        const int dh = client.height() - 763;
        QCOMPARE(ui::child(form, "MainWindow").height(), 375 + dh);
        QCOMPARE(ui::child(form, "CBLists").width(), 289 + dw);
        QCOMPARE(ui::child(form, "LogPanel").y(), logPanelTop);
        for (const char* name : {"BTConnect", "BtInfo", "MainWindow", "PStats", "ButtonSend", "Button48",
                                 "STH12", "StaticText3", "MainPanel"}) {
            const QWidget& w = ui::child(form, name);
            QVERIFY2(form.rect().contains(QRect(w.mapTo(&form, QPoint(0, 0)), w.size())), name);
        }
    }
};

SARVIK_TEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
