#include "uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "port_holders.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<int> lockFilePid(std::string_view contents) {
    std::string_view text = contents;
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    int pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
        return pid > 0 ? std::optional<int>(pid) : std::nullopt;
    }
    if (contents.size() == sizeof(std::int32_t)) {
        std::int32_t binary = 0;
        std::memcpy(&binary, contents.data(), sizeof binary);
        if (binary > 0) return binary;
    }
    return std::nullopt;
}

std::string lockFileContents(int pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", pid);
    return text;
}

std::vector<std::string> lockFileNames(const std::string& path, const std::string& devicePath) {
    std::vector<std::string> names;
    for (const std::string& p : {path, devicePath}) {
        const std::string base = fs::path(p).filename().string();
        if (base.empty()) continue;
        const std::string name = "LCK.." + base;
        if (names.empty() || names.front() != name) names.push_back(name);
    }
    return names;
}

bool processAlive(int pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

UucpLock::UucpLock(std::vector<std::string> dirs, std::string procRoot) : m_procRoot(std::move(procRoot)) {
    // /var/lock is a link to /run/lock on most systems: each directory once.
    std::set<fs::path> seen;
    for (std::string& dir : dirs) {
        std::error_code ec;
        const fs::path real = fs::canonical(dir, ec);
        if (ec || !fs::is_directory(real, ec) || !seen.insert(real).second) continue;
        m_dirs.push_back(std::move(dir));
    }
}

UucpLock::~UucpLock() {
    release();
}

std::optional<UucpLock::Refusal> UucpLock::heldElsewhere(const std::string& file) const {
    const std::optional<std::string> contents = readFile(file);
    if (!contents) return std::nullopt;
    const std::optional<int> pid = lockFilePid(*contents);
    if (!pid || *pid == ::getpid() || !processAlive(*pid)) return std::nullopt;
    return Refusal{file, PortHolder{*pid, programName(m_procRoot, *pid)}};
}

std::optional<UucpLock::Refusal> UucpLock::acquire(const std::vector<std::string>& names) {
    release();
    for (const std::string& dir : m_dirs) {
        for (const std::string& name : names) {
            if (auto refusal = heldElsewhere(dir + "/" + name)) return refusal;
        }
    }
    if (m_dirs.empty()) return std::nullopt;
    const std::string contents = lockFileContents(::getpid());
    for (const std::string& name : names) {
        const std::string file = m_dirs.front() + "/" + name;
        // A stale lock is replaced; one that another program took meanwhile refuses.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd >= 0) {
                const bool written =
                    ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
                ::close(fd);
                if (written) {
                    m_taken.push_back(file);
                } else {
                    ::unlink(file.c_str());
                }
                break;
            }
            if (errno != EEXIST) break;
            if (auto refusal = heldElsewhere(file)) {
                release();
                return refusal;
            }
            const std::optional<std::string> existing = readFile(file);
            if (existing && lockFilePid(*existing) == ::getpid()) break;  // another port of this process
            ::unlink(file.c_str());
        }
    }
    return std::nullopt;
}

void UucpLock::release() {
    const std::string ours = lockFileContents(::getpid());
    for (const std::string& file : m_taken) {
        if (readFile(file) == ours) ::unlink(file.c_str());
    }
    m_taken.clear();
}

}  // namespace platform
