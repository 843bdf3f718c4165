#pragma once

#include <cstdint>

namespace serial {

// How commands become bytes, how received packets are shown and how checksums read a
// command. The numbers are what the settings store.
enum class OutputMode { Ascii = 1, Hex = 2 };

// Which received bytes end a line in ASCII mode. Cr is the designed rule (CR ends a line, LF
// is dropped); Lf is its mirror, for devices that end lines with LF alone; Any takes CR, LF
// and the pair CR LF each as one end. The numbers are what the settings store.
enum class LineEnd : std::uint8_t { Cr = 0, Lf = 1, Any = 2 };

// Which time a received packet's log line is stamped with: when it is written (as designed),
// or when its first byte came, so that the time from a command to its answer shows. The
// numbers are what the settings store.
enum class RxStamp : std::uint8_t { Written = 0, FirstByte = 1 };

}  // namespace serial
