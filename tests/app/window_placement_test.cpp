/*
 * Checks where the main window is placed on a screen. Given an available area, a scale and the
 * window manager's frame margins, placeWindow returns an outer frame rectangle and a client
 * rectangle. The rows show the designed client size kept and centred when it fits. When it does
 * not fit, the frame is clamped to the area and the client gives up the difference. safeArea and
 * liesWithin are tested on their own, and placement also uses them to check that each placed frame
 * with a client of some height lies within the safe area.
 */
#include "app/window_placement.h"

#include <QMargins>
#include <QRect>
#include <QTest>

#include "app/main_form_table.h"
#include "support/test_main.h"

namespace {

// Copies a QRect field by field into app::Bounds, so that rows can be written as QRects and fed to
// the placement code.
app::Bounds boundsOf(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}
// The reverse of boundsOf, so results can be compared with QCOMPARE and use QRect::marginsRemoved.
QRect rectOf(const app::Bounds& b) {
    return {b.left, b.top, b.width, b.height};
}

// The frame the window was designed with: 959 x 790 around a client area of 951 x 763.
const QMargins kDesignFrame(4, 23, 4, 4);
// What Qt reports for openbox's frame (1, 20, 1, 5 device pixels) at scales 1, 1.5 and 2.
const QMargins kOpenbox(1, 20, 1, 5);
const QMargins kOpenboxAt15(1, 13, 1, 3);
// Here 20 / 2 gives 10, 5 / 2 gives 3 and 1 / 2 gives 1.
const QMargins kOpenboxAt2(1, 10, 1, 3);
// Stands for a window with no frame around it, so the outer and client rectangles coincide.
const QMargins kNoFrame(0, 0, 0, 0);

}  // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    // The available area is what Qt gives for the screen without the desktop's panels, in
    // device-independent pixels: the device's size divided by the scale.
    void placement_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("outer");
        QTest::addColumn<QRect>("client");

        // The frame is 951 + 4 + 4 = 959 wide and 763 + 23 + 4 = 790 tall; (1920 - 959) / 2 =
        // 480.5 is placed at 480, and (1080 - 790) / 2 = 145.
        QTest::newRow("1920x1080: designed size, centred as before")
            << QRect(0, 0, 1920, 1080) << 1.0 << kDesignFrame << QRect(480, 145, 959, 790)
            << QRect(484, 168, 951, 763);
        // The frame is 953 x 788; (1920 - 953) / 2 = 483.5 gives 483, and (1080 - 788) / 2 = 146.
        QTest::newRow("1920x1080, openbox's frame") << QRect(0, 0, 1920, 1080) << 1.0 << kOpenbox
                                                    << QRect(483, 146, 953, 788) << QRect(484, 166, 951, 763);
        // The 790-tall frame does not fit in 768, so it takes the full height at y 0, and the
        // client keeps 768 - 27 = 741, which is 22 below 763.
        QTest::newRow("1366x768, the designed frame: the log gives up 22")
            << QRect(0, 0, 1366, 768) << 1.0 << kDesignFrame << QRect(203, 0, 959, 768)
            << QRect(207, 23, 951, 741);
        QTest::newRow("1366x768, openbox's frame") << QRect(0, 0, 1366, 768) << 1.0 << kOpenbox
                                                   << QRect(206, 0, 953, 768) << QRect(207, 20, 951, 743);
        // (1366 - 951) / 2 = 207.5 and (768 - 763) / 2 = 2.5 are both placed at the lower pixel.
        QTest::newRow("1366x768 with no frame: the designed size fits")
            << QRect(0, 0, 1366, 768) << 1.0 << kNoFrame << QRect(207, 2, 951, 763)
            << QRect(207, 2, 951, 763);
        // The placement is centred within the area's own origin: 60 + (1306 - 953) / 2 = 236.5
        // gives 236.
        QTest::newRow("1366x768, panel below and dock on the left")
            << QRect(60, 0, 1306, 728) << 1.0 << kOpenbox << QRect(236, 0, 953, 728)
            << QRect(237, 20, 951, 703);
        QTest::newRow("1366x768, panel above") << QRect(0, 27, 1366, 741) << 1.0 << kOpenbox
                                               << QRect(206, 27, 953, 741) << QRect(207, 47, 951, 716);
        QTest::newRow("1366x768, second screen on the right")
            << QRect(1920, 0, 1366, 768) << 1.0 << kOpenbox << QRect(2126, 0, 953, 768)
            << QRect(2127, 20, 951, 743);
        QTest::newRow("1280x720, openbox's frame") << QRect(0, 0, 1280, 720) << 1.0 << kOpenbox
                                                   << QRect(163, 0, 953, 720) << QRect(164, 20, 951, 695);
        // At a fractional scale two pixels stay free at each edge, for Qt's rounding.
        QTest::newRow("1920x1080 at 1.5, the designed frame")
            << QRect(0, 0, 1280, 720) << 1.5 << kDesignFrame << QRect(160, 2, 959, 716)
            << QRect(164, 25, 951, 689);
        QTest::newRow("1920x1080 at 1.5, openbox's frame")
            << QRect(0, 0, 1280, 720) << 1.5 << kOpenboxAt15 << QRect(163, 2, 953, 716)
            << QRect(164, 15, 951, 700);
        // Only 960 - 959 = 1 pixel is left across, so x is 0. At the integer scale 2 no safety
        // band is taken from the edges.
        QTest::newRow("1920x1080 at 2: one pixel to spare across")
            << QRect(0, 0, 960, 540) << 2.0 << kDesignFrame << QRect(0, 0, 959, 540)
            << QRect(4, 23, 951, 513);
        QTest::newRow("1920x1080 at 2, openbox's frame")
            << QRect(0, 0, 960, 540) << 2.0 << kOpenboxAt2 << QRect(3, 0, 953, 540) << QRect(4, 10, 951, 527);
        QTest::newRow("3840x2160 at 2: designed size, as before")
            << QRect(0, 0, 1920, 1080) << 2.0 << kDesignFrame << QRect(480, 145, 959, 790)
            << QRect(484, 168, 951, 763);
        QTest::newRow("3840x2160 at 1.5: designed size, as before")
            << QRect(0, 0, 2560, 1440) << 1.5 << kDesignFrame << QRect(800, 325, 959, 790)
            << QRect(804, 348, 951, 763);
        // 1366 / 1.5 = 910.67, which Qt rounds up to 911.
        QTest::newRow("1366x768 at 1.5: narrower and lower than designed")
            << QRect(0, 0, 911, 512) << 1.5 << kOpenboxAt15 << QRect(2, 2, 907, 508)
            << QRect(3, 15, 905, 492);
        // The frame still spans the top and bottom margins (20 + 5 = 25), taller than the 20-pixel
        // area, and leaves a client 0 high; its top stays at the area's top.
        QTest::newRow("smaller than the frame: the title bar still starts on the screen")
            << QRect(100, 50, 6, 20) << 1.0 << kOpenbox << QRect(100, 50, 6, 25) << QRect(101, 70, 4, 0);
    }
    // Runs each row through placeWindow with the designed client size, which the rows show as 951
    // x 763.
    void placement() {
        QFETCH(QRect, area);
        QFETCH(double, scale);
        QFETCH(QMargins, frame);
        QFETCH(QRect, outer);
        QFETCH(QRect, client);
        const app::FrameMargins margins{frame.left(), frame.top(), frame.right(), frame.bottom()};
        const app::WindowPlacement p = app::placeWindow(boundsOf(area), scale, margins,
                                                        app::kDesignClientWidth, app::kDesignClientHeight);
        QCOMPARE(rectOf(p.frame), outer);
        QCOMPARE(rectOf(p.client), client);
        // The client is always the frame less the given margins, whatever the area.
        QCOMPARE(rectOf(p.client), rectOf(p.frame).marginsRemoved(frame));
        // Skipped when the client has no height, because the frame is then taller than the area
        // and cannot lie within it.
        if (client.height() > 0) QVERIFY(app::liesWithin(p.frame, app::safeArea(boundsOf(area), scale)));
    }

    void safeArea_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRect>("safe");
        // At integer scales the area comes back unchanged. At 1.25 and 1.5, 2 pixels are taken
        // from each edge.
        QTest::newRow("1") << 1.0 << QRect(10, 20, 1280, 720);
        QTest::newRow("1.25") << 1.25 << QRect(12, 22, 1276, 716);
        QTest::newRow("1.5") << 1.5 << QRect(12, 22, 1276, 716);
        QTest::newRow("2") << 2.0 << QRect(10, 20, 1280, 720);
        QTest::newRow("3") << 3.0 << QRect(10, 20, 1280, 720);
    }
    void safeArea() {
        QFETCH(double, scale);
        QFETCH(QRect, safe);
        QCOMPARE(rectOf(app::safeArea({10, 20, 1280, 720}, scale)), safe);
    }

    void liesWithin_data() {
        QTest::addColumn<QRect>("r");
        QTest::addColumn<bool>("within");
        QTest::newRow("the whole area") << QRect(0, 27, 1366, 741) << true;
        QTest::newRow("inside") << QRect(200, 100, 959, 600) << true;
        QTest::newRow("above the area") << QRect(203, 26, 959, 741) << false;
        QTest::newRow("left of it") << QRect(-1, 27, 959, 741) << false;
        // 408 + 959 = 1367 reaches one pixel past 1366.
        QTest::newRow("past its right edge") << QRect(408, 27, 959, 741) << false;
        // 28 + 741 = 769 ends one pixel below the area's bottom at 27 + 741 = 768.
        QTest::newRow("past its bottom") << QRect(0, 28, 959, 741) << false;
    }
    void liesWithin() {
        QFETCH(QRect, r);
        QFETCH(bool, within);
        QCOMPARE(app::liesWithin(boundsOf(r), {0, 27, 1366, 741}), within);
    }
};

SARVIK_TEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
