#include "cmd_config_record.h"

#include "platform/record_fields.h"

namespace macros {

using namespace cmdconfig;

CmdConfigRecord::CmdConfigRecord() : m_bytes(kRecordSize, '\0') {}

CmdConfigRecord::CmdConfigRecord(std::string_view bytes) : m_bytes(bytes.substr(0, kRecordSize)) {
    m_bytes.resize(kRecordSize, '\0');
}

CmdConfigRecord CmdConfigRecord::fresh(int n) {
    CmdConfigRecord r;
    r.setListName("List " + std::to_string(n));
    r.setMark(kMark);
    return r;
}

std::string CmdConfigRecord::ListName() const {
    return platform::readShortString(m_bytes, kListNameAt, kListNameChars);
}
void CmdConfigRecord::setListName(std::string_view text) {
    platform::writeShortString(m_bytes, kListNameAt, kListNameChars, text);
}

std::string CmdConfigRecord::MacroCmd(int i) const {
    return platform::readShortString(m_bytes, macroCmdAt(i), kMacroCmdChars);
}
void CmdConfigRecord::setMacroCmd(int i, std::string_view text) {
    platform::writeShortString(m_bytes, macroCmdAt(i), kMacroCmdChars, text);
}

std::string CmdConfigRecord::MacroName(int i) const {
    return platform::readShortString(m_bytes, macroNameAt(i), kMacroNameChars);
}
void CmdConfigRecord::setMacroName(int i, std::string_view text) {
    platform::writeShortString(m_bytes, macroNameAt(i), kMacroNameChars, text);
}

std::string CmdConfigRecord::MacroHelp(int i, int j) const {
    return platform::readShortString(m_bytes, macroHelpAt(i, j), kMacroHelpChars);
}
void CmdConfigRecord::setMacroHelp(int i, int j, std::string_view text) {
    platform::writeShortString(m_bytes, macroHelpAt(i, j), kMacroHelpChars, text);
}

std::int32_t CmdConfigRecord::Mark() const {
    return platform::readLe32(m_bytes, kMarkAt);
}
void CmdConfigRecord::setMark(std::int32_t mark) {
    platform::writeLe32(m_bytes, kMarkAt, static_cast<std::uint32_t>(mark));
}

void CmdConfigRecord::clear() {
    m_bytes[kListNameAt] = 0;
    for (int i = 1; i <= kMacros; ++i) {
        m_bytes[macroCmdAt(i)] = 0;
        m_bytes[macroNameAt(i)] = 0;
        for (int j = 1; j <= kHelpLines; ++j) m_bytes[macroHelpAt(i, j)] = 0;
    }
}

std::optional<std::vector<CmdConfigRecord>> decodeCmdConfig(std::string_view bytes) {
    if (bytes.size() < kFileSize) return std::nullopt;
    std::vector<CmdConfigRecord> lists;
    lists.reserve(kLists);
    for (int n = 0; n < kLists; ++n) {
        lists.emplace_back(bytes.substr(std::size_t(n) * kRecordSize, kRecordSize));
        if (lists.back().Mark() != kMark) return std::nullopt;
    }
    return lists;
}

std::string encodeCmdConfig(const std::vector<CmdConfigRecord>& lists) {
    std::string out;
    out.reserve(lists.size() * kRecordSize);
    for (const CmdConfigRecord& r : lists) out += r.bytes();
    return out;
}

}  // namespace macros
