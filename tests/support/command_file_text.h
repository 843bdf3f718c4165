#pragma once

#include <string>

// A command file of `count` lines "c1", "c2"... each ended by `end`.
inline std::string numberedLines(int count, const char* end = "\r\n") {
    std::string s;
    for (int k = 1; k <= count; ++k) s += "c" + std::to_string(k) + end;
    return s;
}
