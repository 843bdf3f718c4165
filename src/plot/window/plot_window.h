#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plot/frame_pacer.h"
#include "plot/plot_series.h"
#include "plot/received_lines.h"
#include "serial/link_observer.h"
#include "ui/clock.h"
#include "ui/window/dialogs.h"
#include "ui/window/timer.h"

class QCheckBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace plot {

// The plot of the numbers in received lines, a window of its own. It reads the numbers of
// each packet as the receive path hands it over; its own timer redraws, no closer than
// kFrameMs and ten times a frame's drawing apart, forty while the port floods (FramePacer),
// and only while it is shown and not paused. While it is closed it takes nothing.
class PlotWindow final : public QWidget {
    Q_OBJECT
public:
    PlotWindow(ui::Clock& clock, ui::Dialogs& dialogs, ui::TimerDrive drive, QWidget* parent = nullptr);
    ~PlotWindow() override;

    // A packet the window received. Its numbers are read at once, while its bytes are still
    // in the cache from the port's read: kept for the timer instead, a flood's bytes were
    // copied and read again from memory, which cost a HEX flood more than the reading itself.
    void take(const serial::ReceivedPacket& packet);
    // HEX mode shows bytes in the log; the plot still reads the text lines in them, and says so.
    void setHexMode(bool hex);

    // The frame timer's handler, also called tick by tick from tests.
    void FrameTimerTimer();

    bool paused() const;
    bool exportCsv(const QString& path);
    bool exportPng(const QString& path);

    const PlotSeries& data() const { return m_series; }
    QCustomPlot& view() const { return *m_plot; }

    // Asks where an export goes; nothing when the user cancels. Tests answer it themselves.
    std::function<std::optional<QString>(const QString& caption, const QString& filter)> saveFileName;

    static constexpr int kFrameMs = FramePacer::kTickMs;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void draw();
    void updateGraphs();
    void applyScale();
    void pauseClicked();
    void historyChanged();
    void clearClicked();
    void csvClicked();
    void pngClicked();
    bool writeExport(const QString& path, const std::string& bytes);

    ui::Clock& m_clock;
    ui::Dialogs& m_dialogs;
    QCustomPlot* m_plot = nullptr;
    QPushButton* m_pause = nullptr;
    QCheckBox* m_auto = nullptr;
    QDoubleSpinBox* m_min = nullptr;
    QDoubleSpinBox* m_max = nullptr;
    QSpinBox* m_history = nullptr;
    QLabel* m_hexNote = nullptr;
    ui::Timer* m_frame = nullptr;

    // What came since the last tick: its bytes, and whether a packet was cut while the port
    // held more.
    std::size_t m_bytesSinceTick = 0;
    bool m_portHeldMore = false;
    FramePacer m_pacer;
    ReceivedLines m_lines;
    // A line's readings, kept from line to line so that reading one allocates nothing.
    std::vector<Reading> m_readings;
    PlotSeries m_series;
    std::uint64_t m_drawnVersion = 0;
    // Per series: how many of its points the graph already has, counted from the first ever.
    std::vector<std::uint64_t> m_drawnTotal;
    bool m_rebuild = false;
};

}  // namespace plot
