#include "record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "interrupted.h"
#include "trusted_path.h"
#include "unique_fd.h"

namespace platform {

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// A temporary name that says whose save it is, so that leftovers of a killed save can be
// told from a save that another terminal in the same folder is making right now.
std::string tempNameFor(const std::string& name) {
    return "." + name + ".saving-" + std::to_string(::getpid());
}

std::string leftoverPrefix(const std::string& name) {
    return "." + name + ".saving-";
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool inGroup(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether the file's mode lets this program write it. Root may write anything, so for
// root only the owner's own wish counts: a file its owner made read-only stays so.
bool modeAllowsWriting(const struct stat& st) {
    const uid_t me = ::geteuid();
    if (me == 0 || me == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
    if (inGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retryOnInterrupt(
            [&] { return ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done)); });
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
AsideResult replaceAside(const TrustedPlace& place, const struct stat* old, std::string_view bytes) {
    const int dir = place.folder();
    const std::string named = tempNameFor(place.name());
    for (const bool unnamed : {true, false}) {
        UniqueFd fd;
        if (unnamed) {
            fd.reset(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
            if (!fd && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) continue;
        } else {
            ::unlinkat(dir, named.c_str(), 0);  // only a dead save of a process that had our number
            fd.reset(
                ::openat(dir, named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        }
        if (!fd) return {false, isNoRight(errno) || isNoRoom(errno), errno};

        bool hasName = !unnamed;
        auto fail = [&](int error, bool noNewFile) {
            fd.reset();
            if (hasName) ::unlinkat(dir, named.c_str(), 0);
            return AsideResult{false, noNewFile, error};
        };

        // The file keeps its owner, group and mode, also when root saves in someone else's
        // folder; a file root makes there anew belongs to the folder's owner.
        if (old != nullptr) {
            if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
                ::fchown(fd.get(), old->st_uid, old->st_gid) != 0)
                return fail(errno, errno == EPERM);
        } else if (::geteuid() == 0) {
            struct stat folder {};
            if (::fstat(dir, &folder) == 0 && folder.st_uid != 0) [[maybe_unused]]
                int ignored = ::fchown(fd.get(), folder.st_uid, folder.st_gid);
        }
        const mode_t mode = old != nullptr ? (old->st_mode & 07777) : (0666 & ~currentUmask());
        if (::fchmod(fd.get(), mode) != 0) return fail(errno, false);

        if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) return fail(errno, isNoRoom(errno));

        if (unnamed) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
            ::unlinkat(dir, named.c_str(), 0);
            if (::linkat(AT_FDCWD, self.c_str(), dir, named.c_str(), AT_SYMLINK_FOLLOW) != 0)
                continue;  // no /proc to name it through: make a named one instead
            hasName = true;
        }
        if (const int error = fd.close(); error != 0) {
            ::unlinkat(dir, named.c_str(), 0);
            return {false, isNoRoom(error), error};
        }
        if (::renameat(dir, named.c_str(), dir, place.name().c_str()) != 0) {
            const int error = errno;
            ::unlinkat(dir, named.c_str(), 0);
            return {false, false, error};
        }
        // The rename itself must reach the disk, or a power cut can bring the old file back.
        if (const UniqueFd folder(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder)
            ::fsync(folder.get());
        return {true, false, 0};
    }
    return {false, false, EOPNOTSUPP};
}

// Makes sure that the new contents will fit before the first old byte is overwritten, so
// that a full disk cannot stop the rewrite half-way. The blocks the file already has need
// no room, which is why a record of the same size is still saved on a full disk; the
// blocks it lacks are reserved first. Where the file system cannot reserve them, what it
// says it has left must do. Returns 0 or the system's error number.
int reserveRoom(int fd, const struct stat& st, std::size_t size) {
    if (size == 0) return 0;
    const int reserved =
        retryOnInterrupt([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)); });
    if (reserved == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    const auto held = static_cast<unsigned long long>(st.st_blocks) * 512;
    if (size <= held) return 0;
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0) return errno;
    return size - held <= static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize ? 0 : ENOSPC;
}

// Overwrites the file where it stands. Only for when no new file can be made beside it:
// a folder the user may not write to, a full disk, a file with other hard links that a
// rename would split off, or an owner that a new file could not be given. A crash in the
// middle can leave a mixture of old and new here, so the rename is always tried first.
std::optional<Failure> rewriteInPlace(const TrustedPlace& place, std::string_view bytes) {
    using What = Failure::What;
    UniqueFd fd(::openat(place.folder(), place.name().c_str(),
                         O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) return errno == ELOOP ? Failure::of(What::ForeignLinkNotWritten) : Failure::system(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Failure::of(What::NotARegularFile);
    // What was looked at before may have been swapped since for a file that must not be written.
    if (std::optional<Failure> refused = refusalToWrite(place, st)) return refused;
    if (const int error = reserveRoom(fd.get(), st, bytes.size()); error != 0)
        return Failure::system(error, {}, isNoRoom(error) ? kOldFileKept : "");
    if (!writeAll(fd.get(), bytes) || ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(fd.get()) != 0)
        return Failure::system(errno);
    if (const int error = fd.close(); error != 0) return Failure::system(error);
    return std::nullopt;
}

}  // namespace

std::optional<Failure> refusalToWrite(const TrustedPlace& place, const struct stat& file) {
    struct stat folder {};
    if (::fstat(place.folder(), &folder) != 0) return Failure::system(errno);
    const uid_t me = ::geteuid();
    const bool othersWrite = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && (folder.st_mode & S_ISVTX) != 0 && file.st_uid != me && file.st_uid != folder.st_uid)
        return Failure::of(Failure::What::PlantedFileNotWritten);
    // A folder of the user's own that nobody else may write to holds only names he (or root) made.
    const bool ownersAlone = folder.st_uid == me && !othersWrite;
    if (file.st_nlink > 1 && !ownersAlone) return Failure::of(Failure::What::HardLinkNotWritten);
    return std::nullopt;
}

RecordFileFill readRecordFileInto(const std::string& path, std::span<char> buffer) {
    RecordFileFill r;
    const TrustedPlace place(path);
    if (place.state() != TrustedPlace::State::Resolved) {
        r.state = place.state() == TrustedPlace::State::Failed && place.error() == ENOENT
                      ? RecordFileRead::State::Missing
                      : RecordFileRead::State::Failed;
        if (r.state == RecordFileRead::State::Failed)
            r.error = place.state() == TrustedPlace::State::ForeignLink ? kForeignLinkNotRead
                                                                        : errorText(place.error());
        return r;
    }
    // Non-blocking, so that a pipe in the file's place cannot hold the program at open();
    // no link followed, so that one swapped in since the walk leads nowhere.
    const UniqueFd fd(::openat(place.folder(), place.name().c_str(),
                               O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd) {
        if (errno == ENOENT) return r;
        r.state = RecordFileRead::State::Failed;
        r.error = errno == ELOOP ? kForeignLinkNotRead : errorText(errno);
        return r;
    }
    r.state = RecordFileRead::State::Failed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        r.error = errorText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        r.error = kNotARegularFile;
    } else {
        r.state = RecordFileRead::State::Read;
        while (r.size < buffer.size()) {
            const ssize_t n = retryOnInterrupt(
                [&] { return ::read(fd.get(), buffer.data() + r.size, buffer.size() - r.size); });
            if (n < 0) {
                r.state = RecordFileRead::State::Failed;
                r.error = errorText(errno);
                break;
            }
            if (n == 0) break;
            r.size += static_cast<size_t>(n);
        }
    }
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
    const TrustedPlace place(path);
    // Another user's link is there all the same; a save through it says why it does not write.
    if (place.state() == TrustedPlace::State::ForeignLink) return true;
    if (place.state() != TrustedPlace::State::Resolved) return false;
    struct stat st {};
    return ::fstatat(place.folder(), place.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

namespace {

std::optional<Failure> replaceAt(const TrustedPlace& place, std::string_view bytes) {
    if (std::optional<Failure> unresolved = place.failureToWrite()) return unresolved;
    struct stat st {};
    const bool exists = ::fstatat(place.folder(), place.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return Failure::system(errno);
    if (exists) {
        // A link that appeared since the walk: a rename would replace the link itself, but
        // the user would not get what he asked for either way.
        if (S_ISLNK(st.st_mode)) return Failure::of(Failure::What::ForeignLinkNotWritten);
        if (!S_ISREG(st.st_mode)) return Failure::of(Failure::What::NotARegularFile);
        if (std::optional<Failure> refused = refusalToWrite(place, st)) return refused;
        // A file its owner made read-only stays as it is, although a rename could replace it.
        if (!modeAllowsWriting(st)) return Failure::system(EACCES);
        // A rename would leave the other names of the file with the old contents.
        if (st.st_nlink > 1) return rewriteInPlace(place, bytes);
    }
    const AsideResult aside = replaceAside(place, exists ? &st : nullptr, bytes);
    if (aside.done) return std::nullopt;
    if (aside.noNewFile && exists) return rewriteInPlace(place, bytes);
    return Failure::system(aside.error);
}

}  // namespace

std::optional<Failure> replaceRecordFile(const std::string& path, std::string_view bytes) {
    std::optional<Failure> failure = replaceAt(TrustedPlace(path), bytes);
    if (failure) failure->path = path;
    return failure;
}

std::optional<std::string> writeRecordFile(const std::string& path, std::string_view bytes) {
    if (const std::optional<Failure> failure = replaceRecordFile(path, bytes)) return failureText(*failure);
    return std::nullopt;
}

void removeSaveLeftovers(const std::string& path) {
    const TrustedPlace place(path);
    if (place.state() != TrustedPlace::State::Resolved) return;
    const std::string prefix = leftoverPrefix(place.name());
    UniqueFd listing(::openat(place.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing) return;
    DIR* folder = ::fdopendir(listing.get());
    if (folder == nullptr) return;
    // The folder's stream owns the descriptor from now on, and closedir() closes both.
    static_cast<void>(listing.release());
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string number = name.substr(prefix.size());
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) continue;
        const pid_t owner = static_cast<pid_t>(std::stol(number));
        if (owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // its save may still be running
        stale.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& file : stale) {
        struct stat st {};
        if (::fstatat(place.folder(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(place.folder(), file.c_str(), 0);
    }
}

}  // namespace platform
