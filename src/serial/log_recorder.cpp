#include "log_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "log_file_name.h"
#include "platform/interrupted.h"
#include "platform/record_file.h"
#include "platform/trusted_path.h"

namespace serial {

LogRecorder::~LogRecorder() {
    close();
}

int LogRecorder::create(const ui::LocalTime& now) {
    close();
    // Two terminals started in the same second must not share, let alone empty, one file.
    for (int attempt = 1;; ++attempt) {
        m_name = logFileName(now, attempt);
        m_fd.reset(::open(m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (m_fd) return 0;
        if (errno != EEXIST || attempt >= 1000) return errno;
    }
}

std::optional<std::string> LogRecorder::createAt(const std::string& path) {
    if (const std::optional<platform::Failure> failure = openAt(path)) return platform::failureText(*failure);
    return std::nullopt;
}

std::optional<platform::Failure> LogRecorder::openAt(const std::string& path) {
    std::optional<platform::Failure> failure = makeAt(path);
    if (failure) failure->path = path;
    return failure;
}

std::optional<platform::Failure> LogRecorder::makeAt(const std::string& path) {
    using platform::Failure;
    close();
    m_name = path;
    const platform::TrustedPlace place(path);
    if (std::optional<Failure> unresolved = place.failureToWrite()) return unresolved;
    // A link met where none was: openat() refuses one with ELOOP.
    auto openFailure = [](int error) {
        return error == ELOOP ? Failure::of(Failure::What::ForeignLinkNotWritten) : Failure::system(error);
    };
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A name that goes on being removed and made again by someone else gets a few tries.
    for (int attempt = 0; attempt < 8; ++attempt) {
        m_fd.reset(::openat(place.folder(), place.name().c_str(), kFlags | O_CREAT | O_EXCL, 0644));
        if (m_fd) return std::nullopt;
        if (errno != EEXIST) return openFailure(errno);
        // A file that is there already is opened only once it is known to be a regular file
        // that the user may write at this name: a pipe, a device or a folder in its place is
        // left alone and never waited on, and one that someone else put there is not emptied.
        struct stat st {};
        if (::fstatat(place.folder(), place.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return Failure::system(errno);
        }
        if (!S_ISREG(st.st_mode))
            return Failure::of(S_ISLNK(st.st_mode) ? Failure::What::ForeignLinkNotWritten
                                                   : Failure::What::NotARegularFile);
        if (std::optional<Failure> refused = platform::refusalToWrite(place, st)) return refused;
        platform::UniqueFd fd(::openat(place.folder(), place.name().c_str(), kFlags));
        if (!fd) {
            if (errno == ENOENT) continue;
            return openFailure(errno);
        }
        // Looked at again: the name may have been given to another file in between.
        std::optional<Failure> problem;
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            problem = Failure::of(Failure::What::NotARegularFile);
        else
            problem = platform::refusalToWrite(place, st);
        if (!problem && ::ftruncate(fd.get(), 0) != 0) problem = Failure::system(errno);
        if (problem) return problem;
        m_fd = std::move(fd);
        return std::nullopt;
    }
    return Failure::system(EEXIST);
}

int LogRecorder::writeLines(std::string_view lines) {
    if (!m_fd) return 0;
    const char* p = lines.data();
    size_t left = lines.size();
    while (left > 0) {
        const ssize_t n = platform::retryOnInterrupt([&] { return ::write(m_fd.get(), p, left); });
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        p += n;
        left -= static_cast<size_t>(n);
    }
    m_dirty = true;
    return 0;
}

int LogRecorder::writeWhole(std::string_view bytes) {
    if (!m_fd) return 0;
    const off_t before = ::lseek(m_fd.get(), 0, SEEK_CUR);
    const int error = writeLines(bytes);
    // A full disk takes part of a write before it refuses the rest.
    if (error != 0 && before >= 0)
        platform::retryOnInterrupt([&] { return ::ftruncate(m_fd.get(), before); });
    return error;
}

void LogRecorder::sync() {
    if (m_fd && m_dirty) {
        // Starts the disk writes without waiting for them: under a flood a second's worth
        // of log is tens of megabytes, and waiting for it would stall the window.
        ::sync_file_range(m_fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        m_dirty = false;
    }
}

void LogRecorder::close() {
    if (!m_fd) return;
    ::fdatasync(m_fd.get());
    m_fd.reset();
}

}  // namespace serial
