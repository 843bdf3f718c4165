#include "uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "interrupted.h"
#include "port_holders.h"
#include "unique_fd.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Ten digits and a newline, or four bytes of binary: no lock is longer.
constexpr std::size_t kLongestLock = 11;

// Who a process belongs to, as far as procRoot tells.
std::optional<uid_t> processOwner(const std::string& procRoot, int pid) {
    struct stat st {};
    if (::stat((procRoot + "/" + std::to_string(pid)).c_str(), &st) != 0) return std::nullopt;
    return st.st_uid;
}

// Which file stands under a name, without following a link.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// A lock's contents in a new file of the folder under a name no one else uses ("LTMP.",
// as the lock-file conventions name theirs); its path, or nothing where the folder takes
// no file of ours or the contents were not written whole.
std::optional<std::string> writtenAside(const std::string& dir, const std::string& contents) {
    std::string name = dir + "/LTMP.XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) return std::nullopt;
    bool whole = ::fchmod(fd.get(), 0644) == 0;
    std::size_t done = 0;
    while (whole && done < contents.size()) {
        const ssize_t n = retryOnInterrupt(
            [&] { return ::write(fd.get(), contents.data() + done, contents.size() - done); });
        if (n <= 0) whole = false;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (fd.close() != 0) whole = false;
    if (!whole) {
        ::unlink(name.c_str());
        return std::nullopt;
    }
    return name;
}

// Puts the written lock under its name unless something stands there already (errno
// EEXIST then). A file system that reports a failed link after making it (NFS) is judged
// by the link count of the file written.
bool linkedInPlace(const std::string& written, const std::string& file) {
    if (::link(written.c_str(), file.c_str()) == 0) return true;
    const int error = errno;
    struct stat st {};
    if (error != EEXIST && ::stat(written.c_str(), &st) == 0 && st.st_nlink == 2 &&
        identityOf(file) == identityOf(written))
        return true;
    errno = error;
    return false;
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

std::vector<std::string> lockFolders() {
    const char* given = std::getenv("SARVIK_LOCK_DIR");
    if (given != nullptr && *given != '\0') return {given};
    return {"/run/lock", "/var/lock"};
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

LockFileState inspectLockFile(const std::string& file, const std::string& procRoot) {
    using Kind = LockFileState::Kind;
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return {};
        if (errno == ELOOP) return {Kind::Foreign, 0, "символическая ссылка"};
        return {Kind::Foreign, 0, std::string("не читается: ") + std::strerror(errno)};
    }
    struct stat st {};
    std::string contents;
    LockFileState state;
    if (::fstat(fd.get(), &st) != 0) {
        state = {Kind::Foreign, 0, std::strerror(errno)};
    } else if (!S_ISREG(st.st_mode)) {
        state = {Kind::Foreign, 0, "не обычный файл (устройство, канал или папка)"};
    } else if (st.st_size > static_cast<off_t>(kLongestLock)) {
        state = {Kind::Foreign, 0,
                 "файл больше, чем бывает файл блокировки (" + std::to_string(st.st_size) + " байт)"};
    } else {
        char bytes[kLongestLock + 1];
        const ssize_t n = retryOnInterrupt([&] { return ::read(fd.get(), bytes, sizeof bytes); });
        if (n < 0) state = {Kind::Foreign, 0, std::string("не читается: ") + std::strerror(errno)};
        if (n > static_cast<ssize_t>(kLongestLock))
            state = {Kind::Foreign, 0, "файл больше, чем бывает файл блокировки"};
        if (n >= 0 && n <= static_cast<ssize_t>(kLongestLock))
            contents.assign(bytes, static_cast<std::size_t>(n));
    }
    fd.reset();
    if (state.kind == Kind::Foreign) return state;

    const std::optional<int> pid = lockFilePid(contents);
    if (!pid || !processAlive(*pid)) return {Kind::Stale};
    if (*pid == ::getpid()) return {st.st_uid == ::geteuid() ? Kind::Ours : Kind::Stale};
    const std::optional<uid_t> owner = processOwner(procRoot, *pid);
    if (st.st_uid != 0 && (!owner || *owner != st.st_uid)) return {Kind::Stale};
    return {Kind::Held, *pid};
}

std::optional<UucpLock::Refusal> UucpLock::refusalBy(const std::string& file, const LockFileState& state) {
    if (state.kind == LockFileState::Kind::Foreign) {
        const ForeignLock found{file, state.what};
        if (std::find(m_foreign.begin(), m_foreign.end(), found) == m_foreign.end())
            m_foreign.push_back(found);
    }
    if (state.kind != LockFileState::Kind::Held) return std::nullopt;
    return Refusal{file, PortHolder{state.pid, programName(m_procRoot, state.pid)}};
}

std::optional<UucpLock::Refusal> UucpLock::acquire(const std::vector<std::string>& names) {
    release();
    m_foreign.clear();
    for (const std::string& dir : m_dirs) {
        for (const std::string& name : names) {
            const std::string file = dir + "/" + name;
            if (auto refusal = refusalBy(file, inspectLockFile(file, m_procRoot))) return refusal;
        }
    }
    if (m_dirs.empty()) return std::nullopt;
    const std::string contents = lockFileContents(::getpid());
    for (const std::string& name : names) {
        const std::string file = m_dirs.front() + "/" + name;
        // The lock is written whole under a name of its own and then linked into place:
        // a lock file that exists is never empty, so a program starting at the same moment
        // cannot take ours, still being written, for a stale one and remove it.
        const std::optional<std::string> written = writtenAside(m_dirs.front(), contents);
        if (!written) continue;  // a folder we may not write to locks nothing
        // A stale lock is replaced; one that another program took meanwhile refuses.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (linkedInPlace(*written, file)) {
                m_taken.push_back(file);
                break;
            }
            if (errno != EEXIST) break;
            const std::optional<FileIdentity> seen = identityOf(file);
            const LockFileState existing = inspectLockFile(file, m_procRoot);
            if (auto refusal = refusalBy(file, existing)) {
                ::unlink(written->c_str());
                release();
                return refusal;
            }
            // Another port of this process, or something that is no lock and stays.
            if (existing.kind != LockFileState::Kind::Stale) break;
            // Only the stale file that was read goes: a lock that another program put in
            // its place since stays. In the sticky lock folder only the file's owner may
            // remove it; then there is no lock of ours under this name, and the port is
            // not refused either.
            if (!seen || identityOf(file) != seen || ::unlink(file.c_str()) != 0) break;
        }
        ::unlink(written->c_str());
    }
    return std::nullopt;
}

void UucpLock::release() {
    for (const std::string& file : m_taken) {
        if (inspectLockFile(file, m_procRoot).kind == LockFileState::Kind::Ours) ::unlink(file.c_str());
    }
    m_taken.clear();
}

}  // namespace platform
