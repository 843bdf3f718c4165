/*
 * Reads and writes one macro list's fields at fixed offsets in a borrowed byte span, using the
 * platform record-field helpers: short strings for the texts and a little-endian 32-bit mark. It
 * also checks whether a whole file image holds every list with its mark.
 */
#include "cmd_config_record.h"

#include <algorithm>

#include "platform/record_fields.h"

namespace macros {

using namespace cmdconfig;

void CmdConfigRecord::makeFresh(int n) {
    // Zeroing first is what makes the record fresh; name and mark are then written over the zeros,
    // so list 3 gets "List 3" and the mark 12345.
    std::fill(m_bytes.begin(), m_bytes.end(), '\0');
    setListName("List " + std::to_string(n));
    setMark(kMark);
}

std::string CmdConfigRecord::ListName() const {
    return platform::readShortString(bytes(), kListNameAt, kListNameChars);
}
void CmdConfigRecord::setListName(std::string_view text) {
    platform::writeShortString(m_bytes, kListNameAt, kListNameChars, text);
}

// Macro i is 1-based: macroCmdAt(1) is 152 and each further macro adds 252, so macro 2's command
// starts at 404.
std::string CmdConfigRecord::MacroCmd(int i) const {
    return platform::readShortString(bytes(), macroCmdAt(i), kMacroCmdChars);
}
void CmdConfigRecord::setMacroCmd(int i, std::string_view text) {
    platform::writeShortString(m_bytes, macroCmdAt(i), kMacroCmdChars, text);
}

std::string CmdConfigRecord::MacroName(int i) const {
    return platform::readShortString(bytes(), macroNameAt(i), kMacroNameChars);
}
void CmdConfigRecord::setMacroName(int i, std::string_view text) {
    platform::writeShortString(m_bytes, macroNameAt(i), kMacroNameChars, text);
}

std::string CmdConfigRecord::MacroHelp(int i, int j) const {
    return platform::readShortString(bytes(), macroHelpAt(i, j), kMacroHelpChars);
}
void CmdConfigRecord::setMacroHelp(int i, int j, std::string_view text) {
    platform::writeShortString(m_bytes, macroHelpAt(i, j), kMacroHelpChars, text);
}

std::int32_t CmdConfigRecord::Mark() const {
    return platform::readLe32(bytes(), kMarkAt);
}
void CmdConfigRecord::setMark(std::int32_t mark) {
    platform::writeLe32(m_bytes, kMarkAt, static_cast<std::uint32_t>(mark));
}

// Only the first byte of each text field is zeroed; the bytes after it, the mark and the reserved
// areas keep what was read.
void CmdConfigRecord::clear() {
    m_bytes[kListNameAt] = 0;
    for (int i = 1; i <= kMacros; ++i) {
        m_bytes[macroCmdAt(i)] = 0;
        m_bytes[macroNameAt(i)] = 0;
        for (int j = 1; j <= kHelpLines; ++j) m_bytes[macroHelpAt(i, j)] = 0;
    }
}

bool isUsableCmdConfig(std::string_view bytes) {
    // The size check comes first so that all 100 mark reads stay inside the view; a single
    // mismatch rejects the file.
    if (bytes.size() < kFileSize) return false;
    for (int n = 0; n < kLists; ++n)
        if (platform::readLe32(bytes, std::size_t(n) * kRecordSize + kMarkAt) != kMark) return false;
    return true;
}

}  // namespace macros
