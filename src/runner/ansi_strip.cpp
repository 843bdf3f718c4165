/*
 * Strips terminal escape sequences from a byte stream that arrives in pieces. m_state and m_held
 * carry a sequence that a packet cut, so the next take() picks it up where it stopped. In text,
 * bytes pass straight to the output; an ESC starts holding bytes instead. A finished sequence is
 * dropped with clear(), while a malformed or overlong one is put back into the output with
 * giveBack().
 */
#include "ansi_strip.h"

namespace runner {
namespace {

constexpr char kEsc = '\x1B';
constexpr char kBell = '\x07';

}  // namespace

void AnsiStripper::clear() {
    m_state = State::Text;
    m_held.clear();
}

void AnsiStripper::giveBack(std::string& out) {
    out += m_held;
    clear();
}

std::string AnsiStripper::take(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (m_state == State::Text) {
            if (c == kEsc) {
                m_state = State::Escape;
                m_held.assign(1, c);
            } else {
                out += c;
            }
            continue;
        }
        if (c == kEsc && (m_state == State::Escape || m_state == State::Csi)) {
            // A sequence left unfinished is the device's text; the new one starts here.
            out += m_held;
            m_held.assign(1, c);
            m_state = State::Escape;
            continue;
        }
        m_held += c;
        switch (m_state) {
            case State::Escape:
                if (c == '[') {
                    m_state = State::Csi;
                } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
                    m_state = State::String;
                    m_bellEnds = c == ']';
                } else if (u >= 0x20 && u <= 0x2F) {
                    // An intermediate byte (ESC ( B chooses a character set): the final follows.
                } else if (u >= 0x30 && u <= 0x7E) {
                    // A final byte ends a two-byte escape such as ESC ( B, and the whole sequence
                    // is dropped.
                    clear();
                } else {
                    // Any other byte, for example a control byte, means this was no escape: ESC
                    // and that byte are output as they came.
                    giveBack(out);
                }
                break;
            case State::Csi:
                // Parameter and intermediate bytes (0x20 to 0x3F) keep the CSI going; a byte from
                // 0x40 to 0x7E ends it. ESC [ 3 1 m ends at 'm'.
                if (u >= 0x40 && u <= 0x7E)
                    clear();
                else if (u < 0x20 || u > 0x3F)
                    giveBack(out);  // no CSI: what came is the device's text
                break;
            case State::String:
                if (c == kBell && m_bellEnds)
                    clear();
                else if (c == kEsc)
                    m_state = State::StringEscape;
                break;
            case State::StringEscape:
                if (c == '\\')
                    clear();
                else if (c != kEsc)
                    m_state = State::String;
                break;
            case State::Text:
                break;
        }
        // This cap also ends strings that never meet their terminator.
        if (m_held.size() > kMaxSequence) giveBack(out);
    }
    return out;
}

}  // namespace runner
