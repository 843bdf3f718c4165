#include "plot/window/plot_window.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "serial/window/receive_assembly.h"
#include "support/form_fixture.h"
#include "support/pty_device.h"
#include "support/test_main.h"
#include "ui/window/widgets.h"

using testing_support::FormFixture;
using testing_support::PtyDevice;

// The plot window as the user meets it: opened from the main window, fed by the lines the
// device prints, paused, cut to its history, and exported.
class PlotWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FormFixture> m_fx;
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<app::TForm1> m_form;

    plot::PlotWindow& plotWindow() { return *m_form->plotWindow(); }
    QCustomPlot& view() { return plotWindow().view(); }
    template <typename T = QWidget>
    T& p(const char* name) {
        return ui::child<T>(plotWindow(), name);
    }

    void open() {
        m_form->BTPlotClick();
        QVERIFY(QTest::qWaitForWindowExposed(&plotWindow()));
    }

    // The device prints; polls run on the test clock until the packet has gone to the window.
    void deviceSays(const QByteArray& bytes) {
        m_device->send(bytes.toStdString());
        QVERIFY(m_fx->waitQueued(std::uint32_t(bytes.size())));
        m_form->RxTimerTimer();
        m_fx->clock.advanceMs(m_form->receive().TimeRX() + 1);
        m_form->RxTimerTimer();
    }

    // Each graph's name and values, as drawn.
    QStringList drawn() {
        QStringList out;
        for (int k = 0; k < view().graphCount(); ++k) {
            QStringList values;
            for (auto it = view().graph(k)->data()->constBegin(); it != view().graph(k)->data()->constEnd(); ++it)
                values << QString::number(it->value);
            out << view().graph(k)->name() + "=" + values.join(' ');
        }
        return out;
    }

    QByteArray fileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }

private slots:
    void init() {
        m_fx = std::make_unique<FormFixture>();
        m_device = std::make_unique<PtyDevice>();
        m_fx->clock.setWeekMs(10 * 3600000);
        m_form = m_fx->makeForm();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(m_fx->connect(*m_form, m_device->slavePath()));
    }
    void cleanup() {
        m_form.reset();
        m_device.reset();
        m_fx.reset();
    }

    void opens_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("График") << false;
        QTest::newRow("Ctrl+G") << true;
    }
    // Opened by the control or the key, once: a second opening brings the same window back.
    void opens() {
        QFETCH(bool, byKey);
        QCOMPARE(m_form->plotWindow(), nullptr);
        auto& opener = ui::child<QPushButton>(*m_form, "BTPlot");
        QCOMPARE(opener.text(), QStringLiteral("График"));
        for (int i = 0; i < 2; ++i) {
            if (byKey) {
                m_form->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
                QTest::keyClick(m_form.get(), Qt::Key_G, Qt::ControlModifier);
            } else {
                QTest::mouseClick(&opener, Qt::LeftButton);
            }
            QVERIFY(m_form->plotWindow());
            QVERIFY(plotWindow().isVisible());
            QCOMPARE(plotWindow().windowTitle(), QStringLiteral("Sarvik — график"));
            QCOMPARE(m_form->findChildren<plot::PlotWindow*>().size(), 1);
            if (i == 0) plotWindow().close();
        }
    }

    // Lines arrive through the window and become series, by place and by label; a line with
    // no number adds nothing.
    void seriesAppear() {
        open();
        deviceSays("t:1.0,2,3\r");
        deviceSays("OK\r");
        deviceSays("t:4,5,6\r\n");
        plotWindow().FrameTimerTimer();
        QCOMPARE(drawn(), (QStringList{"t=1 4", "#2=2 5", "#3=3 6"}));
        QVERIFY(view().legend->visible());
        QCOMPARE(view().xAxis->label(), QStringLiteral("Время, с"));
    }

    // Paused, the picture holds what it showed; the numbers that came meanwhile show after.
    void pauseHolds() {
        open();
        deviceSays("1 2\r");
        plotWindow().FrameTimerTimer();
        QTest::mouseClick(&p("BTPlotPause"), Qt::LeftButton);
        QVERIFY(plotWindow().paused());
        deviceSays("3 4\r");
        plotWindow().FrameTimerTimer();
        QCOMPARE(drawn(), (QStringList{"#1=1", "#2=2"}));
        QTest::mouseClick(&p("BTPlotPause"), Qt::LeftButton);
        plotWindow().FrameTimerTimer();
        QCOMPARE(drawn(), (QStringList{"#1=1 3", "#2=2 4"}));
    }

    // Minimised, the window draws nothing and keeps reading; shown again, it draws at once.
    void minimisedDrawsNothing() {
        open();
        deviceSays("1 2\r");
        plotWindow().FrameTimerTimer();
        plotWindow().setWindowState(Qt::WindowMinimized);
        deviceSays("3 4\r");
        plotWindow().FrameTimerTimer();
        QCOMPARE(drawn(), (QStringList{"#1=1", "#2=2"}));
        plotWindow().setWindowState(Qt::WindowNoState);
        QCOMPARE(drawn(), (QStringList{"#1=1 3", "#2=2 4"}));
    }

    // A shorter history cuts the oldest points away, from the data and the picture alike.
    void historyCuts() {
        open();
        QByteArray lines;
        for (int i = 1; i <= 150; ++i) lines += QByteArray::number(i) + "\r";
        deviceSays(lines);
        plotWindow().FrameTimerTimer();
        QCOMPARE(view().graph(0)->data()->size(), 150);
        p<QSpinBox>("EDPlotHistory").setValue(100);
        QCOMPARE(view().graph(0)->data()->size(), 100);
        QCOMPARE(view().graph(0)->data()->constBegin()->value, 51.0);
        QCOMPARE(plotWindow().data().series()[0].points.size(), size_t(100));
        QCOMPARE(p<QSpinBox>("EDPlotHistory").maximum() >= 100000, true);
    }

    // At a full history each frame lets go of as many of the oldest points as came, also
    // when a whole flood of them shares one millisecond.
    void fullHistoryFollowsTheFlood() {
        open();
        p<QSpinBox>("EDPlotHistory").setValue(100);
        for (int frame = 0; frame < 3; ++frame) {
            QByteArray lines;
            for (int i = 1; i <= 60; ++i) lines += QByteArray::number(frame * 60 + i) + "\r";
            deviceSays(lines);
            plotWindow().FrameTimerTimer();
        }
        const QCPGraphDataContainer& drawn = *view().graph(0)->data();
        QCOMPARE(drawn.size(), 100);
        QCOMPARE(drawn.constBegin()->value, 81.0);
        QCOMPARE((drawn.constEnd() - 1)->value, 180.0);
        QCOMPARE(plotWindow().data().series()[0].points.front().value, 81.0);
    }

    // The CSV holds a row per line received, its time from the first number on.
    void csvExport() {
        open();
        deviceSays("t:1.5,2\r");
        m_fx->clock.advanceMs(499);
        deviceSays("t:-3e-3 x=7\r");
        const QString path = m_fx->workDir.filePath(QStringLiteral("plot.csv"));
        QString askedFor;
        plotWindow().saveFileName = [&](const QString&, const QString& filter) {
            askedFor = filter;
            return std::optional<QString>(path);
        };
        QTest::mouseClick(&p("BTPlotCsv"), Qt::LeftButton);
        QCOMPARE(askedFor, QStringLiteral("CSV (*.csv)"));
        const int step = m_form->receive().TimeRX() + 1 + 499;
        QCOMPARE(fileBytes(path), "time_s,t,#2,x\r\n0,1.5,2,\r\n" + QByteArray::number(step / 1000.0) +
                                      ",-0.003,,7\r\n");
        QVERIFY(m_fx->dialogs.messages().isEmpty());
    }

    // The picture goes out as a PNG image of the plot's size.
    void pngExport() {
        open();
        deviceSays("1\r");
        deviceSays("2\r");
        plotWindow().FrameTimerTimer();
        const QString path = m_fx->workDir.filePath(QStringLiteral("plot.png"));
        plotWindow().saveFileName = [&](const QString&, const QString&) { return std::optional<QString>(path); };
        QTest::mouseClick(&p("BTPlotPng"), Qt::LeftButton);
        QImage image;
        QVERIFY(image.loadFromData(fileBytes(path), "PNG"));
        QCOMPARE(image.size(), view().size() * view().devicePixelRatio());
    }

    // A file that cannot be written is told, and the plot goes on.
    void exportFailureIsTold() {
        open();
        deviceSays("1\r");
        QVERIFY(!plotWindow().exportCsv(m_fx->workDir.filePath(QStringLiteral("no/such/plot.csv"))));
        QCOMPARE(m_fx->dialogs.messages().size(), 1);
    }

    void hexMode_data() {
        QTest::addColumn<bool>("hex");
        QTest::newRow("ASCII") << false;
        QTest::newRow("HEX") << true;
    }
    // In HEX mode the plot still reads the text lines in the bytes, and says that it does.
    void hexMode() {
        QFETCH(bool, hex);
        ui::child<QRadioButton>(*m_form, hex ? "RBHEX" : "RBASCII").setChecked(true);
        open();
        QCOMPARE(p<QLabel>("STPlotHex").isVisible(), hex);
        if (hex) QVERIFY(p<QLabel>("STPlotHex").text().startsWith(QStringLiteral("Режим HEX")));
        deviceSays("v=1");
        deviceSays("2\r\nv=3\r\n");
        plotWindow().FrameTimerTimer();
        // A HEX-mode packet is cut at every poll: only the line end ends the line.
        const QStringList expected = hex ? QStringList{"v=12 3"} : QStringList{"v=1 3", "#1=2"};
        QCOMPARE(drawn(), expected);
        ui::child<QRadioButton>(*m_form, hex ? "RBASCII" : "RBHEX").setChecked(true);
        QCOMPARE(p<QLabel>("STPlotHex").isVisible(), !hex);
    }

    // Closed, the plot takes nothing; opened again, it shows what it had and what comes now.
    void closedTakesNothing() {
        open();
        deviceSays("1\r");
        plotWindow().close();
        deviceSays("2\r");
        open();
        deviceSays("3\r");
        plotWindow().FrameTimerTimer();
        QCOMPARE(drawn(), (QStringList{"#1=1 3"}));
    }
};

SARVIK_TEST_MAIN(PlotWindowTest)
#include "plot_window_test.moc"
