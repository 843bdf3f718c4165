/*
 * Builds a log file name from a local time; an attempt number above 1 adds a suffix, so attempts 0
 * and 1 give the same name.
 */
#include "log_file_name.h"

namespace serial {

std::string logFileName(const ui::LocalTime& t, int attempt) {
    std::string name = "LOG_" + std::to_string(t.year) + ' ' + std::to_string(t.month) + ' ' +
                       std::to_string(t.day) + ' ' + std::to_string(t.hour) + ' ' + std::to_string(t.minute) +
                       ' ' + std::to_string(t.second);
    if (attempt > 1) name += '_' + std::to_string(attempt);
    return name + ".txt";
}

}  // namespace serial
