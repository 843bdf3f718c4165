#pragma once

namespace platform {

// A descriptor that this object alone closes, once, when it goes: every exit of a function
// that opened it closes it, the early ones included. Moving hands the duty on.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives the descriptor up without closing it: the caller closes it now.
    [[nodiscard]] int release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the one held, if any, and holds fd instead.
    void reset(int fd = -1) noexcept;
    // Closes it now and says how that went: 0, or the system's error number (errno too is
    // set then). A file system may report a failed write only here. Not retried on EINTR:
    // Linux has let the descriptor go by then, and a second close could hit another's.
    int close() noexcept;

private:
    int m_fd = -1;
};

}  // namespace platform
