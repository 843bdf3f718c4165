#include "command_file_lines.h"

namespace commands {

bool CommandFileLines::feed(std::string_view piece) {
    for (const char c : piece) {
        if (m_done) {
            if (m_rest == Rest::Unknown) m_rest = c == '\x1A' ? Rest::None : Rest::More;
            break;
        }
        if (c == '\x1A') {
            finish();
        } else if (c == '\n') {
            endLine();
        } else {
            ++m_length;
            m_endsWithCr = c == '\r';
            if (m_line.size() <= kMaxCommandChars + 1) m_line += c;
            // A CR may yet be the first half of the line's end.
            if (m_length - (m_endsWithCr ? 1 : 0) >= m_stopAt) stopInLine();
        }
    }
    return !m_done;
}

void CommandFileLines::finish() {
    if (!m_done && m_length > 0) endLine();
    m_done = true;
    if (m_rest == Rest::Unknown) m_rest = Rest::None;
}

void CommandFileLines::stopInLine() {
    // Long enough to be left out whatever its end would have been.
    m_endsWithCr = false;
    endLine();
    m_done = true;
    m_stoppedInLine = true;
    // Nothing after the line is looked at: not whether lines follow the 500th either.
    m_rest = Rest::None;
}

void CommandFileLines::endLine() {
    // The CR of a CR LF pair, or one that closes the file, belongs to the line end; a CR
    // anywhere else is part of the command.
    if (m_endsWithCr) {
        --m_length;
        if (m_line.size() > m_length) m_line.resize(m_length);
    }
    const int number = ++m_linesRead;
    if (m_separate && m_line.starts_with(kExpectationPrefix)) {
        m_expectations.push_back({m_commands.size(), number, m_line.substr(kExpectationPrefix.size()),
                                  m_length > kMaxCommandChars});
    } else if (m_length <= kMaxCommandChars) {
        m_commands.push_back(m_line);
        m_commandLines.push_back(number);
    } else {
        m_droppedLines.push_back(number);
    }
    m_line.clear();
    m_length = 0;
    m_endsWithCr = false;
    if (m_linesRead == m_maxLines) m_done = true;
}

}  // namespace commands
