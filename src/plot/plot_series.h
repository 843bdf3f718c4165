#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "plot_numbers.h"

namespace plot {

struct Point {
    double time = 0;  // seconds since the first reading
    double value = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Series {
    std::string name;
    std::deque<Point> points;
    // Every point ever added, the cut ones too: what a view that follows it has yet to take.
    std::uint64_t added = 0;
};

// The readings kept for the plot: one series per label or place, in the order they first
// came, each holding at most the history length the user set (the oldest go first).
class PlotSeries {
public:
    static constexpr std::size_t kMinHistory = 100;
    static constexpr std::size_t kDefaultHistory = 100000;
    static constexpr std::size_t kMaxHistory = 10000000;
    // More series than this are no curves one can tell apart: later names are passed over.
    static constexpr std::size_t kMaxSeries = 32;

    // nowMs: the steady clock's time of the line; the first reading is time 0.
    void add(std::int64_t nowMs, const std::vector<Reading>& readings);
    // Cuts every series to the new length at once.
    void setHistory(std::size_t points);
    std::size_t history() const { return m_history; }
    void clear();

    const std::vector<Series>& series() const { return m_series; }
    // Grows whenever a point is added or cut, so that a view redraws only what changed.
    std::uint64_t version() const { return m_version; }

    // The data as CSV: "time_s" and the series' names, then a row per line received, the
    // series that line gave no value left empty. Names are quoted where CSV needs it.
    std::string csv() const;

private:
    // The series of a reading at this place in its line; none when it would be one too many.
    Series* seriesFor(std::size_t place, const std::string& name);
    void cut(Series& s);

    std::vector<Series> m_series;
    // Which series the reading at each place of the last line went to: a board prints its
    // numbers in the same order line after line, so this spares the search by name.
    std::vector<std::size_t> m_lastAt;
    std::size_t m_history = kDefaultHistory;
    std::int64_t m_originMs = 0;
    bool m_started = false;
    std::uint64_t m_version = 0;
};

}  // namespace plot
