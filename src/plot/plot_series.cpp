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

Series& PlotSeries::seriesFor(const std::string& name) {
    for (Series& s : m_series)
        if (s.name == name) return s;
    m_series.push_back({name, {}, 0});
    return m_series.back();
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
    for (const Reading& r : readings) {
        const bool known = std::any_of(m_series.begin(), m_series.end(),
                                       [&](const Series& s) { return s.name == r.series; });
        if (!known && m_series.size() >= kMaxSeries) continue;
        Series& s = seriesFor(r.series);
        s.points.push_back({t, r.value});
        ++s.added;
        cut(s);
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
