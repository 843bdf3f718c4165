#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runner {

// Takes the terminal's escape sequences out of what a device sends, so that a colour code
// of a console (Zephyr's and ESP-IDF's log levels, a Linux shell's prompt and title) does
// not stand between the words an expectation looks for. A sequence may be cut anywhere
// between two packets. Taken out: CSI (ESC [ parameters, intermediates and a final byte),
// OSC and the other strings (ESC ] ... ended by BEL or ESC \; ESC P, ESC X, ESC ^ and
// ESC _ ended by ESC \) and the two-byte escapes (ESC and one byte). Bytes 0x80 to 0x9F are
// letters in Windows-1251 and stay. A sequence that runs past kMaxSequence bytes is no
// sequence a console sends: its bytes are given back as they came, so that nothing the
// device said is lost.
class AnsiStripper {
public:
    static constexpr std::size_t kMaxSequence = 4096;

    // The bytes with the sequences out; the start of a sequence cut at the end is held
    // until the next piece.
    std::string take(std::string_view bytes);
    // Forgets a sequence begun.
    void clear();

private:
    enum class State { Text, Escape, Csi, String, StringEscape };

    void giveBack(std::string& out);

    State m_state = State::Text;
    bool m_bellEnds = false;  // OSC may end with BEL as well
    std::string m_held;       // the sequence begun so far
};

}  // namespace runner
