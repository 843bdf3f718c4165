#include "answer_watch.h"

#include <algorithm>

#include "ui/cp1251.h"

namespace runner {

void AnswerWatch::clear() {
    m_kept.clear();
    m_keptFrom = 0;
    std::fill(m_searchFrom.begin(), m_searchFrom.end(), 0);
    std::fill(m_textFound.begin(), m_textFound.end(), false);
    std::fill(m_patternFound.begin(), m_patternFound.end(), false);
}

void AnswerWatch::watch(const std::vector<std::string>& texts, const std::vector<Step::Pattern>& patterns) {
    m_texts = &texts;
    m_patterns = &patterns;
    m_textFound.assign(texts.size(), false);
    m_patternFound.assign(patterns.size(), false);
    m_searchFrom.assign(texts.size(), m_keptFrom);
    search();
}

void AnswerWatch::take(std::string_view packet) {
    m_kept.append(packet);
    if (m_kept.size() > kKeptBytes) {
        const std::size_t drop = m_kept.size() - kKeptBytes;
        m_kept.erase(0, drop);
        m_keptFrom += drop;
    }
    search();
}

bool AnswerWatch::allFound() const {
    return std::all_of(m_textFound.begin(), m_textFound.end(), [](bool f) { return f; }) &&
           std::all_of(m_patternFound.begin(), m_patternFound.end(), [](bool f) { return f; });
}

void AnswerWatch::search() {
    if (m_kept.empty()) return;
    const std::uint64_t end = m_keptFrom + m_kept.size();
    for (std::size_t k = 0; m_texts && k < m_texts->size(); ++k) {
        if (m_textFound[k]) continue;
        const std::string& text = (*m_texts)[k];
        const std::uint64_t from = std::max(m_searchFrom[k], m_keptFrom);
        m_textFound[k] = m_kept.find(text, static_cast<std::size_t>(from - m_keptFrom)) != std::string::npos;
        // Next time only what could still hold it: its start may lie in the last bytes.
        if (end >= text.size()) m_searchFrom[k] = std::max(from, end - text.size() + 1);
    }
    QString subject;
    for (std::size_t k = 0; m_patterns && k < m_patterns->size(); ++k) {
        if (m_patternFound[k]) continue;
        if (subject.isEmpty()) subject = ui::fromCp1251(m_kept);
        m_patternFound[k] = (*m_patterns)[k].regex.match(subject).hasMatch();
    }
}

}  // namespace runner
