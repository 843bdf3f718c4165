// Compares the two plotting libraries Debian offers for Qt 6 on the plot window's load:
// 8 series, each taking 1000 points a second, 100 000 points kept a series, redrawn on a
// 30 frames-a-second timer. Reported for each: the CPU share of the program over the run
// and the time one frame takes (mean, 95th percentile, longest).
//
//   sarvik_plot_bench [--seconds S]
//
// Run it under X (Xvfb will do) to draw into a real window; without DISPLAY it runs offscreen.
// The points come in 30 batches a second, as the receive path hands them over between frames.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#ifdef SARVIK_BENCH_QCUSTOMPLOT
#include <qcustomplot.h>
#endif
#ifdef SARVIK_BENCH_QTCHARTS
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#endif

namespace {

constexpr int kSeries = 8;
constexpr int kPointsPerSecond = 1000;
constexpr int kKept = 100000;
constexpr int kFps = 30;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double sample(int series, double t) { return std::sin(t * (1 + series)) * 10 + series * 5; }

// One library behind the same two calls: take a batch of points, draw a frame.
struct Backend {
    const char* name;
    std::function<void(double from, double step, int count)> append;
    std::function<void()> frame;
    QWidget* widget;
};

struct Result {
    double cpuShare;
    double meanMs;
    double p95Ms;
    double maxMs;
};

Result run(Backend& b, double seconds) {
    b.widget->resize(900, 500);
    b.widget->show();
    // The history starts full, as it is after a long run.
    const double step = 1.0 / kPointsPerSecond;
    b.append(-kKept * step, step, kKept);
    double next = 0;
    std::vector<double> frames;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    QTimer timer;
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const int batch = kPointsPerSecond / kFps;
        b.append(next, step, batch);
        next += batch * step;
        QElapsedTimer f;
        f.start();
        b.frame();
        frames.push_back(double(f.nsecsElapsed()) / 1e6);
        if (wall.elapsed() >= seconds * 1000) loop.quit();
    });
    timer.start(1000 / kFps);
    loop.exec();
    const double share = (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000);
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames) sum += f;
    b.widget->hide();
    return {share, sum / double(frames.size()), frames[size_t(double(frames.size()) * 0.95)], frames.back()};
}

void report(const Backend& b, const Result& r) {
    std::printf("%-12s CPU %5.1f %%   frame mean %6.2f ms  p95 %6.2f ms  max %6.2f ms\n", b.name, r.cpuShare * 100,
                r.meanMs, r.p95Ms, r.maxMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double seconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--seconds") seconds = QByteArray(argv[i + 1]).toDouble();
    std::printf("%d series, %d points a second each, %d kept, %d frames a second, %.0f s each\n", kSeries,
                kPointsPerSecond, kKept, kFps, seconds);

#ifdef SARVIK_BENCH_QCUSTOMPLOT
    {
        QCustomPlot plot;
        std::vector<QSharedPointer<QCPGraphDataContainer>> data;
        for (int s = 0; s < kSeries; ++s) {
            QCPGraph* g = plot.addGraph();
            g->setPen(QPen(QColor::fromHsv(s * 45, 255, 200)));
            data.push_back(g->data());
        }
        plot.legend->setVisible(true);
        Backend b{"QCustomPlot",
                  [&](double from, double step, int count) {
                      for (int s = 0; s < kSeries; ++s) {
                          QVector<QCPGraphData> points(count);
                          for (int i = 0; i < count; ++i) points[i] = {from + i * step, sample(s, from + i * step)};
                          data[size_t(s)]->add(points, true);
                          const double last = from + (count - 1) * step;
                          data[size_t(s)]->removeBefore(last - (kKept - 1) * step - step / 2);
                      }
                  },
                  [&] {
                      plot.rescaleAxes();
                      plot.replot(QCustomPlot::rpImmediateRefresh);
                  },
                  &plot};
        report(b, run(b, seconds));
    }
#endif
#ifdef SARVIK_BENCH_QTCHARTS
    {
        auto* chart = new QChart;
        QChartView view(chart);
        std::vector<QLineSeries*> series;
        std::vector<QList<QPointF>> kept(kSeries);
        auto* x = new QValueAxis;
        auto* y = new QValueAxis;
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        for (int s = 0; s < kSeries; ++s) {
            auto* l = new QLineSeries;
            chart->addSeries(l);
            l->attachAxis(x);
            l->attachAxis(y);
            series.push_back(l);
        }
        double lo = 0, hi = 0, ymin = 0, ymax = 0;
        Backend b{"Qt Charts",
                  [&](double from, double step, int count) {
                      for (int s = 0; s < kSeries; ++s) {
                          auto& k = kept[size_t(s)];
                          for (int i = 0; i < count; ++i) {
                              const double v = sample(s, from + i * step);
                              k.append({from + i * step, v});
                              ymin = std::min(ymin, v);
                              ymax = std::max(ymax, v);
                          }
                          if (k.size() > kKept) k.remove(0, k.size() - kKept);
                      }
                      lo = kept[0].first().x();
                      hi = kept[0].last().x();
                  },
                  [&] {
                      for (int s = 0; s < kSeries; ++s) series[size_t(s)]->replace(kept[size_t(s)]);
                      x->setRange(lo, hi);
                      y->setRange(ymin, ymax);
                      view.repaint();
                  },
                  &view};
        report(b, run(b, seconds));
    }
#endif
    return 0;
}
