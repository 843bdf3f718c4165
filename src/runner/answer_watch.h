#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run_plan.h"

namespace runner {

// What the device has sent since the last command went out, and which texts and patterns
// of the step under way are in it yet. A text or pattern once found stays found, so that
// only what has just come is searched for a text. A device that floods is kept to the last
// kKeptBytes; a text is still found when it straddles two packets.
class AnswerWatch {
public:
    static constexpr std::size_t kKeptBytes = 64 * 1024;

    // A command went out: what came before it is no part of its answer.
    void clear();
    // The step under way looks for these from now on; what has come already counts. Both
    // must outlive the watch or the next call.
    void watch(const std::vector<std::string>& texts, const std::vector<Step::Pattern>& patterns);
    void take(std::string_view packet);

    bool allFound() const;
    bool textFound(std::size_t k) const { return m_textFound[k]; }
    bool patternFound(std::size_t k) const { return m_patternFound[k]; }
    // The last kKeptBytes of what came since the last command at most.
    const std::string& kept() const { return m_kept; }

private:
    void search();

    const std::vector<std::string>* m_texts = nullptr;
    const std::vector<Step::Pattern>* m_patterns = nullptr;
    std::vector<bool> m_textFound;
    std::vector<bool> m_patternFound;
    std::vector<std::uint64_t> m_searchFrom;  // counted from the last clear()
    std::string m_kept;
    std::uint64_t m_keptFrom = 0;  // where m_kept starts, counted from the last clear()
};

}  // namespace runner
