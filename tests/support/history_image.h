#pragma once

#include <string>

#include "commands/history_file.h"

// One slot of OldCmd as the file holds it: a length byte, the text, zeros.
inline std::string historyRecord(const std::string& text) {
    std::string r(commands::kHistoryRecordSize, '\0');
    r[0] = static_cast<char>(text.size());
    r.replace(1, text.size(), text);
    return r;
}
