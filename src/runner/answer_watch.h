#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run_plan.h"

namespace runner {

// What the device has sent since the last command went out, and which texts and patterns
// of the step under way are in it yet. A text or pattern once found stays found, and only
// what can have changed is searched again: for a text the new bytes and the few before
// them that it may straddle, for a pattern the place where a match may still begin (PCRE2's
// partial match tells it). A long answer costs its length, not its length for each read.
// A device that floods is kept to the last kKeptBytes; a text is still found when it
// straddles two reads.
class AnswerWatch {
public:
    static constexpr std::size_t kKeptBytes = 64 * 1024;

    // A command went out: what came before it is no part of its answer.
    void clear();
    // The step under way looks for these from now on; what has come already counts. Both
    // must outlive the watch or the next call.
    void watch(const std::vector<std::string>& texts, const std::vector<Step::Pattern>& patterns);
    void take(std::string_view bytes);
    // The packet has ended. A pattern that could still go on past the last byte (a repeat,
    // a "$") is taken as it stands there, as it would be were the answer over.
    void packetEnded();

    bool allFound() const;
    // Everything is found, and a line has ended where the last of it was found or after:
    // the step's answer may stop there, since the rest of its line is its own.
    bool allFoundAndLineEnded() const { return m_lineEnded; }
    bool textFound(std::size_t k) const { return m_textFound[k]; }
    bool patternFound(std::size_t k) const { return m_patternFound[k]; }
    // The values of a found pattern's named groups in the match that found it, Windows-1251,
    // by name; a group that took no part in it is empty.
    const std::vector<std::pair<std::string, std::string>>& captured(std::size_t k) const {
        return m_captured[k];
    }
    // The pattern that PCRE2 gave up on, having tried more ways than its limit allows.
    std::optional<std::size_t> patternGivenUp() const { return m_givenUp; }
    // The last kKeptBytes of what came since the last command at most.
    std::string_view kept() const;

private:
    std::uint64_t end() const { return m_keptFrom + m_kept.size(); }
    // Where the bytes that count begin: the last kKeptBytes.
    std::uint64_t windowStart() const;
    void search();
    void matchPattern(std::size_t k, bool asItStands);
    void found(std::uint64_t endsAt);
    void lookForLineEnd();

    const std::vector<std::string>* m_texts = nullptr;
    const std::vector<Step::Pattern>* m_patterns = nullptr;
    std::vector<bool> m_textFound;
    std::vector<bool> m_patternFound;
    std::vector<std::vector<std::pair<std::string, std::string>>> m_captured;
    // Counted from the last clear(): where a text may still begin, and a match.
    std::vector<std::uint64_t> m_searchFrom;
    std::vector<std::uint64_t> m_matchFrom;
    std::vector<bool> m_matchGoesOn;  // the last try ran into the end of what had come
    std::optional<std::size_t> m_givenUp;
    std::uint64_t m_foundEnd = 0;  // where the last of what was found ends
    std::uint64_t m_lineFrom = 0;  // where a line end is still looked for
    bool m_lineEnded = false;
    // Up to twice kKeptBytes, so that dropping the oldest costs nothing per read.
    std::string m_kept;
    QString m_subject;             // m_kept as text, while patterns are watched
    std::uint64_t m_keptFrom = 0;  // where m_kept starts, counted from the last clear()
};

}  // namespace runner
