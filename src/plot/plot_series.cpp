/*
 * Keeps each series' points in arrival order and writes them out as CSV. add hands each reading's
 * place in its line to seriesFor, which first tries the series that place had on the last line and
 * falls back to a search by name. cut then trims the series to the history length. Each change
 * bumps the version.
 */
#include "plot_series.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace plot {
namespace {

void appendNumber(std::string& out, double v) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc{}) out.append(buf, end);
}

void appendName(std::string& out, const std::string& name) {
    // A name with a comma, quote or line end is quoted with inner quotes doubled, so a"b becomes
    // "a""b".
    if (name.find_first_of(",\"\r\n") == std::string::npos) {
        out += name;
        return;
    }
    out += '"';
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

Series* PlotSeries::seriesFor(std::size_t place, const std::string& name) {
    // The place's last series is reused only while its name still matches; a line whose order
    // changed falls through to the search.
    if (place < m_lastAt.size() && m_lastAt[place] < m_series.size() &&
        m_series[m_lastAt[place]].name == name)
        return &m_series[m_lastAt[place]];
    std::size_t k = 0;
    while (k < m_series.size() && m_series[k].name != name) ++k;
    if (k == m_series.size()) {
        if (m_series.size() >= kMaxSeries) return nullptr;
        m_series.push_back({name, {}, 0});
    }
    // Places not yet seen are filled with kMaxSeries, which never indexes a series, so their fast
    // path fails.
    if (place >= m_lastAt.size()) m_lastAt.resize(place + 1, kMaxSeries);
    m_lastAt[place] = k;
    return &m_series[k];
}

void PlotSeries::cut(Series& s) {
    while (s.points.size() > m_history) s.points.pop_front();
}

void PlotSeries::add(std::int64_t nowMs, const std::vector<Reading>& readings) {
    if (readings.empty()) return;
    if (!m_started) {
        m_started = true;
        m_originMs = nowMs;
    }
    const double t = double(nowMs - m_originMs) / 1000.0;
    for (std::size_t k = 0; k < readings.size(); ++k) {
        Series* s = seriesFor(k, readings[k].series);
        if (s == nullptr) continue;
        s->points.push_back({t, readings[k].value});
        ++s->added;
        cut(*s);
    }
    ++m_version;
}

void PlotSeries::setHistory(std::size_t points) {
    m_history = std::clamp(points, kMinHistory, kMaxHistory);
    for (Series& s : m_series) cut(s);
    ++m_version;
}

void PlotSeries::clear() {
    m_series.clear();
    m_lastAt.clear();
    // The version grows rather than resetting, so a view that saw the old data still notices.
    m_started = false;
    ++m_version;
}

std::string PlotSeries::csv() const {
    std::string out = "time_s";
    for (const Series& s : m_series) {
        out += ',';
        appendName(out, s.name);
    }
    out += "\r\n";
    std::vector<std::size_t> next(m_series.size(), 0);
    // Each pass takes the earliest time still pending across all series as one row; series with a
    // point at exactly that time fill their cell and advance.
    for (;;) {
        double t = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < m_series.size(); ++k)
            if (next[k] < m_series[k].points.size()) t = std::min(t, m_series[k].points[next[k]].time);
        if (t == std::numeric_limits<double>::infinity()) break;
        appendNumber(out, t);
        for (std::size_t k = 0; k < m_series.size(); ++k) {
            out += ',';
            const auto& points = m_series[k].points;
            if (next[k] < points.size() && points[next[k]].time == t) appendNumber(out, points[next[k]++].value);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace plot
