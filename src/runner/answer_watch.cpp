#include "answer_watch.h"

#include <QRegularExpression>
#include <algorithm>

#include "ui/cp1251.h"

namespace runner {
namespace {

const std::vector<std::string> kNoTexts;
const std::vector<Step::Pattern> kNoPatterns;

}  // namespace

void AnswerWatch::clear() {
    m_kept.clear();
    m_subject.clear();
    m_keptFrom = 0;
    watch(m_texts ? *m_texts : kNoTexts, m_patterns ? *m_patterns : kNoPatterns);
}

void AnswerWatch::watch(const std::vector<std::string>& texts, const std::vector<Step::Pattern>& patterns) {
    m_texts = &texts;
    m_patterns = &patterns;
    const std::uint64_t from = windowStart();
    m_textFound.assign(texts.size(), false);
    m_patternFound.assign(patterns.size(), false);
    m_captured.assign(patterns.size(), {});
    m_searchFrom.assign(texts.size(), from);
    m_matchFrom.assign(patterns.size(), from);
    m_matchGoesOn.assign(patterns.size(), false);
    m_givenUp.reset();
    m_foundEnd = from;
    m_lineFrom = from;
    m_lineEnded = false;
    if (patterns.empty())
        m_subject.clear();
    else
        m_subject = ui::fromCp1251(m_kept);
    search();
}

void AnswerWatch::take(std::string_view bytes) {
    if (bytes.empty()) return;
    m_kept.append(bytes);
    if (m_patterns && !m_patterns->empty()) m_subject.append(ui::fromCp1251(bytes));
    if (m_kept.size() > 2 * kKeptBytes) {
        const std::size_t drop = m_kept.size() - kKeptBytes;
        m_kept.erase(0, drop);
        if (!m_subject.isEmpty()) m_subject.remove(0, static_cast<qsizetype>(drop));
        m_keptFrom += drop;
    }
    search();
}

void AnswerWatch::packetEnded() {
    for (std::size_t k = 0; k < m_patternFound.size() && !m_givenUp; ++k)
        if (!m_patternFound[k] && m_matchGoesOn[k]) matchPattern(k, true);
    if (allFound()) lookForLineEnd();
}

bool AnswerWatch::allFound() const {
    return std::all_of(m_textFound.begin(), m_textFound.end(), [](bool f) { return f; }) &&
           std::all_of(m_patternFound.begin(), m_patternFound.end(), [](bool f) { return f; });
}

std::string_view AnswerWatch::kept() const {
    const std::string_view all(m_kept);
    return all.substr(all.size() - std::min(all.size(), kKeptBytes));
}

std::uint64_t AnswerWatch::windowStart() const {
    return end() - std::min<std::uint64_t>(m_kept.size(), kKeptBytes);
}

void AnswerWatch::search() {
    if (m_kept.empty()) return;
    const std::uint64_t last = end();
    for (std::size_t k = 0; k < m_textFound.size(); ++k) {
        if (m_textFound[k]) continue;
        const std::string& text = (*m_texts)[k];
        const std::uint64_t from = std::max(m_searchFrom[k], windowStart());
        const std::size_t at = m_kept.find(text, static_cast<std::size_t>(from - m_keptFrom));
        if (at != std::string::npos) {
            m_textFound[k] = true;
            found(m_keptFrom + at + text.size());
        }
        // Next time only what could still hold it: its start may lie in the last bytes.
        if (last >= text.size()) m_searchFrom[k] = std::max(from, last - text.size() + 1);
    }
    for (std::size_t k = 0; k < m_patternFound.size() && !m_givenUp; ++k)
        if (!m_patternFound[k]) matchPattern(k, false);
    if (allFound()) lookForLineEnd();
}

void AnswerWatch::matchPattern(std::size_t k, bool asItStands) {
    const std::uint64_t from = std::max(m_matchFrom[k], windowStart());
    // Hard partial matching stops at the first place where a match may begin and runs into
    // the end of what has come, and only calls a match complete when no byte still to come
    // could undo it: no match can begin before that place, whatever follows.
    const QRegularExpressionMatch m = (*m_patterns)[k].regex.match(
        m_subject, static_cast<qsizetype>(from - m_keptFrom),
        asItStands ? QRegularExpression::NormalMatch : QRegularExpression::PartialPreferFirstMatch);
    // A match that fails without an answer is PCRE2 giving up at the limit of its tries.
    if (!m.isValid()) {
        m_givenUp = k;
        return;
    }
    m_matchGoesOn[k] = m.hasPartialMatch();
    if (m.hasMatch()) {
        m_patternFound[k] = true;
        for (const QString& name : (*m_patterns)[k].regex.namedCaptureGroups())
            if (!name.isEmpty())
                m_captured[k].emplace_back(name.toStdString(), ui::toCp1251(m.captured(name)));
        found(m_keptFrom + static_cast<std::uint64_t>(m.capturedEnd(0)));
    } else if (m.hasPartialMatch()) {
        // For a partial match PCRE2 names the first byte it looked at, a look-behind's too.
        m_matchFrom[k] = m_keptFrom + static_cast<std::uint64_t>(m.capturedStart(0));
    } else if (!asItStands) {
        m_matchFrom[k] = end();
    }
}

void AnswerWatch::found(std::uint64_t endsAt) {
    m_foundEnd = std::max(m_foundEnd, endsAt);
}

void AnswerWatch::lookForLineEnd() {
    if (m_lineEnded) return;
    // A found text that ends with the line end has its line ended already.
    const std::uint64_t last = end();
    std::uint64_t at = std::max({m_lineFrom, m_foundEnd > 0 ? m_foundEnd - 1 : 0, windowStart()});
    for (; at < last; ++at) {
        const char c = m_kept[static_cast<std::size_t>(at - m_keptFrom)];
        if (c == '\n') break;
        // A CR ends the line unless an LF follows it, which is then the line's end; the byte
        // after a CR at the very end is still to come.
        if (c == '\r') {
            if (at + 1 == last) break;
            if (m_kept[static_cast<std::size_t>(at + 1 - m_keptFrom)] != '\n') {
                m_lineEnded = true;
                return;
            }
        }
    }
    m_lineFrom = at;
    m_lineEnded = at < last && m_kept[static_cast<std::size_t>(at - m_keptFrom)] == '\n';
}

}  // namespace runner
