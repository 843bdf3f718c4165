// Drains a flood through a port on the network (ser2net on the loopback serving a
// pseudo-terminal) and the same flood through the pseudo-terminal opened as a local port,
// reading as the receive poll does: how much waits, then up to 2048 bytes of it, woken by
// the port's descriptor. Reports the drain rate, the reader's CPU per MB and, for the
// network, ser2net's CPU per MB; checks that every byte arrived in order.
//
//   cmake --build build/release --target sarvik_network_bench
//   build/release/bench/sarvik_network_bench --megabytes 64

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/network_serial_port.h"
#include "platform/open_wait.h"
#include "platform/termios_serial_port.h"
#include "support/pty_device.h"
#include "support/ser2net_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Drained {
    double seconds = 0;
    double readerCpu = 0;
    std::size_t bytes = 0;
    bool intact = true;
};

double threadCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    char state = 0;
    unsigned long long skip = 0, utime = 0, stime = 0;
    std::sscanf(text.c_str() + close + 2, "%c %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu",
                &state, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &skip, &utime, &stime);
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::uint8_t patternByte(std::size_t i) {
    return static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
}

// The device floods from a thread of its own while the port is drained here.
Drained drain(platform::SerialPort& port, testing_support::PtyDevice& device, std::size_t total) {
    std::thread flood([&device, total] {
        std::string chunk(65536, '\0');
        for (std::size_t sent = 0; sent < total;) {
            const std::size_t n = std::min(chunk.size(), total - sent);
            for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<char>(patternByte(sent + i));
            device.send(std::string_view(chunk.data(), n));
            sent += n;
        }
    });
    Drained result;
    const double cpuBefore = threadCpuSeconds();
    const Clock::time_point start = Clock::now();
    std::uint8_t buffer[2048];
    while (result.bytes < total) {
        const std::uint32_t waiting = port.queuedBytes();
        if (waiting == 0) {
            pollfd p{port.readyHandle(), POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            continue;
        }
        const std::size_t got = port.read(buffer, std::min<std::size_t>(waiting, sizeof buffer));
        for (std::size_t i = 0; i < got; ++i) result.intact &= buffer[i] == patternByte(result.bytes + i);
        result.bytes += got;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.readerCpu = threadCpuSeconds() - cpuBefore;
    flood.join();
    return result;
}

void report(const char* what, const Drained& d, double serverCpu) {
    const double mb = static_cast<double>(d.bytes) / 1048576.0;
    std::printf("%-26s %8.1f MB/s  reader %6.3f CPU s/MB", what, mb / d.seconds, d.readerCpu / mb);
    if (serverCpu >= 0) std::printf("  ser2net %6.3f CPU s/MB", serverCpu / mb);
    std::printf("  %s\n", d.intact ? "every byte intact" : "BYTES DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 32;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::stoul(argv[i + 1]);
    }
    const std::size_t total = megabytes * 1048576;
    const platform::LineSettings settings{115200, 8, 0, 0};

    {
        testing_support::PtyDevice device;
        QTemporaryDir locks;
        platform::TermiosSerialPort port(platform::BusyChecks{"/proc", {locks.path().toStdString()}});
        if (!port.open(device.slavePath()) || !port.configure(settings)) return 1;
        report("local pseudo-terminal", drain(port, device, total), -1);
    }
    {
        testing_support::PtyDevice device;
        QTemporaryDir folder;
        testing_support::Ser2netServer server(device.slavePath(), folder.path().toStdString());
        server.start();
        platform::NetworkSerialPort port;
        if (!port.open(server.portName()) || !port.configure(settings) || !platform::waitForOpen(port))
            return 1;
        const double serverBefore = processCpuSeconds(server.pid());
        const Drained d = drain(port, device, total);
        report("ser2net on the loopback", d, processCpuSeconds(server.pid()) - serverBefore);
    }
    return 0;
}
