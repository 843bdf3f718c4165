#pragma once

#include <string>
#include <utility>

namespace platform {

// Why a file was not written, as a value: what stood in the way, the system's error where
// the system said no, the file, and what else the user is to know. failureText() is the
// one place that words it.
struct Failure {
    enum class What {
        System,              // the system refused; systemError says why
        ForeignLinkNotRead,  // another user's link stands at the name
        ForeignLinkNotWritten,
        NotARegularFile,     // a device, a pipe or a folder stands there
        HardLinkNotWritten,  // see refusalToWrite()
        PlantedFileNotWritten,
    };
    What what = What::System;
    int systemError = 0;
    std::string path;
    // Said after the reason, such as that the old contents stay.
    std::string detail;

    static Failure system(int error, std::string path = {}, std::string detail = {}) {
        return {What::System, error, std::move(path), std::move(detail)};
    }
    static Failure of(What what, std::string path = {}) { return {what, 0, std::move(path), {}}; }
};

// The reason in the user's words, without the file's name, which the caller's message
// gives where it needs it.
std::string failureText(const Failure& failure);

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
