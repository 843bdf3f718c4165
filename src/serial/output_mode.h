#pragma once

namespace serial {

// How commands become bytes, how received packets are shown and how checksums read a
// command. The numbers are what the settings store.
enum class OutputMode { Ascii = 1, Hex = 2 };

}  // namespace serial
