#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_plan.h"

namespace runner {

// Texts and patterns that must not come, looked for in what arrives from the moment the
// watch begins. A text is found also when it straddles two packets: only the last bytes
// that could begin one are kept for that. A pattern is matched on what came since the
// watch began, as a step's "matches" is on its answer, up to the last kKeptBytes.
class ForbiddenWatch {
public:
    static constexpr std::size_t kKeptBytes = 64 * 1024;

    // From now on. Both must outlive the watch or the next call.
    void begin(const std::vector<std::string>& texts, const std::vector<Step::Pattern>& patterns);
    // Nothing is looked for until the next begin().
    void end();
    // What of the watched came with these bytes, as a person reads it ("\"panic\"",
    // "/Guru.*Error/"), or nothing. After a find, the bytes seen so far are forgotten.
    std::optional<std::string> take(std::string_view bytes);

private:
    const std::vector<std::string>* m_texts = nullptr;
    const std::vector<Step::Pattern>* m_patterns = nullptr;
    std::size_t m_longest = 0;
    std::string m_tail;  // the last bytes, which may begin a text
    std::string m_seen;  // for the patterns
};

}  // namespace runner
