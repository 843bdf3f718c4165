/*
 * Reads the file through one descriptor in 64 KiB pieces, after checking that it is a regular
 * file; an empty result means the file ended or consume stopped, with no error.
 */
#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "interrupted.h"
#include "record_file.h"
#include "unique_fd.h"

namespace platform {

std::optional<std::string> readFileInPieces(const std::string& path,
                                            const std::function<bool(std::string_view piece)>& consume) {
    // O_NONBLOCK keeps the open itself from waiting on a pipe that has no writer, before fstat can
    // refuse it.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::string(std::strerror(errno));
    std::optional<std::string> error;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = kNotARegularFile;
    } else {
        std::vector<char> piece(64 * 1024);
        for (;;) {
            const ssize_t n = retryOnInterrupt([&] { return ::read(fd.get(), piece.data(), piece.size()); });
            if (n < 0) {
                error = std::strerror(errno);
                break;
            }
            // A short read is passed on as it is; end of file or consume returning false ends the
            // loop without an error.
            if (n == 0 || !consume(std::string_view(piece.data(), static_cast<std::size_t>(n)))) break;
        }
    }
    return error;
}

}  // namespace platform
