#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ui {

// The terminal stores and sends single-byte Windows-1251 text; widgets speak Unicode.
// Every conversion between the two goes through these functions.

// Byte 0x98, unassigned in Windows-1251, maps to U+0098 so that any byte sequence
// survives the trip to a widget and back unchanged.
QChar cp1251ToChar(unsigned char byte);

QString fromCp1251(std::string_view bytes);

// Characters with no Windows-1251 byte become '?'.
std::string toCp1251(const QString& text);

}  // namespace ui
