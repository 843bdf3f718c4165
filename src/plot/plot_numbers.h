#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plot {

// One number a received line gave, and the series it belongs to: its label, or "#N" for
// the N-th number of the line when it has none.
struct Reading {
    std::string series;
    double value = 0;
    friend bool operator==(const Reading&, const Reading&) = default;
};

// The numbers of one text line, the way boards print them: separated by blanks, tabs,
// commas or semicolons, each optionally labelled as "name:value" or "name=value" (blanks
// around the ':' or '=' allowed). A number is decimal with an optional sign, point and
// exponent, and may carry a unit of letters or '%' ("21.5C", "40%"). Words, times such as
// 12:30:05, hexadecimal and anything else are no numbers and are passed over, but a word
// takes no number's place. CR and LF are blanks here. A line with no number gives nothing.
std::vector<Reading> lineNumbers(std::string_view line);
// The same readings in place of what `out` held: a reader of line after line keeps one
// vector, and its names, short as boards print them, are written where the last line's were,
// so that a line costs no allocation once the vector has grown.
void lineNumbersInto(std::vector<Reading>& out, std::string_view line);

// The number a whole token stands for, by the rules above; false when it is none.
bool parseNumber(std::string_view token, double& value);

}  // namespace plot
