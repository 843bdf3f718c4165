/*
 * Reads files named by include lines, tells files apart by device and inode, and resolves an
 * included name against the folder of the file that names it. readIncludedFile() resolves the path
 * through platform::TrustedPlace, which yields a folder descriptor and a last name, opens that
 * name relative to the folder, checks what it opened and hands the contents to consume() in 64 KiB
 * pieces.
 */
#include "includes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/failure.h"
#include "platform/interrupted.h"
#include "platform/trusted_path.h"
#include "platform/unique_fd.h"

namespace runner {

std::optional<std::string> readIncludedFile(const std::string& path,
                                            const std::function<bool(std::string_view piece)>& consume,
                                            FileIdentity& identity) {
    const platform::TrustedPlace place(path);
    if (place.state() == platform::TrustedPlace::State::ForeignLink)
        return std::string(platform::kForeignLinkNotRead);
    if (place.state() == platform::TrustedPlace::State::Failed)
        return std::string(std::strerror(place.error()));
    // O_NONBLOCK keeps the open from waiting on a FIFO or device; O_NOFOLLOW makes a link at the
    // last name fail with ELOOP.
    const platform::UniqueFd fd(::openat(place.folder(), place.name().c_str(),
                                         O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    // The walk left no link at the name: one there now was put in its place since.
    if (!fd) return std::string(errno == ELOOP ? platform::kForeignLinkNotRead : std::strerror(errno));
    struct stat st {};
    // Type and identity come from the open descriptor rather than the name, so they describe the
    // very file that is read.
    if (::fstat(fd.get(), &st) != 0) return std::string(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return std::string(platform::kNotARegularFile);
    identity = {st.st_dev, st.st_ino};
    std::vector<char> piece(64 * 1024);
    for (;;) {
        const ssize_t n =
            platform::retryOnInterrupt([&] { return ::read(fd.get(), piece.data(), piece.size()); });
        if (n < 0) return std::string(std::strerror(errno));
        // End of file, or consume() asking for no more, ends the read as a success.
        if (n == 0 || !consume(std::string_view(piece.data(), static_cast<std::size_t>(n)))) break;
    }
    return std::nullopt;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    // stat() follows links, unlike the open in readIncludedFile().
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

std::string includedPath(const std::string& including, const std::string& name) {
    if (name.starts_with('/')) return name;
    const std::size_t slash = including.rfind('/');
    // "tests/boot.txt" with "reset.txt" gives "tests/reset.txt"; "boot.txt" with no folder gives
    // "reset.txt" unchanged.
    return slash == std::string::npos ? name : including.substr(0, slash + 1) + name;
}

}  // namespace runner
