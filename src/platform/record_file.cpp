#include "record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

const char* const kNotARegularFile = "не обычный файл (устройство, канал или папка)";

namespace {

std::string errorText(int error) { return std::strerror(error); }

std::string dirOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name finally stands for. A save writes beside that file, not beside the link
// the user made to it, so that the link stays a link and its target gets the new contents.
std::string resolveLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<size_t>(n) >= text.size()) return path;
        const std::string target(text.data(), static_cast<size_t>(n));
        path = target.front() == '/' ? target : dirOf(path) + "/" + target;
    }
    return path;
}

// A temporary name that says whose save it is, so that leftovers of a killed save can be
// told from a save that another terminal in the same folder is making right now.
std::string tempNameFor(const std::string& target) {
    return dirOf(target) + "/." + baseOf(target) + ".saving-" + std::to_string(::getpid());
}

std::string leftoverPrefix(const std::string& target) { return "." + baseOf(target) + ".saving-"; }

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool isNoRoom(int error) { return error == ENOSPC || error == EDQUOT; }
bool isNoRight(int error) { return error == EACCES || error == EPERM || error == EROFS; }

struct AsideResult {
    bool done = false;
    // No new file could be made beside the old one (no right to the folder, no room, or no
    // way to give it the old file's owner); rewriting the old file may still work.
    bool noNewFile = false;
    int error = 0;
};

// Writes the whole new contents into a file of its own beside the target and renames it
// over the target: a crash, a kill or a full disk leaves the old file or the new one,
// never a mixture. The new file is made without a name where the filesystem allows, and
// only gets one when it is complete.
AsideResult replaceAside(const std::string& target, const struct stat* old, std::string_view bytes) {
    const std::string dir = dirOf(target);
    const std::string named = tempNameFor(target);
    for (const bool unnamed : {true, false}) {
        int fd = -1;
        if (unnamed) {
            fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) continue;
        } else {
            ::unlink(named.c_str());  // only a dead save of a process that had our number
            fd = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
        if (fd < 0) return {false, isNoRight(errno) || isNoRoom(errno), errno};

        bool hasName = !unnamed;
        auto fail = [&](int error, bool noNewFile) {
            ::close(fd);
            if (hasName) ::unlink(named.c_str());
            return AsideResult{false, noNewFile, error};
        };

        // The file keeps its owner, group and mode, also when root saves in someone else's
        // folder; a file root makes there anew belongs to the folder's owner.
        if (old != nullptr) {
            if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
                ::fchown(fd, old->st_uid, old->st_gid) != 0)
                return fail(errno, errno == EPERM);
        } else if (::geteuid() == 0) {
            struct stat folder {};
            if (::stat(dir.c_str(), &folder) == 0 && folder.st_uid != 0)
                [[maybe_unused]] int ignored = ::fchown(fd, folder.st_uid, folder.st_gid);
        }
        const mode_t mode = old != nullptr ? (old->st_mode & 07777) : (0666 & ~currentUmask());
        if (::fchmod(fd, mode) != 0) return fail(errno, false);

        if (!writeAll(fd, bytes) || ::fsync(fd) != 0) return fail(errno, isNoRoom(errno));

        if (unnamed) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            ::unlink(named.c_str());
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                ::close(fd);
                continue;  // no /proc to name it through: make a named one instead
            }
            hasName = true;
        }
        if (::close(fd) != 0) {
            const int error = errno;
            ::unlink(named.c_str());
            return {false, isNoRoom(error), error};
        }
        if (::rename(named.c_str(), target.c_str()) != 0) {
            const int error = errno;
            ::unlink(named.c_str());
            return {false, false, error};
        }
        // The rename itself must reach the disk, or a power cut can bring the old file back.
        const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
        return {true, false, 0};
    }
    return {false, false, EOPNOTSUPP};
}

// Overwrites the file where it stands. Only for when no new file can be made beside it:
// a folder the user may not write to, a full disk (the old file's blocks are reused, so
// a file of the same size needs no room), a file with other hard links that a rename
// would split off, or an owner that a new file could not be given. A crash in the middle
// can leave a mixture of old and new here, so the rename is always tried first.
std::optional<std::string> rewriteInPlace(const std::string& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errorText(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::string(kNotARegularFile);
    }
    if (!writeAll(fd, bytes) || ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return errorText(error);
    }
    if (::close(fd) != 0) return errorText(errno);
    return std::nullopt;
}

}  // namespace

RecordFileFill readRecordFileInto(const std::string& path, std::span<char> buffer) {
    RecordFileFill r;
    // Non-blocking, so that a pipe in the file's place cannot hold the program at open().
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return r;
        r.state = RecordFileRead::State::Failed;
        r.error = errorText(errno);
        return r;
    }
    r.state = RecordFileRead::State::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = errorText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        r.error = kNotARegularFile;
    } else {
        r.state = RecordFileRead::State::Read;
        while (r.size < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + r.size, buffer.size() - r.size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.state = RecordFileRead::State::Failed;
                r.error = errorText(errno);
                break;
            }
            if (n == 0) break;
            r.size += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (r.state == RecordFileRead::State::Failed) r.size = 0;
    return r;
}

RecordFileRead readRecordFile(const std::string& path, std::size_t maxBytes) {
    RecordFileRead r;
    r.bytes.resize(maxBytes);
    const RecordFileFill fill = readRecordFileInto(path, r.bytes);
    r.state = fill.state;
    r.error = fill.error;
    r.bytes.resize(fill.size);
    return r;
}

bool recordFileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<std::string> writeRecordFile(const std::string& path, std::string_view bytes) {
    const std::string target = resolveLinks(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errorText(errno);
    if (exists) {
        if (!S_ISREG(st.st_mode)) return std::string(kNotARegularFile);
        // A file its owner made read-only stays as it is, although a rename could replace it.
        if (::access(target.c_str(), W_OK) != 0) return errorText(errno);
        // A rename would leave the other names of the file with the old contents.
        if (st.st_nlink > 1) return rewriteInPlace(target, bytes);
    }
    const AsideResult aside = replaceAside(target, exists ? &st : nullptr, bytes);
    if (aside.done) return std::nullopt;
    if (aside.noNewFile && exists) return rewriteInPlace(target, bytes);
    return errorText(aside.error);
}

void removeSaveLeftovers(const std::string& path) {
    const std::string target = resolveLinks(path);
    const std::string dir = dirOf(target);
    const std::string prefix = leftoverPrefix(target);
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string number = name.substr(prefix.size());
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) continue;
        const pid_t owner = static_cast<pid_t>(std::stol(number));
        if (owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // its save may still be running
        stale.push_back(dir + "/" + name);
    }
    ::closedir(folder);
    for (const std::string& file : stale) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
    }
}

}  // namespace platform
