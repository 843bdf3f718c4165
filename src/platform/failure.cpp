/*
 * Holds the message texts for refused file operations and turns a Failure into its message: the
 * text of its kind, or the system's text for System, with any detail added after it.
 */
#include "failure.h"

#include <cstring>

namespace platform {

const char* const kNotARegularFile = "не обычный файл (устройство, канал или папка)";
const char* const kForeignLinkNotRead = "символическая ссылка другого пользователя, файл не прочитан";
const char* const kForeignLinkNotWritten = "символическая ссылка другого пользователя, файл не записан";
const char* const kHardLinkNotWritten = "жёсткая ссылка в чужой или общей папке, файл не записан";
const char* const kPlantedFileNotWritten = "файл другого пользователя в общей папке, файл не записан";
const char* const kOldFileKept = "прежний файл оставлен как был";

std::string failureText(const Failure& failure) {
    std::string text;
    switch (failure.what) {
        case Failure::What::System:
            // For System the text comes from std::strerror() of the stored error number.
            text = std::strerror(failure.systemError);
            break;
        case Failure::What::ForeignLinkNotRead:
            text = kForeignLinkNotRead;
            break;
        case Failure::What::ForeignLinkNotWritten:
            text = kForeignLinkNotWritten;
            break;
        case Failure::What::NotARegularFile:
            text = kNotARegularFile;
            break;
        case Failure::What::HardLinkNotWritten:
            text = kHardLinkNotWritten;
            break;
        case Failure::What::PlantedFileNotWritten:
            text = kPlantedFileNotWritten;
            break;
    }
    // A non-empty detail follows after a comma, for example the system's text, a comma and then
    // kOldFileKept.
    if (!failure.detail.empty()) text += ", " + failure.detail;
    return text;
}

}  // namespace platform
