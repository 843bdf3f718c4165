#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// A TCP port on the loopback that nothing listens on just now.
inline std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::runtime_error("no free TCP port on the loopback");
    return ntohs(address.sin_port);
}

// Whether something listens on the loopback at this TCP port, as the kernel's table of
// IPv4 sockets tells: no connection is made, so the server sees nothing of the check.
inline bool listensOnLoopback(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") return true;
    }
    return false;
}

// ser2net publishing serial devices (here slaves of pseudo-terminal pairs), each with the
// com port control option on a free loopback port of its own, as a rack's server does, run in the foreground as a child of
// the test with a configuration of its own: no system configuration, no lock files, no
// pid file of the system's, so an installed ser2net service neither disturbs it nor is
// disturbed.
class Ser2netServer {
public:
    Ser2netServer(std::string device, std::string folder)
        : Ser2netServer(std::vector<std::string>{std::move(device)}, std::move(folder)) {}
    Ser2netServer(std::vector<std::string> devices, std::string folder)
        : m_devices(std::move(devices)), m_folder(std::move(folder)) {
        for (std::size_t k = 0; k < m_devices.size(); ++k) {
            std::uint16_t port = freeLoopbackPort();
            // Asked one by one, the kernel may offer the same free port twice.
            while (std::find(m_ports.begin(), m_ports.end(), port) != m_ports.end()) port = freeLoopbackPort();
            m_ports.push_back(port);
        }
    }
    ~Ser2netServer() { stop(); }
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    // Whether an executable ser2net is on the PATH.
    static bool installed() {
        const char* path = std::getenv("PATH");
        std::istringstream folders(path != nullptr ? path : "");
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            if (!folder.empty() && ::access((folder + "/ser2net").c_str(), X_OK) == 0) return true;
        }
        return false;
    }

    // The first device's, or the k-th's.
    std::uint16_t port(std::size_t k = 0) const { return m_ports[k]; }
    std::string portName(std::size_t k = 0) const { return "rfc2217://127.0.0.1:" + std::to_string(m_ports[k]); }
    bool running() const { return m_pid > 0; }
    int pid() const { return m_pid; }

    // Starts the server and returns once it listens.
    void start() {
        if (m_pid > 0) return;
        const std::string config = m_folder + "/ser2net.yaml";
        {
            std::ofstream out(config);
            out << "%YAML 1.1\n---\n";
            for (std::size_t k = 0; k < m_devices.size(); ++k) {
                out << "connection: &net" << k << "\n"
                    << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << m_ports[k] << "\n"
                    << "  connector: serialdev," << m_devices[k] << ",local\n";
            }
        }
        const std::string log = m_folder + "/ser2net.log";
        const std::string pidFile = m_folder + "/ser2net.pid";
        const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (logFd >= 0) {
                ::dup2(logFd, STDOUT_FILENO);
                ::dup2(logFd, STDERR_FILENO);
            }
            ::execlp("ser2net", "ser2net", "-n", "-u", "-c", config.c_str(), "-P", pidFile.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (logFd >= 0) ::close(logFd);
        if (pid < 0) throw std::runtime_error("cannot start ser2net");
        m_pid = pid;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const auto allListen = [this] {
            return std::all_of(m_ports.begin(), m_ports.end(), [](std::uint16_t p) { return listensOnLoopback(p); });
        };
        while (!allListen()) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                throw std::runtime_error("ser2net ended at once; see " + log);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                stop();
                throw std::runtime_error("ser2net does not listen; see " + log);
            }
            // The kernel's table has no way to be waited on: look again shortly.
            ::poll(nullptr, 0, kListenRetryMs);
        }
    }

    // Stops the server, which closes its connections and the device, and waits for its end.
    void stop() {
        if (m_pid <= 0) return;
        const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
        ::kill(m_pid, SIGTERM);
        if (pidFd >= 0) {
            pollfd p{pidFd, POLLIN, 0};
            if (::poll(&p, 1, kStopTimeoutMs) <= 0) ::kill(m_pid, SIGKILL);
            ::close(pidFd);
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    static constexpr int kListenRetryMs = 10;
    static constexpr int kStopTimeoutMs = 5000;

    std::vector<std::string> m_devices;
    std::string m_folder;
    std::vector<std::uint16_t> m_ports;
    pid_t m_pid = -1;
};

}  // namespace testing_support
