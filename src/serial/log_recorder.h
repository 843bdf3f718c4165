#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/unique_fd.h"
#include "ui/clock.h"

namespace serial {

// The log file itself: one log line after another, each with its CR LF, handed to the
// operating system as it comes, so that a crash loses nothing that was logged.
class LogRecorder {
public:
    LogRecorder() = default;
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // Creates a new file in the working folder named after the local time; one of that
    // name that exists already (another terminal started in the same second, or a link
    // someone left there) is never opened, the next free name is taken instead. Returns 0,
    // or the system's error number; name() then says which name failed.
    int create(const ui::LocalTime& now);
    // Creates the file at a path the user named, or empties the one there. The name may
    // stand in a folder others write to: a link is followed only when it is the user's own
    // or root's, nothing but a regular file is written, and no file that someone else may
    // have put there for the user to write (platform::refusalToWrite). Returns what went
    // wrong, with path as the file, or nothing.
    std::optional<platform::Failure> openAt(const std::string& path);
    // The same, with what went wrong in the user's words.
    std::optional<std::string> createAt(const std::string& path);

    // Appends lines, each with its CR LF already. Returns 0 or the system's error number.
    int writeLines(std::string_view lines);
    // Appends bytes that are worth something only whole (a record of a capture): when they
    // do not all go, the file is cut back to where they began. Returns 0 or the system's
    // error number.
    int writeWhole(std::string_view bytes);
    // Has the operating system start putting what was written onto the disk.
    void sync();
    void close();

    bool isOpen() const { return m_fd.valid(); }
    const std::string& name() const { return m_name; }

private:
    std::optional<platform::Failure> makeAt(const std::string& path);

    platform::UniqueFd m_fd;
    bool m_dirty = false;
    std::string m_name;
};

}  // namespace serial
