#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The terminal's own files (history, macro lists, settings) are fixed-size records in the
// working directory. Every one of them is read and written through here, so that each
// gets the same care: nothing but a regular file is ever read or written, never more is
// read than the format can use, a link is followed only when it is the user's own (or
// root's), and a save never leaves half a file where a whole one can be kept.

struct RecordFileRead {
    enum class State {
        Missing,  // no such file: the caller may create it
        Read,     // `bytes` holds the file's start, at most the size asked for
        Failed,   // it exists but cannot be read; `error` tells why
    };
    State state = State::Missing;
    std::string bytes;
    std::string error;
};

// Reads at most maxBytes from the start of the file. A device, a pipe or a folder in its
// place is refused at once, without waiting on it and without reading from it.
RecordFileRead readRecordFile(const std::string& path, std::size_t maxBytes);

// The same into memory the caller holds, at most buffer.size() bytes: for a file image too
// large to be read and then copied. `size` tells how many bytes came.
struct RecordFileFill {
    RecordFileRead::State state = RecordFileRead::State::Missing;
    std::size_t size = 0;
    std::string error;
};
RecordFileFill readRecordFileInto(const std::string& path, std::span<char> buffer);

// Whether the name stands for a file at all (a link to nothing does not).
bool recordFileExists(const std::string& path);

// Replaces the file's contents with bytes. Returns the system's error text on failure, or
// why the file is not written (see refusalToWrite); the old contents are then untouched.
std::optional<std::string> writeRecordFile(const std::string& path, std::string_view bytes);

// A save that was killed can leave its new copy under a temporary name beside the file;
// this removes those of our own saves that no running program still owns.
void removeSaveLeftovers(const std::string& path);

class TrustedPlace;

// Why a file that stands at the place must not be opened for writing, or nothing. Other
// users can put a file at a name in a folder they may write to: in a shared folder with
// the sticky bit (/tmp), a file of theirs that the user would go on writing and they on
// reading, as the kernel's protected_regular rule has it, whatever the system's setting;
// and a second name for a file elsewhere (a hard link to a file they may not write, but
// the user may) in any folder that is not the user's alone.
std::optional<std::string> refusalToWrite(const TrustedPlace& place, const struct stat& file);

// What a message says when something other than a regular file stands in the place of one.
extern const char* const kNotARegularFile;
// What it says when the name is another user's link, which is not followed.
extern const char* const kForeignLinkNotRead;
extern const char* const kForeignLinkNotWritten;
// What it says for a file that refusalToWrite() keeps from being written.
extern const char* const kHardLinkNotWritten;
extern const char* const kPlantedFileNotWritten;
// What follows the system's text when the new contents found no room: the old ones stay.
extern const char* const kOldFileKept;

}  // namespace platform
