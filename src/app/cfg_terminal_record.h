#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

// The settings as the file "CfgTerminal" stores them: one record of 788 bytes.
namespace cfgterminal {

constexpr std::size_t kRecordSize = 788;
constexpr std::size_t kStringChars = 250;

constexpr std::size_t kPortSlotAt = 0;
constexpr std::size_t kPortSlotSize = 4;
constexpr std::size_t kBaudIndexAt = 4;
constexpr std::size_t kBitsIndexAt = 5;
constexpr std::size_t kStopBitsIndexAt = 6;
constexpr std::size_t kAutoConnectOnAt = 7;
constexpr std::size_t kTimeRXMsAt = 8;
constexpr std::size_t kFilterAt = 12;
constexpr std::size_t kFirstReservedAt = 263;
constexpr std::size_t kFontSizeAt = 264;
constexpr std::size_t kBackColorAt = 268;
constexpr std::size_t kTextColorAt = 272;
constexpr std::size_t kShowTimeAt = 276;
constexpr std::size_t kDataModeAt = 277;
constexpr std::size_t kSendModeAt = 278;
constexpr std::size_t kSecondReservedAt = 279;
constexpr std::size_t kPeriodMsAt = 280;
constexpr std::size_t kSendOnConnectAt = 284;
constexpr std::size_t kCmdLineAt = 285;
constexpr std::size_t kTailAt = 536;
constexpr std::size_t kNameViewAt = 787;

static_assert(kFilterAt + 1 + kStringChars == kFirstReservedAt);
static_assert(kCmdLineAt + 1 + kStringChars == kTailAt);
static_assert(kTailAt + 1 + kStringChars == kNameViewAt);
static_assert(kNameViewAt + 1 == kRecordSize);

// A port name longer than the four bytes of PortSlot lives at the end of one of the three
// text fields, in the bytes after its text, which carry no meaning to a reader that
// ignores them. PortSlot then holds a marker, the field, the name's length and a check.
constexpr unsigned char kLongNameMarker = 0xFF;
enum class NameField : unsigned char { Filter = 1, CmdLine = 2, Tail = 3 };

// What the terminal remembers beyond the designed fields (the identity of the port, a line
// speed the designed list lacks, the network ports used before) is kept the same way: one
// block of entries, split over the ends of the three text fields. PortSlot then holds
// kExtrasMarker, which fields hold a piece, and a check of the whole block; the port name
// is an entry of the block. A file without the marker has no extras; a record without
// extras is written exactly as before.
constexpr unsigned char kExtrasMarker = 0xFE;
constexpr unsigned char kExtrasVersion = 1;
enum class Extra : unsigned char {
    PortName = 1,
    PortIdentity = 2,
    BaudRate = 3,
    RemotePort = 4,
    Line = 5,
    Receive = 6
};
// The network ports remembered, most recent first.
constexpr std::size_t kMaxRemotePorts = 8;
// An entry's length is one byte: a longer value, the port name's too, is not kept.
constexpr std::size_t kMaxExtraSize = 255;

}  // namespace cfgterminal

// The settings record. Fields keep their offsets; the reserved bytes and the bytes after
// each text are written back as they were read. Texts are Windows-1251.
class CfgTerminalRecord {
public:
    // All zeros, as a record that was never read.
    CfgTerminalRecord();
    // The first 788 bytes; bytes must hold at least that many.
    explicit CfgTerminalRecord(std::string_view bytes);

    // The name of the port last opened: four bytes or fewer stand in PortSlot itself;
    // a longer name is kept where the other fields leave room, and one of more than
    // kMaxExtraSize bytes not at all. Four bytes that name nothing printable read as no name.
    std::string portName() const;
    void setPortName(std::string_view name);

    // What identifies the port last opened apart from its name, which can change when the
    // adapter is plugged in again (its /dev/serial/by-id or by-path name); empty when
    // nothing does, or in a file written before it was kept.
    std::string portIdentity() const { return extra(cfgterminal::Extra::PortIdentity); }
    void setPortIdentity(std::string_view identity) { setExtra(cfgterminal::Extra::PortIdentity, identity); }

    // The line speed in bits per second when it is not the designed list's item at
    // BaudIndex (a speed added to the list, or one the user typed); 0 when it is.
    std::uint32_t baudRate() const;
    void setBaudRate(std::uint32_t rate);

    // The line's settings beyond speed, data bits and stop bits. The defaults (no parity, no
    // flow control, DTR and RTS low, a break of kDefaultBreakMs) are stored as nothing, so
    // that a record of the defaults stays as it always was.
    struct Line {
        static constexpr std::uint16_t kDefaultBreakMs = 250;
        std::uint8_t parity = 0;  // a platform::Parity
        std::uint8_t flow = 0;    // a platform::FlowControl
        bool dtr = false;
        bool rts = false;
        std::uint16_t breakMs = kDefaultBreakMs;
        friend bool operator==(const Line&, const Line&) = default;
    };
    Line line() const;
    void setLine(const Line& line);

    // How received packets are logged beyond the data mode. The defaults (CR ends a line, a
    // line stamped when it is written) are stored as nothing, as the line's are.
    struct Receive {
        std::uint8_t lineEnd = 0;  // a serial::LineEnd
        std::uint8_t stamp = 0;    // a serial::RxStamp
        friend bool operator==(const Receive&, const Receive&) = default;
    };
    Receive receive() const;
    void setReceive(const Receive& receive);

    // The network ports used before, most recent first, at most kMaxRemotePorts; as with
    // the identity, a name of more than kMaxExtraSize bytes is passed over.
    std::vector<std::string> remotePorts() const;
    void setRemotePorts(const std::vector<std::string>& names);

    // An index past the end of its list, or 255 for none, is kept as it stands.
    std::uint8_t baudIndex() const { return byte(cfgterminal::kBaudIndexAt); }
    void setBaudIndex(int index) { setIndex(cfgterminal::kBaudIndexAt, index); }
    std::uint8_t bitsIndex() const { return byte(cfgterminal::kBitsIndexAt); }
    void setBitsIndex(int index) { setIndex(cfgterminal::kBitsIndexAt, index); }
    std::uint8_t stopBitsIndex() const { return byte(cfgterminal::kStopBitsIndexAt); }
    void setStopBitsIndex(int index) { setIndex(cfgterminal::kStopBitsIndexAt, index); }

    bool autoConnectOn() const { return byte(cfgterminal::kAutoConnectOnAt) != 0; }
    void setAutoConnectOn(bool on) { setByte(cfgterminal::kAutoConnectOnAt, on); }
    std::int32_t timeRXMs() const;
    void setTimeRXMs(std::int32_t ms);
    std::string filter() const;
    void setFilter(std::string_view text);
    std::int32_t fontSize() const;
    void setFontSize(std::int32_t size);
    std::uint32_t backColor() const;
    void setBackColor(std::uint32_t color);
    std::uint32_t textColor() const;
    void setTextColor(std::uint32_t color);
    bool showTime() const { return byte(cfgterminal::kShowTimeAt) != 0; }
    void setShowTime(bool on) { setByte(cfgterminal::kShowTimeAt, on); }
    std::uint8_t dataMode() const { return byte(cfgterminal::kDataModeAt); }
    void setDataMode(std::uint8_t mode) { setByte(cfgterminal::kDataModeAt, mode); }
    std::uint8_t sendMode() const { return byte(cfgterminal::kSendModeAt); }
    void setSendMode(std::uint8_t mode) { setByte(cfgterminal::kSendModeAt, mode); }
    std::int32_t periodMs() const;
    void setPeriodMs(std::int32_t ms);
    bool sendOnConnect() const { return byte(cfgterminal::kSendOnConnectAt) != 0; }
    void setSendOnConnect(bool on) { setByte(cfgterminal::kSendOnConnectAt, on); }
    std::string cmdLine() const;
    void setCmdLine(std::string_view text);
    std::string tail() const;
    void setTail(std::string_view text);
    // Only 1 means names; any other value means command lines.
    bool nameView() const { return byte(cfgterminal::kNameViewAt) == 1; }
    void setNameView(bool names) { setByte(cfgterminal::kNameViewAt, names); }

    const std::string& bytes() const { return m_bytes; }

private:
    std::uint8_t byte(std::size_t at) const { return static_cast<std::uint8_t>(m_bytes[at]); }
    void setByte(std::size_t at, std::uint8_t value) { m_bytes[at] = static_cast<char>(value); }
    void setIndex(std::size_t at, int index) {
        setByte(at, index < 0 ? 255 : static_cast<std::uint8_t>(index));
    }
    void setText(std::size_t at, std::string_view text);
    std::string storedPortName() const;
    void readExtras();
    // Puts m_portName and the extras where they fit now; a text written since may have
    // taken their room.
    void place();
    // The name alone, in PortSlot or after a text; false when neither holds it.
    bool placePortName();
    // Writes the block of extras into the fields' free ends; false when it does not fit.
    bool placeExtras(const std::string& block);
    std::string extra(cfgterminal::Extra key) const;
    void setExtra(cfgterminal::Extra key, std::string_view value);

    std::string m_bytes;
    std::string m_portName;
    // The extras other than the port name, in the order they are given up when there is
    // not room for all: the speed, the identity, the network ports from the most recent.
    std::vector<std::pair<cfgterminal::Extra, std::string>> m_extras;
};

}  // namespace app
