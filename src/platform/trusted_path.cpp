/*
 * Resolves a path one component at a time with openat and O_PATH|O_NOFOLLOW, holding each folder
 * open so that every step starts from a descriptor rather than a name. A link is read, and its
 * target spliced in front of the remaining components, only when the effective user or root owns
 * it; any other owner stops the walk as ForeignLink. The result is the last folder's descriptor
 * plus the final component's name, which failureToWrite turns into a Failure when the walk did not
 * resolve.
 */
#include "trusted_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace platform {

namespace {

// The kernel gives up on a name after as many links.
constexpr int kMaxLinks = 40;

// Splits on slashes, dropping empty parts and "."; ".." is kept and opened like any other name.
// For "/a//./b" the result is a, b.
std::deque<std::string> partsOf(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) {
            std::string part = path.substr(at, end - at);
            if (part != ".") parts.push_back(std::move(part));
        }
        at = end + 1;
    }
    return parts;
}

UniqueFd openRoot(bool absolute) {
    return UniqueFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

bool TrustedPlace::trustedLinkOwner(unsigned owner) {
    return owner == ::geteuid() || owner == 0;
}

TrustedPlace::TrustedPlace(const std::string& path) { walk(path); }

std::optional<Failure> TrustedPlace::failureToWrite() const {
    switch (m_state) {
        case State::Resolved:
            return std::nullopt;
        case State::ForeignLink:
            return Failure::of(Failure::What::ForeignLinkNotWritten);
        case State::Failed:
            break;
    }
    return Failure::system(m_error);
}

void TrustedPlace::walk(const std::string& path) {
    std::deque<std::string> rest = partsOf(path);
    if (rest.empty()) {
        m_error = EINVAL;
        return;
    }
    UniqueFd dir = openRoot(!path.empty() && path.front() == '/');
    if (!dir) {
        m_error = errno;
        return;
    }
    auto fail = [&](int error) { m_error = error; };
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        UniqueFd fd(::openat(dir.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            // A missing file is no error: it may be about to be created.
            if (errno == ENOENT && last) {
                m_name = part;
                break;
            }
            return fail(errno);
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return fail(errno);
        if (S_ISLNK(st.st_mode)) {
            if (!trustedLinkOwner(st.st_uid)) {
                m_state = State::ForeignLink;
                return;
            }
            // The buffer takes the size fstat gives for the link, or 4095 when it gives none, plus
            // one byte, so a target that fills the buffer is caught as truncated.
            std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
            const ssize_t n = ::readlinkat(fd.get(), "", target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
                return fail(n < 0 ? errno : ENAMETOOLONG);
            if (++links > kMaxLinks) return fail(ELOOP);
            const std::string text(target.data(), static_cast<std::size_t>(n));
            std::deque<std::string> parts = partsOf(text);
            // The target's parts go in front of what was left, so a relative target resolves from
            // dir, the folder that holds the link.
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (text.front() == '/') {
                dir = openRoot(true);
                if (!dir) return fail(errno);
            }
            if (rest.empty()) return fail(EISDIR);  // a link to "/" or "."
            continue;
        }
        if (last) {
            m_name = part;
            break;
        }
        if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
        // The opened directory becomes the base for the next part, and the previous one closes
        // here.
        dir = std::move(fd);
    }
    m_folder = std::move(dir);
    m_state = State::Resolved;
}

}  // namespace platform
