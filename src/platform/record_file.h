#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "failure.h"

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

// Replaces the file's contents with bytes. Returns what kept it from being written, the
// system's error or a refusal (see refusalToWrite), with path as the file; the old
// contents are then untouched.
std::optional<Failure> replaceRecordFile(const std::string& path, std::string_view bytes);
// The same, with the failure in the user's words.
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
std::optional<Failure> refusalToWrite(const TrustedPlace& place, const struct stat& file);

}  // namespace platform
