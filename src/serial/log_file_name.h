#pragma once

#include <string>

#include "ui/clock.h"

namespace serial {

// "LOG_" and the local date and time, each field without leading zeros, blank-separated:
// LOG_2026 12 14 9 5 3.txt. Attempt 1 is that name; later attempts, for when it is taken
// already, add "_2", "_3" ... before ".txt".
std::string logFileName(const ui::LocalTime& t, int attempt = 1);

}  // namespace serial
