#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ui {

// Where a text of Windows-1251 bytes holds a pattern, from left to right, each found place
// after the one before it (as a text editor's find steps on: "aaaa" holds "aa" twice).
// Without matchCase a letter matches its other case, Cyrillic letters included. An empty
// pattern is found nowhere. The columns found are appended to `out`.
void findInText(std::string_view text, std::string_view pattern, bool matchCase, std::vector<std::size_t>& out);

// A Windows-1251 letter in lower case; any other byte as it is.
unsigned char foldCase(unsigned char byte);

}  // namespace ui
