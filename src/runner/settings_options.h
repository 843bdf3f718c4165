#pragma once

#include <optional>
#include <string>

#include "run_options.h"

namespace app {
class CfgTerminalRecord;
}

namespace runner {

// Takes from a working folder's settings record what the command line left open: the
// port, the line settings (parity, flow control, DTR and RTS at open among them), the tail,
// the data mode, TimeRX and the stamps; and the length of a break, which no option sets. A
// mode given on the command line that differs from the record's keeps its own tail, as a
// click on the window's mode does. Returns what is wrong with a setting that is used (a
// list position or value that selects nothing), or nothing.
std::optional<std::string> applySettings(const app::CfgTerminalRecord& record, RunOptions& options);

// Reads options.settingsDir's CfgTerminal, as untrusted as any file in a shared folder,
// and applies it. Returns what went wrong, naming the file.
std::optional<std::string> loadSettings(RunOptions& options);

}  // namespace runner
