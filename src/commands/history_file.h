#pragma once

#include <string>
#include <string_view>

#include "history.h"

namespace commands {

// The byte image of the history: 50 records of 256 bytes, slot 1 first; each record a
// length byte and up to 255 Windows-1251 characters.
constexpr size_t kHistoryRecordSize = 256;
constexpr size_t kHistoryFileSize = History::kSlots * kHistoryRecordSize;

std::string encodeHistory(const History& history);

// Reads as many slots as the bytes hold: records after the 50th are ignored, and a file
// cut short still gives every command it holds whole.
History decodeHistory(std::string_view bytes);

}  // namespace commands
