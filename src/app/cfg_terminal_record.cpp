/*
 * Reads and writes the fixed 788-byte settings record and keeps every byte it does not interpret.
 * A long port name and the extra settings go into the unused tail bytes of the three 250-character
 * text fields. The constructor copies the bytes and reads the name from PortSlot, in either its
 * short or its long-name form. If PortSlot carries the extras marker, the constructor also
 * rebuilds and checks the block of extras, and that block then supplies the name. Setting the
 * name, an extra or a text can call place(), which builds the block from m_portName and m_extras
 * and writes it again. m_bytes always holds what bytes() hands back for saving.
 */
#include "cfg_terminal_record.h"

#include <algorithm>
#include <array>

#include "platform/record_fields.h"

namespace app {

using namespace cfgterminal;

namespace {

// This order is the order in which the block's pieces fill the fields. Bit k of the mask in
// PortSlot[1] stands for kNameFields[k].
constexpr std::array<NameField, 3> kNameFields = {NameField::Filter, NameField::CmdLine, NameField::Tail};

// The last return is reached only by a value outside the enum, such as a byte cast from the file.
// storedPortName and placePortName check such a byte with isNameField first.
std::size_t fieldAt(NameField field) {
    switch (field) {
        case NameField::Filter:
            return kFilterAt;
        case NameField::CmdLine:
            return kCmdLineAt;
        case NameField::Tail:
            return kTailAt;
    }
    return kFilterAt;
}

// Matches NameField's values 1..3.
bool isNameField(unsigned char code) {
    return code >= 1 && code <= 3;
}

// Printable ASCII, space excluded. A PortSlot name therefore never holds a space, a control byte
// or a marker byte 0xFE/0xFF.
bool printable(unsigned char c) {
    return c > 0x20 && c < 0x7F;
}

// Tells a name we stored from bytes that happen to start with the marker.
unsigned char nameCheck(std::string_view name) {
    // For "ab", c starts at 2, becomes 62+97=159, then (159*31+98)&0xFF=163. 163^0x5A gives 249.
    unsigned int c = static_cast<unsigned int>(name.size());
    for (const char ch : name) c = (c * 31 + static_cast<unsigned char>(ch)) & 0xFF;
    return static_cast<unsigned char>(c ^ 0x5A);
}

// Where an extra stands in the block, and so how late it is given up for room.
int rank(Extra key) {
    // An extra with a lower rank sits earlier in m_extras. place() gives entries up from the back,
    // so a lower rank survives longer. PortName at 0 is always first.
    switch (key) {
        case Extra::PortName:
            return 0;
        case Extra::BaudRate:
            return 1;
        case Extra::Line:
            return 2;
        case Extra::Receive:
            return 3;
        case Extra::PortIdentity:
            return 4;
        case Extra::RemotePort:
            return 5;
    }
    return 6;
}

// The 16-bit result is stored low byte first in PortSlot[2..3]. For a one-byte block "\x01": a=2,
// b=1+2=3, giving 0x0302.
std::uint16_t blockCheck(std::string_view block) {
    // Fletcher's sum: a byte changed or moved changes it.
    std::uint32_t a = 1, b = static_cast<std::uint32_t>(block.size());
    for (const char c : block) {
        a = (a + static_cast<unsigned char>(c)) % 255;
        b = (b + a) % 255;
    }
    return static_cast<std::uint16_t>((b << 8) | a);
}

// Only 0..4 printable bytes fit PortSlot itself. An empty name fits and leaves four zero bytes.
bool fitsInSlot(std::string_view name) {
    return name.size() <= kPortSlotSize && std::all_of(name.begin(), name.end(), [](char c) {
               return printable(static_cast<unsigned char>(c));
           });
}

}  // namespace

// PortSlot is all zero, so it reads as no name and carries no marker, and the record has no
// extras.
CfgTerminalRecord::CfgTerminalRecord() : m_bytes(kRecordSize, '\0') {}

// Input shorter than 788 bytes is padded with zeros, and longer input is cut.
CfgTerminalRecord::CfgTerminalRecord(std::string_view bytes) : m_bytes(bytes.substr(0, kRecordSize)) {
    m_bytes.resize(kRecordSize, '\0');
    // A PortSlot that holds the extras marker reads as no name here, since 0xFE is not printable.
    // readExtras then sets the name from the block.
    m_portName = storedPortName();
    readExtras();
}

void CfgTerminalRecord::readExtras() {
    // Without the marker, m_extras stays empty and the name from PortSlot stands.
    if (static_cast<unsigned char>(m_bytes[kPortSlotAt]) != kExtrasMarker) return;
    const unsigned mask = static_cast<unsigned char>(m_bytes[kPortSlotAt + 1]);
    std::string block;
    for (std::size_t k = 0; k < kNameFields.size(); ++k) {
        if ((mask & (1u << k)) == 0) continue;
        const std::size_t at = fieldAt(kNameFields[k]);
        // A piece ends just before the field's last byte, and that last byte holds the piece's
        // length.
        const std::size_t size = static_cast<unsigned char>(m_bytes[at + kStringChars]);
        // A zero length, or a piece that would overlap the field's text, means the tail is not a
        // piece. All extras are then ignored.
        if (size == 0 || platform::shortStringLength(m_bytes, at, kStringChars) + size + 1 > kStringChars) return;
        block += m_bytes.substr(at + kStringChars - size, size);
    }
    // The check is stored little-endian.
    const std::uint16_t check = static_cast<std::uint16_t>(static_cast<unsigned char>(m_bytes[kPortSlotAt + 2]) |
                                                           static_cast<unsigned char>(m_bytes[kPortSlotAt + 3]) << 8);
    // A block with another version byte, or one that fails the check, is ignored as a whole.
    if (block.empty() || static_cast<unsigned char>(block[0]) != kExtrasVersion || blockCheck(block) != check) return;
    std::vector<std::pair<Extra, std::string>> extras;
    std::string name;
    // Each entry is a key byte, a length byte and the value. Reading starts after the version
    // byte.
    for (std::size_t at = 1; at < block.size();) {
        // A cut-off entry stops reading. m_portName and m_extras are assigned only once the whole
        // block has parsed.
        if (at + 2 > block.size()) return;
        const auto key = static_cast<unsigned char>(block[at]);
        const std::size_t size = static_cast<unsigned char>(block[at + 1]);
        if (at + 2 + size > block.size()) return;
        std::string value = block.substr(at + 2, size);
        at += 2 + size;
        // Kinds a later version may add are passed over.
        if (key == static_cast<unsigned char>(Extra::PortName))
            name = std::move(value);
        else if (key >= static_cast<unsigned char>(Extra::PortIdentity) &&
                 key <= static_cast<unsigned char>(Extra::Receive))
            extras.emplace_back(static_cast<Extra>(key), std::move(value));
    }
    // A block without a name entry leaves the name empty.
    m_portName = std::move(name);
    m_extras = std::move(extras);
}

void CfgTerminalRecord::place() {
    std::vector<std::pair<Extra, std::string>> entries;
    if (!m_portName.empty() && m_portName.size() <= kMaxExtraSize) entries.emplace_back(Extra::PortName, m_portName);
    entries.insert(entries.end(), m_extras.begin(), m_extras.end());
    // What does not fit is given up from the end, the least needed first. A name alone is
    // kept as it always was; only a name that form cannot hold takes a block of its own.
    for (; !entries.empty(); entries.pop_back()) {
        // Once everything else has been given up, or when there were no extras, a lone name first
        // tries PortSlot or a text's tail, which needs no block. If both fail, it still gets a
        // block with one entry.
        if (entries.size() == 1 && entries.front().first == Extra::PortName && placePortName()) return;
        // A lone name "COM10" gives 01 01 05 'C' 'O' 'M' '1' '0', which is 8 bytes.
        std::string block(1, static_cast<char>(kExtrasVersion));
        for (const auto& [key, value] : entries) {
            block += static_cast<char>(key);
            block += static_cast<char>(value.size());
            block += value;
        }
        if (placeExtras(block)) return;
    }
    // Reached when nothing fits, or when there is nothing to place. PortSlot is zeroed, so it then
    // shows no marker and no name.
    std::fill_n(m_bytes.begin() + kPortSlotAt, kPortSlotSize, '\0');
}

bool CfgTerminalRecord::placeExtras(const std::string& block) {
    // take[k] is how many bytes of the block go to field k.
    std::array<std::size_t, kNameFields.size()> take{};
    std::size_t left = block.size();
    for (std::size_t k = 0; k < kNameFields.size() && left > 0; ++k) {
        const std::size_t text = platform::shortStringLength(m_bytes, fieldAt(kNameFields[k]), kStringChars);
        // One free byte is kept for the length, so a field with fewer than 2 free bytes takes
        // nothing. A text of 240 characters leaves 10 bytes and takes up to 9.
        const std::size_t room = kStringChars - text;
        if (room < 2) continue;
        take[k] = std::min(room - 1, left);
        left -= take[k];
    }
    // Nothing is written unless the whole block fits, so a failed try leaves m_bytes unchanged.
    if (left > 0) return false;
    unsigned mask = 0;
    std::size_t from = 0;
    for (std::size_t k = 0; k < kNameFields.size(); ++k) {
        if (take[k] == 0) continue;
        const std::size_t at = fieldAt(kNameFields[k]);
        m_bytes.replace(at + kStringChars - take[k], take[k], block, from, take[k]);
        m_bytes[at + kStringChars] = static_cast<char>(take[k]);
        from += take[k];
        mask |= 1u << k;
    }
    // The marker, mask and check fill all four PortSlot bytes. This overwrites a short name, which
    // is why the name travels as an entry of the block.
    const std::uint16_t check = blockCheck(block);
    m_bytes[kPortSlotAt] = static_cast<char>(kExtrasMarker);
    m_bytes[kPortSlotAt + 1] = static_cast<char>(mask);
    m_bytes[kPortSlotAt + 2] = static_cast<char>(check & 0xFF);
    m_bytes[kPortSlotAt + 3] = static_cast<char>(check >> 8);
    return true;
}

// A missing key gives an empty string. Empty values are never stored, so empty also means absent.
std::string CfgTerminalRecord::extra(Extra key) const {
    for (const auto& [k, value] : m_extras)
        if (k == key) return value;
    return {};
}

void CfgTerminalRecord::setExtra(Extra key, std::string_view value) {
    // A value cut to its length byte would name something else: it is not kept at all.
    if (value.size() > kMaxExtraSize) value = {};
    // What does not change leaves the record's bytes as they were read.
    if (extra(key) == value) return;
    // The old entry is removed. The new one goes in before the first entry of higher rank, which
    // keeps m_extras sorted by rank.
    std::erase_if(m_extras, [key](const auto& entry) { return entry.first == key; });
    if (!value.empty()) {
        const auto at = std::find_if(m_extras.begin(), m_extras.end(),
                                     [key](const auto& entry) { return rank(entry.first) > rank(key); });
        m_extras.emplace(at, key, std::string(value));
    }
    // The whole block is rebuilt, even when only one entry changed.
    place();
}

std::uint32_t CfgTerminalRecord::baudRate() const {
    const std::string value = extra(Extra::BaudRate);
    // Any length other than 4 reads as 0, which means "use BaudIndex".
    return value.size() == 4 ? static_cast<std::uint32_t>(platform::readLe32(value, 0)) : 0;
}

void CfgTerminalRecord::setBaudRate(std::uint32_t rate) {
    std::string value;
    // A rate of 0 stores nothing, so the entry is removed.
    if (rate != 0) {
        value.assign(4, '\0');
        platform::writeLe32(value, 0, rate);
    }
    setExtra(Extra::BaudRate, value);
}

CfgTerminalRecord::Line CfgTerminalRecord::line() const {
    const std::string value = extra(Extra::Line);
    // Any length other than 6 reads as the defaults.
    if (value.size() != 6) return {};
    const auto at = [&value](std::size_t k) { return static_cast<std::uint8_t>(value[k]); };
    // breakMs is stored little-endian: the bytes F4 01 give 500.
    return {at(0), at(1), at(2) != 0, at(3) != 0, static_cast<std::uint16_t>(at(4) | (at(5) << 8))};
}

void CfgTerminalRecord::setLine(const Line& line) {
    std::string value;
    // parity 2, dtr true and breakMs 250 are stored as 02 00 01 00 FA 00. setLine(Line{}) removes
    // the entry.
    if (line != Line{}) {
        value = {static_cast<char>(line.parity), static_cast<char>(line.flow), static_cast<char>(line.dtr),
                 static_cast<char>(line.rts), static_cast<char>(line.breakMs & 0xFF),
                 static_cast<char>(line.breakMs >> 8)};
    }
    setExtra(Extra::Line, value);
}

CfgTerminalRecord::Receive CfgTerminalRecord::receive() const {
    const std::string value = extra(Extra::Receive);
    if (value.size() != 2) return {};
    return {static_cast<std::uint8_t>(value[0]), static_cast<std::uint8_t>(value[1])};
}

void CfgTerminalRecord::setReceive(const Receive& receive) {
    std::string value;
    // The defaults store nothing, so setReceive(Receive{}) removes the entry.
    if (receive != Receive{}) value = {static_cast<char>(receive.lineEnd), static_cast<char>(receive.stamp)};
    setExtra(Extra::Receive, value);
}

std::vector<std::string> CfgTerminalRecord::remotePorts() const {
    std::vector<std::string> names;
    // The ports come back in stored order, which is the order given to setRemotePorts.
    for (const auto& [key, value] : m_extras)
        if (key == Extra::RemotePort) names.push_back(value);
    return names;
}

void CfgTerminalRecord::setRemotePorts(const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (const std::string& name : names) {
        // At most 8 names are kept. Empty names and names over 255 bytes are skipped and do not
        // count toward the 8.
        if (kept.size() == kMaxRemotePorts) break;
        if (!name.empty() && name.size() <= kMaxExtraSize) kept.push_back(name);
    }
    // What does not change leaves the record's bytes as they were read.
    if (kept == remotePorts()) return;
    std::erase_if(m_extras, [](const auto& entry) { return entry.first == Extra::RemotePort; });
    // Network ports have the highest rank and go at the end, so place() gives up the oldest port
    // first.
    for (std::string& name : kept) m_extras.emplace_back(Extra::RemotePort, std::move(name));
    place();
}

std::string CfgTerminalRecord::storedPortName() const {
    const auto slot = [this](std::size_t k) { return static_cast<unsigned char>(m_bytes[kPortSlotAt + k]); };
    // The long-name form is 0xFF, the field 1..3, the length, then nameCheck.
    if (slot(0) == kLongNameMarker) {
        if (!isNameField(slot(1))) return {};
        const std::size_t at = fieldAt(static_cast<NameField>(slot(1)));
        const std::size_t length = slot(2);
        const std::size_t text = platform::shortStringLength(m_bytes, at, kStringChars);
        if (length == 0 || text + length > kStringChars) return {};
        // A long name fills the field's very end, last byte included, because it needs no length
        // byte there. An extras piece keeps that last byte for its length.
        std::string name = m_bytes.substr(at + 1 + kStringChars - length, length);
        return nameCheck(name) == slot(3) ? name : std::string();
    }
    std::string name;
    // In the short form, up to four printable bytes end at a zero or at the slot's end. "COM1"
    // uses all four bytes with no terminator.
    for (std::size_t k = 0; k < kPortSlotSize && slot(k) != 0; ++k) {
        // A non-printable byte before the first zero makes the whole slot read as no name.
        if (!printable(slot(k))) return {};
        name += static_cast<char>(slot(k));
    }
    return name;
}

bool CfgTerminalRecord::placePortName() {
    std::array<unsigned char, kPortSlotSize> slot{};
    bool placed = fitsInSlot(m_portName);
    if (placed) {
        std::copy(m_portName.begin(), m_portName.end(), slot.begin());
    } else if (m_portName.size() <= kStringChars) {
        const auto room = [this](NameField f) {
            return kStringChars - platform::shortStringLength(m_bytes, fieldAt(f), kStringChars);
        };
        // The name stays where it is while it fits there; otherwise it goes to the field
        // with the most room, so that it has to move as seldom as possible.
        const unsigned char current = static_cast<unsigned char>(m_bytes[kPortSlotAt + 1]);
        // max_element returns the first of equal maxima, so a tie goes to Filter, then CmdLine.
        NameField best = *std::max_element(kNameFields.begin(), kNameFields.end(),
                                           [&](NameField a, NameField b) { return room(a) < room(b); });
        if (static_cast<unsigned char>(m_bytes[kPortSlotAt]) == kLongNameMarker && isNameField(current) &&
            room(static_cast<NameField>(current)) >= m_portName.size())
            best = static_cast<NameField>(current);
        // A Filter text of 240 characters leaves a room of 10, so "/dev/ttyUSB0" (12 bytes) cannot
        // go there.
        if (room(best) >= m_portName.size()) {
            m_bytes.replace(fieldAt(best) + 1 + kStringChars - m_portName.size(), m_portName.size(),
                            m_portName);
            slot = {kLongNameMarker, static_cast<unsigned char>(best),
                    static_cast<unsigned char>(m_portName.size()), nameCheck(m_portName)};
            placed = true;
        }
    }
    // PortSlot is written even on failure. The slot is then all zero, and place() may overwrite it
    // with a block.
    for (std::size_t k = 0; k < kPortSlotSize; ++k) m_bytes[kPortSlotAt + k] = static_cast<char>(slot[k]);
    return placed;
}

std::string CfgTerminalRecord::portName() const {
    return m_portName;
}

void CfgTerminalRecord::setPortName(std::string_view name) {
    // The name is kept whole. place() decides whether it fits and where.
    m_portName = std::string(name);
    place();
}

void CfgTerminalRecord::setText(std::size_t at, std::string_view text) {
    platform::writeShortString(m_bytes, at, kStringChars, text);
    // A text that grew may cover the tail holding a long name or pieces of the block, so they are
    // placed again. A short name with no extras needs nothing.
    if (!fitsInSlot(m_portName) || !m_extras.empty()) place();
}

// Little-endian at offset 8. A negative value survives a round trip through the unsigned cast in
// the setter.
std::int32_t CfgTerminalRecord::timeRXMs() const {
    return platform::readLe32(m_bytes, kTimeRXMsAt);
}
void CfgTerminalRecord::setTimeRXMs(std::int32_t ms) {
    platform::writeLe32(m_bytes, kTimeRXMsAt, static_cast<std::uint32_t>(ms));
}

// The filter text at offset 12, limited to 250 characters.
std::string CfgTerminalRecord::filter() const {
    return platform::readShortString(m_bytes, kFilterAt, kStringChars);
}
void CfgTerminalRecord::setFilter(std::string_view text) {
    setText(kFilterAt, text);
}

// Stored as-is, so a size outside 2..100 is not rejected here.
std::int32_t CfgTerminalRecord::fontSize() const {
    return platform::readLe32(m_bytes, kFontSizeAt);
}
void CfgTerminalRecord::setFontSize(std::int32_t size) {
    platform::writeLe32(m_bytes, kFontSizeAt, static_cast<std::uint32_t>(size));
}

// The colors are kept as raw 32-bit values, little-endian.
std::uint32_t CfgTerminalRecord::backColor() const {
    return static_cast<std::uint32_t>(platform::readLe32(m_bytes, kBackColorAt));
}
void CfgTerminalRecord::setBackColor(std::uint32_t color) {
    platform::writeLe32(m_bytes, kBackColorAt, color);
}

std::uint32_t CfgTerminalRecord::textColor() const {
    return static_cast<std::uint32_t>(platform::readLe32(m_bytes, kTextColorAt));
}
void CfgTerminalRecord::setTextColor(std::uint32_t color) {
    platform::writeLe32(m_bytes, kTextColorAt, color);
}

// Little-endian at offset 280, like timeRXMs.
std::int32_t CfgTerminalRecord::periodMs() const {
    return platform::readLe32(m_bytes, kPeriodMsAt);
}
void CfgTerminalRecord::setPeriodMs(std::int32_t ms) {
    platform::writeLe32(m_bytes, kPeriodMsAt, static_cast<std::uint32_t>(ms));
}

// The command line, a text at offset 285 whose free tail can hold the name or extras.
std::string CfgTerminalRecord::cmdLine() const {
    return platform::readShortString(m_bytes, kCmdLineAt, kStringChars);
}
void CfgTerminalRecord::setCmdLine(std::string_view text) {
    setText(kCmdLineAt, text);
}

// The tail text at offset 536, the last of the three fields whose free ends are used.
std::string CfgTerminalRecord::tail() const {
    return platform::readShortString(m_bytes, kTailAt, kStringChars);
}
void CfgTerminalRecord::setTail(std::string_view text) {
    setText(kTailAt, text);
}

}  // namespace app
