#include "com_port_session.h"

#include <algorithm>

namespace platform {

using rfc2217::Answer;

void ComPortSession::start() {
    m_output += m_telnet.start();
}

ComPortSession::Control ComPortSession::control() const {
    if (m_optionRefused) return Control::Refused;
    if (m_telnet.localEnabled(TelnetCodec::kComPortOption)) return Control::Ready;
    return Control::Negotiating;
}

// Each command and answer is taken in the order the server sent it, so that how the
// stream was cut into reads changes nothing: an answer right behind the agreement to the
// option answers the request that the agreement lets go, and a refusal counts even when
// an agreement follows it in the same read.
void ComPortSession::receive(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data,
                             std::int64_t nowMs) {
    while (count > 0) {
        m_subnegotiations.clear();
        const std::size_t taken = m_telnet.receive(bytes, count, data, m_output, m_subnegotiations);
        bytes += taken;
        count -= taken;
        for (const std::string& payload : m_subnegotiations) {
            if (const std::optional<Answer> answer = rfc2217::parseAnswer(payload)) answered(*answer, nowMs);
        }
        if (m_telnet.localRefused(TelnetCodec::kComPortOption)) m_optionRefused = true;
        if (m_wanted && !m_wantedSent && control() == Control::Ready) sendSettings(nowMs);
        if (control() == Control::Refused && m_settings == Settings::Pending) m_settings = Settings::Refused;
    }
}

void ComPortSession::answered(const Answer& answer, std::int64_t nowMs) {
    switch (answer.code) {
        case rfc2217::kNotifyLineState:
            m_lineState = static_cast<std::uint8_t>(answer.value.front());
            return;
        case rfc2217::kNotifyModemState:
            m_modemState = static_cast<std::uint8_t>(answer.value.front());
            return;
        case rfc2217::kFlowControlSuspend:
            m_suspended = true;
            return;
        case rfc2217::kFlowControlResume:
            if (m_suspended) restartAnswerWait(nowMs);
            m_suspended = false;
            return;
        default:
            break;
    }
    // Answers come in the order of the commands; one that nothing waits for (the answer
    // to a fixed control, or one the server sends of its own accord) changes nothing.
    const auto waiting = std::find_if(m_pending.begin(), m_pending.end(),
                                      [&answer](const Pending& p) { return p.setting.code == answer.code; });
    if (waiting == m_pending.end()) return;
    const bool same = waiting->setting.value == answer.value;
    m_pending.erase(waiting);
    if (!same && m_settings != Settings::Refused) {
        m_settings = Settings::Refused;
        m_refused = answer;
    }
    if (m_pending.empty() && m_settings == Settings::Pending) m_settings = Settings::Acknowledged;
}

bool ComPortSession::requestSettings(const LineSettings& settings, std::int64_t nowMs) {
    const auto wanted = rfc2217::settingsFor(settings);
    if (!wanted) return false;
    m_wanted = wanted;
    m_wantedSent = false;
    m_settings = Settings::Pending;
    m_refused.reset();
    if (control() == Control::Ready) sendSettings(nowMs);
    if (control() == Control::Refused) m_settings = Settings::Refused;
    return true;
}

void ComPortSession::sendSettings(std::int64_t nowMs) {
    for (const rfc2217::Setting& setting : *m_wanted) {
        m_output += rfc2217::command(setting.code, setting.value);
        m_pending.push_back({setting, nowMs});
    }
    m_output += rfc2217::fixedControls();
    m_wantedSent = true;
}

void ComPortSession::requestPurge() {
    if (control() == Control::Ready) m_output += rfc2217::setByte(rfc2217::kPurgeData, rfc2217::kPurgeBoth);
}

bool ComPortSession::answerOverdue(std::int64_t nowMs) const {
    return !m_suspended && !m_pending.empty() && nowMs - m_pending.front().sentMs > kAnswerTimeoutMs;
}

void ComPortSession::restartAnswerWait(std::int64_t nowMs) {
    for (Pending& p : m_pending) p.sentMs = nowMs;
}

}  // namespace platform
