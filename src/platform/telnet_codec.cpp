/*
 * Implements the Telnet byte layer. Static helpers escape outgoing data and account for partly
 * sent escapes. A TelnetCodec object holds per-option negotiation state and a parser state that
 * survives between receive() calls. receive() copies plain data runs, hands IAC sequences to
 * afterIac, and hands option commands to command(), which updates m_local or m_remote and answers
 * through reply(). It also collects com port subnegotiation payloads. The caller sends start()
 * first, then gives receive() the untaken rest until all bytes are taken.
 */
#include "telnet_codec.h"

#include <cstring>

namespace platform {

void TelnetCodec::escape(const std::uint8_t* data, std::size_t count, std::string& out) {
    out.reserve(out.size() + count);
    const std::uint8_t* end = data + count;
    while (data < end) {
        const auto* iac =
            static_cast<const std::uint8_t*>(std::memchr(data, kIac, static_cast<std::size_t>(end - data)));
        // Each run ends just after an IAC, which is then written once more: A 255 B becomes A 255
        // 255 B.
        const std::uint8_t* stop = iac != nullptr ? iac + 1 : end;
        out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(stop - data));
        if (iac != nullptr) out.push_back(static_cast<char>(kIac));
        data = stop;
    }
}

std::size_t TelnetCodec::dataSent(const std::uint8_t* data, std::size_t count, std::size_t sent,
                                  std::string& owed) {
    // Counts data bytes taken against escaped bytes covered, two for each 255. Example: data A 255
    // B and sent 2. A covers 1; the 255 covers 3, which is more than 2, so 2 data bytes count as
    // gone and one 255 is owed.
    std::size_t taken = 0;
    std::size_t covered = 0;
    while (taken < count && covered < sent) {
        covered += data[taken] == kIac ? 2 : 1;
        ++taken;
    }
    // covered passes sent by at most one, and only when the last byte counted was a 255 whose
    // second half did not go.
    if (covered > sent) owed.push_back(static_cast<char>(kIac));
    return taken;
}

std::string TelnetCodec::subnegotiation(std::uint8_t option, std::string_view payload) {
    std::string out{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(option)};
    escape(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(), out);
    out += {static_cast<char>(kIac), static_cast<char>(kSe)};
    return out;
}

bool TelnetCodec::acceptsLocal(std::uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}

bool TelnetCodec::acceptsRemote(std::uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead;
}

// Only options still in No are offered, each moved to WantYes. A second call sends nothing for
// options already offered or agreed.
std::string TelnetCodec::start() {
    std::string out;
    const auto offer = [&out](std::uint8_t verb, std::uint8_t option) {
        out += {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
    };
    for (std::uint8_t option : {kBinary, kSuppressGoAhead, kComPortOption}) {
        if (m_local[option] != State::No) continue;
        m_local[option] = State::WantYes;
        offer(kWill, option);
    }
    for (std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        if (m_remote[option] != State::No) continue;
        m_remote[option] = State::WantYes;
        offer(kDo, option);
    }
    return out;
}

void TelnetCodec::reply(std::uint8_t verb, std::uint8_t option, std::array<std::uint8_t, 256>& answers,
                        std::string& replies) {
    // The count per option and direction stops at kMaxAnswersPerOption, so it cannot overflow.
    // Past it, answers are dropped silently, though command() still changes the state.
    if (answers[option] >= kMaxAnswersPerOption) return;
    ++answers[option];
    replies += {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// Follows the rules of RFC 854 and RFC 1143: a request to enter a state the option is
// already in is not answered, which is what keeps two parties from answering each other
// for ever.
void TelnetCodec::command(std::uint8_t verb, std::uint8_t option, std::string& replies) {
    switch (verb) {
        case kWill:
            if (!acceptsRemote(option)) {
                reply(kDont, option, m_remoteAnswers, replies);
            } else if (m_remote[option] == State::No) {
                m_remote[option] = State::Yes;
                reply(kDo, option, m_remoteAnswers, replies);
            } else {
                m_remote[option] = State::Yes;
            }
            break;
        case kWont:
            // WONT is acknowledged only when the option was on; a WONT answering our own DO just
            // sets No.
            if (m_remote[option] == State::Yes) reply(kDont, option, m_remoteAnswers, replies);
            m_remote[option] = State::No;
            break;
        case kDo:
            if (!acceptsLocal(option)) {
                reply(kWont, option, m_localAnswers, replies);
            } else if (m_local[option] == State::No) {
                m_local[option] = State::Yes;
                // A DO clears any earlier refusal of the same option.
                m_localRefused[option] = false;
                reply(kWill, option, m_localAnswers, replies);
            } else {
                m_local[option] = State::Yes;
                m_localRefused[option] = false;
            }
            break;
        case kDont:
            if (m_local[option] == State::Yes) reply(kWont, option, m_localAnswers, replies);
            // Marks a refusal only for an option that was offered or on; a DONT to an option in No
            // leaves the flag as it was.
            if (m_local[option] != State::No) m_localRefused[option] = true;
            m_local[option] = State::No;
            break;
        default:
            break;
    }
}

void TelnetCodec::afterIac(std::uint8_t byte, std::vector<std::uint8_t>& data) {
    switch (byte) {
        // IAC IAC is one escaped 255 data byte.
        case kIac:
            data.push_back(kIac);
            m_parse = Parse::Data;
            break;
        case kWill:
        case kWont:
        case kDo:
        case kDont:
            // The verb waits in m_verb for its option byte, which may come in the next call.
            m_verb = byte;
            m_parse = Parse::Verb;
            break;
        case kSb:
            m_parse = Parse::Sb;
            break;
        default:
            // NOP, data mark, go-ahead and the other one-byte commands carry nothing for a
            // serial line.
            m_parse = Parse::Data;
            break;
    }
}

std::size_t TelnetCodec::receive(const std::uint8_t* bytes, std::size_t count,
                                 std::vector<std::uint8_t>& data, std::string& replies,
                                 std::vector<std::string>& subnegotiations) {
    const std::uint8_t* p = bytes;
    const std::uint8_t* end = bytes + count;
    while (p < end) {
        if (m_parse == Parse::Data) {
            // Data comes in long runs between rare commands: copy a run at once.
            const auto* iac =
                static_cast<const std::uint8_t*>(std::memchr(p, kIac, static_cast<std::size_t>(end - p)));
            const std::uint8_t* stop = iac != nullptr ? iac : end;
            data.insert(data.end(), p, stop);
            p = stop;
            // The IAC itself is consumed here, so the next byte, in this call or the next, goes
            // through Parse::Iac.
            if (p < end) {
                m_parse = Parse::Iac;
                ++p;
            }
            continue;
        }
        const std::uint8_t byte = *p++;
        switch (m_parse) {
            case Parse::Iac:
                afterIac(byte, data);
                break;
            case Parse::Verb:
                command(m_verb, byte, replies);
                m_parse = Parse::Data;
                // Stops right after each option command so the caller sees the new state before
                // later bytes change it. The count includes the option byte.
                return static_cast<std::size_t>(p - bytes);
            case Parse::Sb:
                m_sbOption = byte;
                m_sb.clear();
                m_sbOverflow = false;
                m_parse = Parse::SbData;
                break;
            case Parse::SbData:
            case Parse::SbIac:
                // An IAC IAC inside a subnegotiation passes all three checks below and is stored
                // as one 255.
                if (m_parse == Parse::SbData && byte == kIac) {
                    m_parse = Parse::SbIac;
                    break;
                }
                if (m_parse == Parse::SbIac && byte == kSe) {
                    // Subnegotiations of other options, or longer than kMaxSubnegotiation, are
                    // discarded at IAC SE without stopping.
                    const bool kept = m_sbOption == kComPortOption && !m_sbOverflow;
                    if (kept) subnegotiations.push_back(m_sb);
                    m_sb.clear();
                    m_parse = Parse::Data;
                    if (kept) return static_cast<std::size_t>(p - bytes);
                    break;
                }
                if (m_parse == Parse::SbIac && byte != kIac) {
                    // A command inside a subnegotiation ends it unfinished; the command
                    // still counts.
                    m_sb.clear();
                    // The byte after the IAC is taken as a command: IAC WILL inside SB starts a
                    // new verb.
                    afterIac(byte, data);
                    break;
                }
                // Bytes past kMaxSubnegotiation are not stored, and the flag discards the whole
                // payload at IAC SE.
                if (m_sb.size() < kMaxSubnegotiation) {
                    m_sb.push_back(static_cast<char>(byte));
                } else {
                    m_sbOverflow = true;
                }
                m_parse = Parse::SbData;
                break;
            case Parse::Data:
                break;
        }
    }
    // Reached only when the input ended without an option command or a kept subnegotiation.
    return count;
}

}  // namespace platform
