#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runner {

// Bytes of the line as a person reads them in a terminal or a CI log: Windows-1251 text in
// UTF-8, and every byte that shows as nothing or as something else ("$", the quote, control
// characters, the invisible blanks) as "$XX", as an expectation line writes it, so that a
// received text can be pasted into one.
std::string shownText(std::string_view bytes);

// The same in quotes, at most maxBytes of it followed by "…" and the whole size when there
// is more; "ничего" when there are no bytes.
std::string quotedBytes(std::string_view bytes, std::size_t maxBytes);

}  // namespace runner
