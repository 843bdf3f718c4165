#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// Splits a command file into its commands as the bytes come in: a line ends with CR LF or
// a lone LF, a byte 0x1A ends the file, and every line is a command as it stands (an empty
// line is an empty command). Reading stops after 500 lines; a line of 255 characters or
// more is left out but counts towards the 500.
class CommandFileLines {
public:
    static constexpr int kMaxLines = 500;
    static constexpr std::size_t kMaxCommandChars = 254;

    // Takes the next piece of the file. Returns false once no more is wanted.
    bool feed(std::string_view piece);
    // The end of the file: a last line without its line end still counts.
    void finish();

    const std::vector<std::string>& commands() const { return m_commands; }
    int linesRead() const { return m_linesRead; }
    // The file held at least the 500 lines read: the rest, if any, is not used.
    bool full() const { return m_linesRead == kMaxLines; }

private:
    void endLine();

    std::vector<std::string> m_commands;
    std::string m_line;        // no more than one character past the longest command kept
    std::size_t m_length = 0;  // of the whole line so far, however long
    bool m_endsWithCr = false;
    int m_linesRead = 0;
    bool m_done = false;
};

}  // namespace commands
