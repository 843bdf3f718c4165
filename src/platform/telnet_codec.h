#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The Telnet layer of a connection to a serial-port server, as plain logic on bytes: the
// byte 255 (IAC) doubled in data both ways, commands and subnegotiations picked out of
// what the server sends, and the negotiation of options.
//
// The client offers, and accepts, binary transfer both ways, suppressed go-ahead both
// ways, and the com port control option on its own side; it refuses every other option.
// The server is not trusted: a subnegotiation is kept only up to kMaxSubnegotiation bytes,
// and each option is answered a bounded number of times, so that no stream of commands can
// make the client allocate or send without limit.
class TelnetCodec {
public:
    static constexpr std::uint8_t kIac = 255;
    static constexpr std::uint8_t kDont = 254;
    static constexpr std::uint8_t kDo = 253;
    static constexpr std::uint8_t kWont = 252;
    static constexpr std::uint8_t kWill = 251;
    static constexpr std::uint8_t kSb = 250;
    static constexpr std::uint8_t kSe = 240;

    static constexpr std::uint8_t kBinary = 0;
    static constexpr std::uint8_t kEcho = 1;
    static constexpr std::uint8_t kSuppressGoAhead = 3;
    static constexpr std::uint8_t kComPortOption = 44;

    static constexpr std::size_t kMaxSubnegotiation = 64;
    // Answers to one option in one direction; an honest server needs one or two.
    static constexpr int kMaxAnswersPerOption = 4;

    // Data for the connection: every 255 doubled.
    static void escape(const std::uint8_t* data, std::size_t count, std::string& out);
    // A connection took `sent` bytes of the escaped form of `count` data bytes: how many of
    // the data bytes went. A 255 of whose escape only the first half went counts as gone, and
    // the second half is appended to `owed`, to go out before anything else.
    static std::size_t dataSent(const std::uint8_t* data, std::size_t count, std::size_t sent,
                                std::string& owed);
    // IAC SB option payload IAC SE, with 255 doubled in the payload.
    static std::string subnegotiation(std::uint8_t option, std::string_view payload);

    // What the client says first: its offers and requests.
    std::string start();

    // Takes what the server sent, in pieces of any size: a command or an escape split
    // between two calls is completed by the second. The data goes to `data`, the client's
    // answers to `replies`, and the payloads of complete com port control subnegotiations
    // (the bytes between IAC SB 44 and IAC SE, unescaped) to `subnegotiations`.
    //
    // It stops after each option command and each com port control subnegotiation and
    // returns how many bytes it took (at least one of any), so that the caller sees the
    // options' states and the subnegotiations in the order the server sent them, however
    // the stream was cut; the caller gives the rest again.
    [[nodiscard]] std::size_t receive(const std::uint8_t* bytes, std::size_t count,
                                      std::vector<std::uint8_t>& data, std::string& replies,
                                      std::vector<std::string>& subnegotiations);

    // Whether the client's side of an option is in effect (the server said DO), and whether
    // the server's side is (the server said WILL and the client agreed).
    bool localEnabled(std::uint8_t option) const { return m_local[option] == State::Yes; }
    bool remoteEnabled(std::uint8_t option) const { return m_remote[option] == State::Yes; }
    // Whether the server has said DONT to an option the client offered.
    bool localRefused(std::uint8_t option) const { return m_localRefused[option]; }

private:
    enum class State : std::uint8_t { No, WantYes, Yes };
    enum class Parse : std::uint8_t { Data, Iac, Verb, Sb, SbData, SbIac };

    static bool acceptsLocal(std::uint8_t option);
    static bool acceptsRemote(std::uint8_t option);

    void command(std::uint8_t verb, std::uint8_t option, std::string& replies);
    void reply(std::uint8_t verb, std::uint8_t option, std::array<std::uint8_t, 256>& answers,
               std::string& replies);
    void afterIac(std::uint8_t byte, std::vector<std::uint8_t>& data);

    std::array<State, 256> m_local{};
    std::array<State, 256> m_remote{};
    std::array<bool, 256> m_localRefused{};
    std::array<std::uint8_t, 256> m_localAnswers{};
    std::array<std::uint8_t, 256> m_remoteAnswers{};
    Parse m_parse = Parse::Data;
    std::uint8_t m_verb = 0;
    std::uint8_t m_sbOption = 0;
    bool m_sbOverflow = false;
    std::string m_sb;
};

}  // namespace platform
