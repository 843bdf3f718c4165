#include "cfg_terminal_record.h"

#include <algorithm>
#include <array>

#include "platform/record_fields.h"

namespace app {

using namespace cfgterminal;

namespace {

constexpr std::array<NameField, 3> kNameFields = {NameField::Filter, NameField::CmdLine, NameField::Tail};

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

bool isNameField(unsigned char code) {
    return code >= 1 && code <= 3;
}

bool printable(unsigned char c) {
    return c > 0x20 && c < 0x7F;
}

// Tells a name we stored from bytes that happen to start with the marker.
unsigned char nameCheck(std::string_view name) {
    unsigned int c = static_cast<unsigned int>(name.size());
    for (const char ch : name) c = (c * 31 + static_cast<unsigned char>(ch)) & 0xFF;
    return static_cast<unsigned char>(c ^ 0x5A);
}

bool fitsInSlot(std::string_view name) {
    return name.size() <= kPortSlotSize && std::all_of(name.begin(), name.end(), [](char c) {
               return printable(static_cast<unsigned char>(c));
           });
}

}  // namespace

CfgTerminalRecord::CfgTerminalRecord() : m_bytes(kRecordSize, '\0') {}

CfgTerminalRecord::CfgTerminalRecord(std::string_view bytes) : m_bytes(bytes.substr(0, kRecordSize)) {
    m_bytes.resize(kRecordSize, '\0');
    m_portName = storedPortName();
}

std::string CfgTerminalRecord::storedPortName() const {
    const auto slot = [this](std::size_t k) { return static_cast<unsigned char>(m_bytes[kPortSlotAt + k]); };
    if (slot(0) == kLongNameMarker) {
        if (!isNameField(slot(1))) return {};
        const std::size_t at = fieldAt(static_cast<NameField>(slot(1)));
        const std::size_t length = slot(2);
        const std::size_t text = platform::shortStringLength(m_bytes, at, kStringChars);
        if (length == 0 || text + length > kStringChars) return {};
        std::string name = m_bytes.substr(at + 1 + kStringChars - length, length);
        return nameCheck(name) == slot(3) ? name : std::string();
    }
    std::string name;
    for (std::size_t k = 0; k < kPortSlotSize && slot(k) != 0; ++k) {
        if (!printable(slot(k))) return {};
        name += static_cast<char>(slot(k));
    }
    return name;
}

void CfgTerminalRecord::placePortName() {
    std::array<unsigned char, kPortSlotSize> slot{};
    if (fitsInSlot(m_portName)) {
        std::copy(m_portName.begin(), m_portName.end(), slot.begin());
    } else if (m_portName.size() <= kStringChars) {
        const auto room = [this](NameField f) {
            return kStringChars - platform::shortStringLength(m_bytes, fieldAt(f), kStringChars);
        };
        // The name stays where it is while it fits there; otherwise it goes to the field
        // with the most room, so that it has to move as seldom as possible.
        const unsigned char current = static_cast<unsigned char>(m_bytes[kPortSlotAt + 1]);
        NameField best = *std::max_element(kNameFields.begin(), kNameFields.end(),
                                           [&](NameField a, NameField b) { return room(a) < room(b); });
        if (static_cast<unsigned char>(m_bytes[kPortSlotAt]) == kLongNameMarker && isNameField(current) &&
            room(static_cast<NameField>(current)) >= m_portName.size())
            best = static_cast<NameField>(current);
        if (room(best) >= m_portName.size()) {
            m_bytes.replace(fieldAt(best) + 1 + kStringChars - m_portName.size(), m_portName.size(),
                            m_portName);
            slot = {kLongNameMarker, static_cast<unsigned char>(best),
                    static_cast<unsigned char>(m_portName.size()), nameCheck(m_portName)};
        }
    }
    for (std::size_t k = 0; k < kPortSlotSize; ++k) m_bytes[kPortSlotAt + k] = static_cast<char>(slot[k]);
}

std::string CfgTerminalRecord::portName() const {
    return m_portName;
}

void CfgTerminalRecord::setPortName(std::string_view name) {
    m_portName = std::string(name);
    placePortName();
}

void CfgTerminalRecord::setText(std::size_t at, std::string_view text) {
    platform::writeShortString(m_bytes, at, kStringChars, text);
    if (!fitsInSlot(m_portName)) placePortName();
}

std::int32_t CfgTerminalRecord::timeRXMs() const {
    return platform::readLe32(m_bytes, kTimeRXMsAt);
}
void CfgTerminalRecord::setTimeRXMs(std::int32_t ms) {
    platform::writeLe32(m_bytes, kTimeRXMsAt, static_cast<std::uint32_t>(ms));
}

std::string CfgTerminalRecord::filter() const {
    return platform::readShortString(m_bytes, kFilterAt, kStringChars);
}
void CfgTerminalRecord::setFilter(std::string_view text) {
    setText(kFilterAt, text);
}

std::int32_t CfgTerminalRecord::fontSize() const {
    return platform::readLe32(m_bytes, kFontSizeAt);
}
void CfgTerminalRecord::setFontSize(std::int32_t size) {
    platform::writeLe32(m_bytes, kFontSizeAt, static_cast<std::uint32_t>(size));
}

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

std::int32_t CfgTerminalRecord::periodMs() const {
    return platform::readLe32(m_bytes, kPeriodMsAt);
}
void CfgTerminalRecord::setPeriodMs(std::int32_t ms) {
    platform::writeLe32(m_bytes, kPeriodMsAt, static_cast<std::uint32_t>(ms));
}

std::string CfgTerminalRecord::cmdLine() const {
    return platform::readShortString(m_bytes, kCmdLineAt, kStringChars);
}
void CfgTerminalRecord::setCmdLine(std::string_view text) {
    setText(kCmdLineAt, text);
}

std::string CfgTerminalRecord::tail() const {
    return platform::readShortString(m_bytes, kTailAt, kStringChars);
}
void CfgTerminalRecord::setTail(std::string_view text) {
    setText(kTailAt, text);
}

}  // namespace app
