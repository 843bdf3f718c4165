#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// Splits a command file into its commands as the bytes come in: a line ends with CR LF or
// a lone LF, a byte 0x1A ends the file, and every line is a command as it stands (an empty
// line is an empty command). Reading stops after 500 lines (or as many as asked for); a
// line of 255 characters or more is left out but counts towards them.
//
// A file may also hold expectation lines, which start with "=>": what the device must
// answer to the command before them. A plain command file never holds one, since no
// command a user sends starts so. They are told apart only when asked for; they then
// count towards the 500 lines like any other line, but are no commands.
class CommandFileLines {
public:
    static constexpr int kMaxLines = 500;
    static constexpr std::size_t kMaxCommandChars = 254;
    static constexpr std::string_view kExpectationPrefix = "=>";

    struct ExpectationLine {
        std::size_t afterCommands = 0;  // how many commands the file lists before it
        int line = 0;                   // counted from 1, as the file's lines
        std::string text;               // what follows the prefix, as written
        bool tooLong = false;           // 255 characters or more: text holds only its start
        friend bool operator==(const ExpectationLine&, const ExpectationLine&) = default;
    };

    // Lines that start with the prefix become expectation lines instead of commands. Call
    // it before the first piece.
    void separateExpectations() { m_separate = true; }
    // Reading ends inside a line as soon as the line is known to be `chars` characters long
    // (255 at least): the line is left out, or marked if it is an expectation line, and
    // nothing after it is read, so that a file of one endless line is not read to its end.
    // Call it before the first piece.
    void stopAtLineLength(std::size_t chars) { m_stopAt = chars; }
    // Reading stops after `lines` lines instead of the window's 500. Call it before the
    // first piece.
    void limitLines(int lines) { m_maxLines = lines; }
    int maxLines() const { return m_maxLines; }

    // Takes the next piece of the file. Returns false once no more is wanted.
    bool feed(std::string_view piece);
    // The end of the file: a last line without its line end still counts.
    void finish();

    const std::vector<std::string>& commands() const { return m_commands; }
    // The line of the file each command stands on, counted from 1.
    const std::vector<int>& commandLines() const { return m_commandLines; }
    // The lines left out for their length.
    const std::vector<int>& droppedLines() const { return m_droppedLines; }
    const std::vector<ExpectationLine>& expectations() const { return m_expectations; }
    int linesRead() const { return m_linesRead; }
    // The file held at least as many lines as are read: the rest, if any, is not used.
    bool full() const { return m_linesRead == m_maxLines; }
    // Whether the file goes on after the last line read with anything but a closing 0x1A. It is
    // known once a byte past that line has been fed (feed() takes one more piece for that
    // after it has returned false), or at finish(); after reading stopped inside a line it
    // is taken as known, and as no.
    bool cutShort() const { return m_rest == Rest::More; }
    bool restKnown() const { return m_rest != Rest::Unknown; }
    // Reading ended inside a line, as stopAtLineLength() asked; what follows it is unknown.
    bool stoppedInLine() const { return m_stoppedInLine; }

private:
    enum class Rest { Unknown, None, More };

    void endLine();
    void stopInLine();

    std::vector<std::string> m_commands;
    std::vector<int> m_commandLines;
    std::vector<int> m_droppedLines;
    std::vector<ExpectationLine> m_expectations;
    std::string m_line;        // no more than one character past the longest command kept
    std::size_t m_length = 0;  // of the whole line so far, however long
    bool m_endsWithCr = false;
    int m_linesRead = 0;
    bool m_done = false;
    bool m_separate = false;
    std::size_t m_stopAt = SIZE_MAX;
    int m_maxLines = kMaxLines;
    bool m_stoppedInLine = false;
    Rest m_rest = Rest::Unknown;
};

}  // namespace commands
