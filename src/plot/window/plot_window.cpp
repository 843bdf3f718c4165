/*
 * Reads numbers out of received lines and plots them as one QCustomPlot curve per series, in a
 * window of its own. take() splits each packet into lines with ReceivedLines, reads each line's
 * numbers into a reused buffer and adds them to PlotSeries, all stamped with one steady-clock
 * time. A frame timer passes FramePacer the bytes and the "port held more" flag gathered since the
 * last tick; when a frame is due, draw() hands each graph only its new points, sets the scale and
 * replots. m_drawnVersion and m_drawnTotal record what the graphs already hold, and m_rebuild
 * makes them start over after a clear. CSV and PNG exports go through writeRecordFile, and Dialogs
 * reports their errors.
 */
#include "plot_window.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "platform/record_file.h"
#include "plot/plot_numbers.h"
#include "ui/cp1251.h"

namespace plot {
namespace {

// Curves that stay apart on a white ground, taken in turn.
constexpr std::array<QRgb, 8> kColors = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd, 0x8c564b, 0xe377c2, 0x17becf};

// A bound box for the manual scale, three decimals within ±1e12. It starts disabled because
// autoscale starts checked; the autoscale toggle enables it.
QDoubleSpinBox* scaleBox(QWidget* parent, const char* name, double value) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(-1e12, 1e12);
    box->setDecimals(3);
    box->setValue(value);
    box->setEnabled(false);
    return box;
}

// A graph's points that can let go of exactly as many of its oldest as the history cut. Cut by
// time instead, points of one millisecond (a flood gives hundreds) would outlive the cut,
// and the graph would have to be built again from the whole history at every frame.
class GraphPoints final : public QCPGraphDataContainer {
public:
    // mPreallocSize counts the free slots at the container's front, so raising it takes the oldest
    // points out of size(); the min keeps it to what is held. Example: 10 points, dropOldest(3)
    // leaves 7.
    void dropOldest(int count) {
        // As removeBefore() does: the front is only marked free, and squeezed out in time.
        mPreallocSize += std::min(count, size());
        if (mAutoSqueeze) performAutoSqueeze();
    }
};

}  // namespace

PlotWindow::PlotWindow(ui::Clock& clock, ui::Dialogs& dialogs, ui::TimerDrive drive, QWidget* parent)
    : QWidget(parent, Qt::Window), m_clock(clock), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("PlotWindow"));
    setWindowTitle(QStringLiteral("Sarvik — график"));
    resize(900, 520);

    m_pause = new QPushButton(QStringLiteral("Пауза"), this);
    m_pause->setObjectName(QStringLiteral("BTPlotPause"));
    m_pause->setCheckable(true);
    m_pause->setToolTip(QStringLiteral("Остановить картинку; принятые числа копятся и покажутся после"));
    m_auto = new QCheckBox(QStringLiteral("Автомасштаб"), this);
    m_auto->setObjectName(QStringLiteral("CBPlotAuto"));
    m_auto->setChecked(true);
    auto* minLabel = new QLabel(QStringLiteral("от"), this);
    m_min = scaleBox(this, "EDPlotMin", 0);
    auto* maxLabel = new QLabel(QStringLiteral("до"), this);
    m_max = scaleBox(this, "EDPlotMax", 100);
    minLabel->setBuddy(m_min);
    maxLabel->setBuddy(m_max);
    auto* historyLabel = new QLabel(QStringLiteral("История, точек:"), this);
    m_history = new QSpinBox(this);
    m_history->setObjectName(QStringLiteral("EDPlotHistory"));
    // The box's range and start value are PlotSeries' own history limits.
    m_history->setRange(int(PlotSeries::kMinHistory), int(PlotSeries::kMaxHistory));
    m_history->setValue(int(PlotSeries::kDefaultHistory));
    m_history->setGroupSeparatorShown(true);
    m_history->setToolTip(QStringLiteral("Сколько последних точек хранится для каждого ряда"));
    historyLabel->setBuddy(m_history);
    auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
    clear->setObjectName(QStringLiteral("BTPlotClear"));
    auto* csv = new QPushButton(QStringLiteral("Данные в CSV"), this);
    csv->setObjectName(QStringLiteral("BTPlotCsv"));
    auto* png = new QPushButton(QStringLiteral("Картинка в PNG"), this);
    png->setObjectName(QStringLiteral("BTPlotPng"));

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_pause, m_auto, minLabel, m_min, maxLabel, m_max, historyLabel,
                                                      m_history, clear, csv, png})
        bar->addWidget(w);
    bar->addStretch(1);

    m_hexNote = new QLabel(
        QStringLiteral("Режим HEX: на графике только числа из текстовых строк ответа, байты числами не считаются"),
        this);
    m_hexNote->setObjectName(QStringLiteral("STPlotHex"));
    m_hexNote->setVisible(false);

    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("PlotView"));
    m_plot->xAxis->setLabel(QStringLiteral("Время, с"));
    m_plot->yAxis->setLabel(QStringLiteral("Значение"));
    m_plot->legend->setVisible(true);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_hexNote);
    layout->addWidget(m_plot, 1);

    connect(m_pause, &QPushButton::toggled, this, [this] { pauseClicked(); });
    // The bound boxes are editable only without autoscale. The plot is rescaled and replotted at
    // once, not at the next frame, even while paused.
    connect(m_auto, &QCheckBox::toggled, this, [this](bool on) {
        m_min->setEnabled(!on);
        m_max->setEnabled(!on);
        applyScale();
        m_plot->replot();
    });
    // A changed bound shows at once; while autoscale is on, applyScale() ignores the boxes.
    for (QDoubleSpinBox* box : {m_min, m_max})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            applyScale();
            m_plot->replot();
        });
    connect(m_history, &QSpinBox::valueChanged, this, [this] { historyChanged(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearClicked(); });
    connect(csv, &QPushButton::clicked, this, [this] { csvClicked(); });
    connect(png, &QPushButton::clicked, this, [this] { pngClicked(); });

    // A cancelled Qt dialog gives an empty path, which becomes nullopt, so the export does
    // nothing.
    saveFileName = [this](const QString& caption, const QString& filter) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(this, caption, QString(), filter);
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    m_frame = new ui::Timer(this, QStringLiteral("FrameTimer"), kFrameMs, false, drive, [this] { FrameTimerTimer(); });
}

PlotWindow::~PlotWindow() = default;

void PlotWindow::take(const serial::ReceivedPacket& packet) {
    // Hidden, the window keeps nothing, not even a partial line.
    if (!isVisible()) return;
    // An ASCII packet is a line of the log unless the device was still sending; a HEX one
    // is cut at every poll, wherever the line stands.
    const bool endsLine = packet.mode == serial::OutputMode::Ascii && !packet.moreWaiting;
    // Every line a packet completes gets this one time stamp.
    const std::int64_t ms = m_clock.steadyMs();
    m_lines.take(packet.bytes, endsLine, [&](std::string_view line) {
        lineNumbersInto(m_readings, line);
        m_series.add(ms, m_readings);
    });
    // Kept for the next tick's pacer decision only.
    m_bytesSinceTick += packet.bytes.size();
    if (packet.moreWaiting) m_portHeldMore = true;
}

void PlotWindow::setHexMode(bool hex) { m_hexNote->setVisible(hex); }

bool PlotWindow::paused() const { return m_pause->isChecked(); }

void PlotWindow::FrameTimerTimer() {
    // Both counters are reset at every tick, drawn or not, so the pacer sees only what came since
    // the previous tick.
    const bool portHeldMore = std::exchange(m_portHeldMore, false);
    if (m_pacer.due(m_clock.steadyMs(), portHeldMore, std::exchange(m_bytesSinceTick, 0))) draw();
}

void PlotWindow::draw() {
    // Minimised, nobody sees the picture: the numbers are still read and kept.
    if (paused() || !isVisible() || isMinimized()) return;
    // Nothing has changed since the last frame and no rebuild is pending.
    if (m_series.version() == m_drawnVersion && !m_rebuild) return;
    // The drawing time is measured and reported to the pacer, which spaces frames by it.
    const std::int64_t start = m_clock.steadyMs();
    updateGraphs();
    applyScale();
    m_plot->replot();
    m_pacer.drawn(start, m_clock.steadyMs());
}

// Each graph takes only the points it has not had, and lets go of those the history cut.
void PlotWindow::updateGraphs() {
    const std::vector<Series>& all = m_series.series();
    // After a clear, all graphs go and the per-series counts are emptied, so the loop below adds
    // graphs again from index 0.
    if (m_rebuild) {
        m_plot->clearGraphs();
        m_drawnTotal.clear();
        m_rebuild = false;
    }
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Series& s = all[k];
        // A series whose index equals the count of graphs has none yet and gets one. Colours
        // repeat every kColors.size() series: the ninth series (k = 8) takes kColors[0].
        if (k == m_drawnTotal.size()) {
            QCPGraph* g = m_plot->addGraph();
            g->setName(ui::fromCp1251(s.name));
            g->setPen(QPen(QColor(kColors[k % kColors.size()]), 1.5));
            // A curve of many points is drawn from what each pixel column shows, not point by point.
            g->setAdaptiveSampling(true);
            // The custom container makes the static_cast to GraphPoints below valid.
            g->setData(QSharedPointer<QCPGraphDataContainer>(new GraphPoints));
            m_drawnTotal.push_back(0);
        }
        QCPGraph* g = m_plot->graph(int(k));
        // These are the points added since the last draw, capped at what the series still holds.
        // Example: 1500 added, 1000 drawn, 300 held gives 500 against 300, so 300.
        const std::uint64_t fresh = std::min<std::uint64_t>(s.added - m_drawnTotal[k], s.points.size());
        QVector<QCPGraphData> points;
        points.reserve(int(fresh));
        for (auto it = s.points.end() - std::ptrdiff_t(fresh); it != s.points.end(); ++it)
            points.push_back({it->time, it->value});
        // The true flag marks the points as already in time order, since steady-clock stamps do
        // not go back.
        g->data()->add(points, true);
        m_drawnTotal[k] = s.added;
        // Example: the graph held 1000 points and got 300; the series holds 1000, so the 300
        // oldest go.
        const int excess = g->data()->size() - int(s.points.size());
        if (excess > 0) static_cast<GraphPoints&>(*g->data()).dropOldest(excess);
        // If the sizes still disagree, the graph is set from the whole series, so every pass ends
        // with the graph holding exactly the series' points.
        if (g->data()->size() != int(s.points.size())) {
            QVector<QCPGraphData> whole;
            whole.reserve(int(s.points.size()));
            for (const Point& p : s.points) whole.push_back({p.time, p.value});
            g->data()->set(whole, true);
        }
    }
    m_drawnVersion = m_series.version();
}

// Autoscale fits both axes to the data; otherwise x still follows the data and y takes the boxes'
// values.
void PlotWindow::applyScale() {
    if (m_auto->isChecked()) {
        m_plot->rescaleAxes();
        return;
    }
    m_plot->xAxis->rescale();
    m_plot->yAxis->setRange(m_min->value(), m_max->value());
}

// What the user does shows at once, flood or not.
void PlotWindow::pauseClicked() {
    // draw() does nothing while paused, so un-pausing shows the points gathered during the pause
    // at once instead of waiting for the pacer.
    draw();
}

void PlotWindow::historyChanged() {
    // The new history cut is shown at once.
    m_series.setHistory(std::size_t(m_history->value()));
    draw();
}

void PlotWindow::clearClicked() {
    m_series.clear();
    // The partial line is cleared too, so bytes from before the clear cannot start the next line.
    m_lines.clear();
    m_rebuild = true;
    // The graphs are emptied here directly, so a clear shows even while paused, and draw() then
    // skips until new points come.
    m_drawnVersion = m_series.version();
    updateGraphs();
    m_plot->replot();
}

bool PlotWindow::writeExport(const QString& path, const std::string& bytes) {
    // The error text comes with the path in a message, and the caller gets false.
    if (auto error = platform::writeRecordFile(path.toStdString(), bytes)) {
        m_dialogs.message(this, path + QStringLiteral(": ") + QString::fromStdString(*error));
        return false;
    }
    return true;
}

bool PlotWindow::exportCsv(const QString& path) {
    return writeExport(path, m_series.csv());
}

bool PlotWindow::exportPng(const QString& path) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The view is rendered to PNG in memory, so it goes through the same write and error report as
    // the CSV.
    m_plot->toPixmap().save(&buffer, "PNG");
    return writeExport(path, png.toStdString());
}

void PlotWindow::csvClicked() {
    if (auto path = saveFileName(QStringLiteral("Данные графика"), QStringLiteral("CSV (*.csv)"))) exportCsv(*path);
}

void PlotWindow::pngClicked() {
    if (auto path = saveFileName(QStringLiteral("Картинка графика"), QStringLiteral("PNG (*.png)"))) exportPng(*path);
}

void PlotWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // draw() skips frames while minimised, so the plot is brought up to date as soon as the window
    // is restored.
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) draw();
}

void PlotWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame timer runs only while the window is shown.
    m_frame->setEnabled(true);
}

// Closed, the plot takes nothing more; what it took stays for the next time it opens.
void PlotWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_frame->setEnabled(false);
    // take() ignores packets while hidden, so a partial line kept here would join the first line
    // after reopening.
    m_lines.clear();
}

}  // namespace plot
