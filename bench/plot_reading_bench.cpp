// What reading the plot's numbers costs a byte of the flood, without the window around it: the
// flood bench's lines (a number of ten digits and 52 letters, CR LF) go through the cut into
// lines, the reading of each line's numbers and the series, a tick's bytes at a time, as the
// plot's timer takes them while the port floods. Reported for each stage added: nanoseconds a
// byte (best of the rounds, so that a neighbour's burst on a shared machine counts less).
//
//   sarvik_plot_reading_bench [--megabytes N] [--tick-kb K] [--rounds R]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plot/plot_numbers.h"
#include "plot/plot_series.h"
#include "plot/received_lines.h"

namespace {

// As the flood bench writes them.
std::string floodBytes(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 64);
    for (long long line = 0; out.size() < bytes; ++line) {
        std::string text = std::to_string(line);
        text.insert(0, 10 - std::min<std::size_t>(10, text.size()), '0');
        while (text.size() < 62) text += char('A' + (line + static_cast<long long>(text.size())) % 26);
        out += text + "\r\n";
    }
    out.resize(bytes);
    return out;
}

enum class Stage { Lines, Numbers, Series, Waiting };

// As the plot window keeps a tick's packets for its timer: copied one after another.
constexpr std::size_t kPacket = 16 * 1024;

double nsPerByte(const std::string& flood, std::size_t tick, Stage stage, int rounds) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        plot::ReceivedLines lines;
        plot::PlotSeries series;
        std::vector<plot::Reading> readings;
        std::size_t seen = 0;
        std::int64_t ms = 0;
        std::string waiting;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < flood.size(); at += tick, ms += 33) {
            std::string_view text = std::string_view(flood).substr(at, tick);
            if (stage == Stage::Waiting) {
                waiting.clear();
                for (std::size_t p = 0; p < text.size(); p += kPacket)
                    waiting.append(text.substr(p, kPacket));
                text = waiting;
            }
            lines.take(text, false, [&](std::string_view line) {
                if (stage == Stage::Lines) {
                    seen += line.size();
                    return;
                }
                plot::lineNumbersInto(readings, line);
                seen += readings.size();
                if (stage >= Stage::Series) series.add(ms, readings);
            });
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        if (seen == 0) std::printf("nothing read\n");
        best = std::min(best, took.count() / double(flood.size()));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 32;
    std::size_t tickKb = 1300;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--tick-kb") == 0) tickKb = std::strtoul(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    }
    const std::string flood = floodBytes(megabytes * 1024 * 1024);
    std::printf("%zu MB of flood lines, %zu KB a tick, best of %d rounds\n", megabytes, tickKb, rounds);
    std::printf("cut into lines:            %.2f ns a byte\n",
                nsPerByte(flood, tickKb * 1024, Stage::Lines, rounds));
    std::printf("and their numbers read:    %.2f ns a byte\n",
                nsPerByte(flood, tickKb * 1024, Stage::Numbers, rounds));
    std::printf("and kept in their series:  %.2f ns a byte\n",
                nsPerByte(flood, tickKb * 1024, Stage::Series, rounds));
    std::printf("all, from the tick's copy: %.2f ns a byte\n",
                nsPerByte(flood, tickKb * 1024, Stage::Waiting, rounds));
    return 0;
}
