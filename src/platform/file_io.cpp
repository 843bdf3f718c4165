/*
 * Reads and writes whole files with POSIX calls. writeWholeFile() writes a temporary file beside
 * the target, syncs it and renames it over the target, and removes the temporary file on every
 * failure.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

std::string errorText(int error) { return std::strerror(error); }

}  // namespace

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

FileRead readWholeFile(const std::string& path) {
    FileRead r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file reports exists false with no error; any other failure to open counts as
        // existing, with the system's text.
        r.exists = errno != ENOENT;
        if (r.exists) r.error = errorText(errno);
        return r;
    }
    r.exists = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop; the bytes read up to that point stay in r.bytes beside the
        // error.
        if (n < 0) {
            r.error = errorText(errno);
            break;
        }
        if (n == 0) break;
        r.bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return r;
}

std::optional<std::string> writeWholeFile(const std::string& path, const std::string& bytes) {
    // A file its owner made read-only stays as it is, even though the rename could replace it.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return errorText(errno);
    // mkstemp() replaces the XXXXXX; since the temporary file sits in the target's folder, the
    // rename stays on one file system.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return errorText(errno);
    const std::string temp(name.data());
    auto fail = [&](int error) -> std::optional<std::string> {
        ::close(fd);
        ::unlink(temp.c_str());
        return errorText(error);
    };
    // An existing file keeps its permissions; a new one gets the usual ones.
    struct stat st {};
    // 07777 keeps the setuid, setgid and sticky bits along with the permissions; fchmod() is not
    // masked by the umask, so a new file really gets 0644.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return fail(errno);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 would loop forever, so it is reported as ENOSPC.
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Synced before the rename, so that the name never points at contents not yet on disk.
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        // The descriptor is already given up, so the temporary file is removed here rather than
        // through fail().
        const int error = errno;
        ::unlink(temp.c_str());
        return errorText(error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return errorText(error);
    }
    return std::nullopt;
}

}  // namespace platform
