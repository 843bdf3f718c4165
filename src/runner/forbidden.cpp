/*
 * Watches what arrives between begin() and end() for texts and patterns that must not come, and
 * take() reports the first one met. Texts are searched in a short rolling tail, so a text split
 * over packets is still found; patterns are matched against up to kKeptBytes of all bytes since
 * begin(), decoded from Windows-1251. Both buffers are emptied after a find.
 */
#include "forbidden.h"

#include <algorithm>

#include "shown_bytes.h"
#include "ui/cp1251.h"

namespace runner {
namespace {

constexpr std::size_t kShownBytes = 60;

}  // namespace

void ForbiddenWatch::begin(const std::vector<std::string>& texts,
                           const std::vector<Step::Pattern>& patterns) {
    m_texts = &texts;
    m_patterns = &patterns;
    m_longest = 0;
    for (const std::string& text : texts) m_longest = std::max(m_longest, text.size());
    m_tail.clear();
    m_seen.clear();
}

void ForbiddenWatch::end() {
    m_texts = nullptr;
    m_patterns = nullptr;
    m_tail.clear();
    m_seen.clear();
}

std::optional<std::string> ForbiddenWatch::take(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    std::optional<std::string> found;
    if (m_texts && !m_texts->empty()) {
        m_tail.append(bytes);
        for (const std::string& text : *m_texts) {
            if (m_tail.find(text) == std::string::npos) continue;
            found = quotedBytes(text, kShownBytes);
            break;
        }
        // Keeps the last longest-1 bytes, the most that can begin a text not yet whole: with
        // "panic" the longest, "xxpan" leaves "xpan", and a next packet "ic" makes "xpanic".
        if (m_tail.size() >= m_longest) m_tail.erase(0, m_tail.size() - (m_longest - 1));
    }
    // Patterns are tried only when no text was found, so a text is reported when both come in one
    // packet.
    if (!found && m_patterns && !m_patterns->empty()) {
        m_seen.append(bytes);
        if (m_seen.size() > kKeptBytes) m_seen.erase(0, m_seen.size() - kKeptBytes);
        const QString subject = ui::fromCp1251(m_seen);
        for (const Step::Pattern& pattern : *m_patterns) {
            if (!pattern.regex.match(subject).hasMatch()) continue;
            found = "/" + ui::fromCp1251(pattern.source).toStdString() + "/";
            break;
        }
    }
    // A text found once is not found again in the same bytes by the next step.
    if (found) {
        m_tail.clear();
        m_seen.clear();
    }
    return found;
}

}  // namespace runner
