/*
 * Runs the client side of the Telnet com port control option over a TelnetCodec. receive() passes
 * the server's bytes through the codec, which splits off the data, and hands each subnegotiation
 * it parses to answered(). answered() either records reported line and modem state and flow
 * suspension, or matches the answer against m_pending, the queue of requests sent.
 * requestSettings() stores the wanted settings, and sendSettings() emits them once the option is
 * agreed, queuing each request with its send time. Answers to the core settings decide settings();
 * controls that are answered otherwise or time out go to m_notKept. Every command collects in
 * m_output for the caller to send.
 */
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
        // Cleared on each pass, so that only the subnegotiations of this slice are handled below.
        m_subnegotiations.clear();
        // The codec takes a prefix of the bytes and reports its length; the state checks below run
        // after each prefix, before the rest is read.
        const std::size_t taken = m_telnet.receive(bytes, count, data, m_output, m_subnegotiations);
        bytes += taken;
        count -= taken;
        for (const std::string& payload : m_subnegotiations) {
            if (const std::optional<Answer> answer = rfc2217::parseAnswer(payload)) answered(*answer, nowMs);
        }
        // Once set, nothing here clears it, so a later agreement cannot make the option usable
        // again.
        if (m_telnet.localRefused(TelnetCodec::kComPortOption)) m_optionRefused = true;
        // Settings requested before the agreement go out on the first pass that finds it Ready;
        // m_wantedSent keeps them from going out twice.
        if (m_wanted && !m_wantedSent && control() == Control::Ready) sendSettings(nowMs);
        if (control() == Control::Refused && m_settings == Settings::Pending) m_settings = Settings::Refused;
    }
}

void ComPortSession::answered(const Answer& answer, std::int64_t nowMs) {
    switch (answer.code) {
        case rfc2217::kNotifyLineState:
            // Only the first byte of the notification's value is kept.
            m_lineState = static_cast<std::uint8_t>(answer.value.front());
            return;
        case rfc2217::kNotifyModemState:
            m_modemState = static_cast<std::uint8_t>(answer.value.front());
            return;
        case rfc2217::kFlowControlSuspend:
            m_suspended = true;
            return;
        case rfc2217::kFlowControlResume:
            // The clocks restart only when sending was actually held, so the time spent suspended
            // does not count toward kAnswerTimeoutMs.
            if (m_suspended) restartAnswerWait(nowMs);
            m_suspended = false;
            return;
        default:
            break;
    }
    // Answers come in the order of the commands; one that nothing waits for (the answer
    // to a control asked again, or one the server sends of its own accord) changes nothing.
    // The controls share one command: an answer is to the request about the same line.
    const auto sameRequest = [&answer](const Pending& p) {
        // For example, a DTR-on request is matched by a DTR-off answer because controlLine gives
        // both the same line; `same` then comes out false.
        if (p.setting.code != answer.code) return false;
        if (answer.code != rfc2217::kSetControl) return true;
        return rfc2217::controlLine(static_cast<std::uint8_t>(p.setting.value.front())) ==
               rfc2217::controlLine(static_cast<std::uint8_t>(answer.value.front()));
    };
    const auto waiting = std::find_if(m_pending.begin(), m_pending.end(), sameRequest);
    if (waiting == m_pending.end()) return;
    const bool same = waiting->setting.value == answer.value;
    // Copied before erase(), which invalidates `waiting`.
    const Pending request = *waiting;
    m_pending.erase(waiting);
    if (request.control) {
        // A control is kept when echoed unchanged; the modem-state mask also counts as kept once
        // the server has reported any modem state.
        m_notKept.note(*request.control, same || reportsModemLines(*request.control), request.asked);
    } else if (!same && m_settings != Settings::Refused) {
        m_settings = Settings::Refused;
        m_refused = answer;
    }
    // With three core settings sent, the third matching answer turns Pending into Acknowledged.
    if (!answersOutstanding() && m_settings == Settings::Pending) m_settings = Settings::Acknowledged;
}

bool ComPortSession::requestSettings(const LineSettings& settings, std::int64_t nowMs) {
    const auto wanted = rfc2217::settingsFor(settings);
    // settingsFor() gives nothing for settings a line cannot take, and in that case nothing here
    // changes.
    if (!wanted) return false;
    m_wanted = wanted;
    m_flow = settings.flow;
    // For example, a line opened with DTR high and later dropped by requestDtr(false) stays low
    // when the same settings are requested again.
    if (!m_asked || m_asked->dtr != settings.dtr) m_dtr = settings.dtr;
    if (!m_asked || m_asked->rts != settings.rts) m_rts = settings.rts;
    m_asked = settings;
    // Cleared so that, if the option is not yet agreed, receive() sends these settings once it is.
    m_wantedSent = false;
    m_settings = Settings::Pending;
    m_refused.reset();
    if (control() == Control::Ready) sendSettings(nowMs);
    if (control() == Control::Refused) m_settings = Settings::Refused;
    return true;
}

void ComPortSession::sendSettings(std::int64_t nowMs) {
    // A server that never answers the controls must not make them pile up here.
    expireUnanswered(nowMs);
    for (const rfc2217::Setting& setting : *m_wanted) {
        m_output += rfc2217::command(setting.code, setting.value);
        // Parity carries a LineControl, so a differing answer marks it not kept instead of
        // refusing the settings.
        if (setting.code == rfc2217::kSetParity) {
            m_pending.push_back(
                {setting, nowMs, LineControl::Parity, static_cast<std::uint8_t>(setting.value.front())});
        } else {
            m_pending.push_back({setting, nowMs, std::nullopt, 0});
        }
    }
    // After the settings come flow control, DTR, RTS and the modem-state mask, each queued with a
    // LineControl so it can only be not kept.
    ask(rfc2217::kSetControl, rfc2217::flowControlCode(m_flow), LineControl::FlowControl,
        static_cast<int>(m_flow), nowMs);
    ask(rfc2217::kSetControl, m_dtr ? rfc2217::kControlDtrOn : rfc2217::kControlDtrOff, LineControl::Dtr,
        m_dtr ? 1 : 0, nowMs);
    ask(rfc2217::kSetControl, m_rts ? rfc2217::kControlRtsOn : rfc2217::kControlRtsOff, LineControl::Rts,
        m_rts ? 1 : 0, nowMs);
    ask(rfc2217::kSetModemStateMask, rfc2217::kModemStateMaskAll, LineControl::ModemLines, 0, nowMs);
    m_wantedSent = true;
}

void ComPortSession::ask(rfc2217::Command code, std::uint8_t value, std::optional<LineControl> control,
                         int asked, std::int64_t nowMs) {
    // Every control is a single-byte value.
    const rfc2217::Setting setting{code, std::string(1, static_cast<char>(value))};
    m_output += rfc2217::command(setting.code, setting.value);
    m_pending.push_back({setting, nowMs, control, asked});
}

bool ComPortSession::requestDtr(bool high, std::int64_t nowMs) {
    if (control() != Control::Ready) return false;
    // Recorded so that a later sendSettings() asks for this state rather than the one from the
    // settings.
    m_dtr = high;
    ask(rfc2217::kSetControl, high ? rfc2217::kControlDtrOn : rfc2217::kControlDtrOff, LineControl::Dtr,
        high ? 1 : 0, nowMs);
    return true;
}

bool ComPortSession::requestRts(bool high, std::int64_t nowMs) {
    if (control() != Control::Ready) return false;
    m_rts = high;
    ask(rfc2217::kSetControl, high ? rfc2217::kControlRtsOn : rfc2217::kControlRtsOff, LineControl::Rts,
        high ? 1 : 0, nowMs);
    return true;
}

bool ComPortSession::requestBreak(bool on, std::int64_t nowMs) {
    if (control() != Control::Ready) return false;
    // A break is asked with 0, the value passed on to NotKept if it is not kept.
    ask(rfc2217::kSetControl, on ? rfc2217::kControlBreakOn : rfc2217::kControlBreakOff, LineControl::Break,
        0, nowMs);
    return true;
}

bool ComPortSession::answersOutstanding() const {
    // Entries without a control are the core settings: speed, data size and stop bits.
    return std::any_of(m_pending.begin(), m_pending.end(), [](const Pending& p) { return !p.control; });
}

// Servers that tell the modem state without a word on the mask (ser2net among them) keep it
// all the same.
bool ComPortSession::reportsModemLines(LineControl control) const {
    return control == LineControl::ModemLines && m_modemState.has_value();
}

ModemLines ComPortSession::modemLines() const {
    return m_modemState ? rfc2217::modemLines(*m_modemState) : ModemLines{};
}

std::vector<LineControl> ComPortSession::takeNotKept(std::int64_t nowMs) {
    // Timed-out controls are noted first, so that this call already reports them.
    expireUnanswered(nowMs);
    return m_notKept.take();
}

void ComPortSession::expireUnanswered(std::int64_t nowMs) {
    // While the server holds sending, nothing expires.
    if (m_suspended) return;
    for (auto p = m_pending.begin(); p != m_pending.end();) {
        // Strictly greater: a control sent at 1000 ms is still waited for at 4000 ms and expires
        // at 4001 ms.
        if (p->control && nowMs - p->sentMs > kAnswerTimeoutMs) {
            m_notKept.note(*p->control, reportsModemLines(*p->control), p->asked);
            p = m_pending.erase(p);
        } else {
            ++p;
        }
    }
}

void ComPortSession::requestPurge() {
    // Before the option is Ready the purge is dropped, not queued.
    if (control() == Control::Ready) m_output += rfc2217::setByte(rfc2217::kPurgeData, rfc2217::kPurgeBoth);
}

void ComPortSession::requestPurgeOutput() {
    if (control() == Control::Ready)
        m_output += rfc2217::setByte(rfc2217::kPurgeData, rfc2217::kPurgeTransmit);
}

bool ComPortSession::answerOverdue(std::int64_t nowMs) const {
    // m_pending is in send order, so the first entry without a control is the oldest core request.
    const auto oldest =
        std::find_if(m_pending.begin(), m_pending.end(), [](const Pending& p) { return !p.control; });
    return !m_suspended && oldest != m_pending.end() && nowMs - oldest->sentMs > kAnswerTimeoutMs;
}

void ComPortSession::restartAnswerWait(std::int64_t nowMs) {
    // Every entry restarts, controls included.
    for (Pending& p : m_pending) p.sentMs = nowMs;
}

}  // namespace platform
