/*
 * Converts the history table to and from a fixed image of 256-byte records, one per slot in order,
 * each a length byte then the text, zero-padded.
 */
#include "history_file.h"

#include <algorithm>

namespace commands {

std::string encodeHistory(const History& history) {
    std::string out(kHistoryFileSize, '\0');
    for (int k = 1; k <= History::kSlots; ++k) {
        const std::string& s = history.slot(k);
        // A longer slot is cut to 255 characters, which the length byte can hold.
        const size_t len = std::min<size_t>(s.size(), kHistoryRecordSize - 1);
        const size_t at = static_cast<size_t>(k - 1) * kHistoryRecordSize;
        out[at] = static_cast<char>(len);
        out.replace(at + 1, len, s, 0, len);
    }
    return out;
}

History decodeHistory(std::string_view bytes) {
    History h;
    for (int k = 1; k <= History::kSlots; ++k) {
        const size_t at = static_cast<size_t>(k - 1) * kHistoryRecordSize;
        // Later slots stay empty.
        if (at >= bytes.size()) break;
        const size_t len = static_cast<unsigned char>(bytes[at]);
        if (at + 1 + len > bytes.size()) break;  // a command cut off by the end of the file
        h.setSlot(k, std::string(bytes.substr(at + 1, len)));
    }
    return h;
}

}  // namespace commands
