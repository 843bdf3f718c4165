#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace macros {

// One macro list as the file "CmdConfig" stores it: 102580 bytes, no header, one record
// per list, 100 lists back to back.
namespace cmdconfig {

constexpr int kLists = 100;
constexpr int kMacros = 48;
constexpr int kHelpLines = 12;

constexpr std::size_t kRecordSize = 102580;
constexpr std::size_t kFileSize = kRecordSize * kLists;

constexpr std::size_t kListNameAt = 0;
constexpr std::size_t kListNameChars = 151;
constexpr std::size_t kMacroCmdAt = 152;
constexpr std::size_t kMacroCmdSize = 252;
constexpr std::size_t kMacroCmdChars = 251;
constexpr std::size_t kMacroNameAt = 12248;
constexpr std::size_t kMacroNameSize = 52;
constexpr std::size_t kMacroNameChars = 51;
constexpr std::size_t kMacroHelpAt = 14744;
constexpr std::size_t kMacroHelpLineSize = 152;
constexpr std::size_t kMacroHelpMacroSize = kHelpLines * kMacroHelpLineSize;
constexpr std::size_t kMacroHelpChars = 151;
constexpr std::size_t kFirstReservedAt = 102296;
constexpr std::size_t kMarkAt = 102500;
constexpr std::size_t kSecondReservedAt = 102504;
constexpr std::int32_t kMark = 12345;

static_assert(kMacroCmdAt + kMacros * kMacroCmdSize == kMacroNameAt);
static_assert(kMacroNameAt + kMacros * kMacroNameSize == kMacroHelpAt);
static_assert(kMacroHelpAt + kMacros * kMacroHelpMacroSize == kFirstReservedAt);
static_assert(kSecondReservedAt + 76 == kRecordSize);

// Macros are numbered 1..48 and help lines 1..12.
constexpr std::size_t macroCmdAt(int i) {
    return kMacroCmdAt + std::size_t(i - 1) * kMacroCmdSize;
}
constexpr std::size_t macroNameAt(int i) {
    return kMacroNameAt + std::size_t(i - 1) * kMacroNameSize;
}
constexpr std::size_t macroHelpAt(int i, int j) {
    return kMacroHelpAt + std::size_t(i - 1) * kMacroHelpMacroSize + std::size_t(j - 1) * kMacroHelpLineSize;
}

}  // namespace cmdconfig

// One list's record: its name, its 48 macros (name, command line, twelve help lines) and
// the record's other bytes, which are never touched: whatever follows a text or lies in
// the reserved areas goes back to the file as it was read. A view of 102580 bytes that
// someone else holds. Texts are Windows-1251; a text longer than its field keeps its
// first characters.
class CmdConfigRecord {
public:
    explicit CmdConfigRecord(std::span<char, cmdconfig::kRecordSize> bytes) : m_bytes(bytes) {}

    std::string ListName() const;
    void setListName(std::string_view text);
    std::string MacroCmd(int i) const;
    void setMacroCmd(int i, std::string_view text);
    std::string MacroName(int i) const;
    void setMacroName(int i, std::string_view text);
    std::string MacroHelp(int i, int j) const;
    void setMacroHelp(int i, int j, std::string_view text);
    std::int32_t Mark() const;
    void setMark(std::int32_t mark);

    // Empties the name and every macro; the mark and the other bytes stay.
    void clear();
    // Makes list n as if built from nothing: all zeros, named "List n", marked as valid.
    void makeFresh(int n);

    std::string_view bytes() const { return {m_bytes.data(), m_bytes.size()}; }

private:
    std::span<char, cmdconfig::kRecordSize> m_bytes;
};

// Whether a file's start holds the 100 lists: 100 whole records, each with its mark.
// Records after the 100th and stray bytes after them do not count.
bool isUsableCmdConfig(std::string_view bytes);

}  // namespace macros
