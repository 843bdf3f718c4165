/*
 * Drives the step state machine that the header describes. Each public event stores its time in
 * m_now and moves m_phase among Idle, Due, Answer, Await, ActionDue, Acting and Done; the events
 * are start, commandSent, the byte and packet calls, timeIs, the action calls and stop. enter
 * picks the next step through the CommandPacing, puts captured values into m_played and sets the
 * phase by step kind. pass and fail lead to end, which records the result, reports stepEnded and
 * calls enter again, so one event can end several steps in a row. fail spends retries through
 * replay before anything is recorded.
 */
#include "step_machine.h"

#include <csignal>

#include "shown_bytes.h"
#include "step_values.h"
#include "ui/cp1251.h"

namespace runner {
namespace {

// Empty lists handed to the watches to make them look for nothing.
const std::vector<std::string> kNoTexts;
const std::vector<Step::Pattern> kNoPatterns;

// The pattern's source is stored as Windows-1251 and converted for the message.
std::string givenUpNote(const Step::Pattern& pattern) {
    return "проверка /" + ui::fromCp1251(pattern.source).toStdString() +
           "/ прервана: перебор вариантов превысил предел";
}

// A signal stop names its signal, NotStarted uses the detail as it stands, and any other stop is a
// lost port with an optional detail.
std::string stopCause(StepMachine::Stop why, std::string_view detail) {
    if (const char* signal = StepMachine::signalName(why))
        return std::string("остановлено сигналом ") + signal;
    if (why == StepMachine::Stop::NotStarted) return std::string(detail);
    return detail.empty() ? std::string("порт потерян") : "порт потерян: " + std::string(detail);
}

}  // namespace

// Any signal other than SIGINT or SIGHUP, SIGTERM included, maps to Terminated.
StepMachine::Stop StepMachine::stopFor(int signal) {
    switch (signal) {
        case SIGINT:
            return Stop::Interrupted;
        case SIGHUP:
            return Stop::HungUp;
        default:
            return Stop::Terminated;
    }
}

const char* StepMachine::signalName(Stop why) {
    switch (why) {
        case Stop::Interrupted:
            return "SIGINT";
        case Stop::Terminated:
            return "SIGTERM";
        case Stop::HungUp:
            return "SIGHUP";
        case Stop::PortLost:
        case Stop::NotStarted:
            break;
    }
    return nullptr;
}

StepMachine::StepMachine(const std::vector<Plan>& plans, Pacing pacing) : m_plans(plans), m_pacing(pacing) {
    // One default StepResult per step of each plan, so result() can index by file and step from
    // the start.
    for (const Plan& plan : plans) m_results.emplace_back(plan.steps.size());
}

void StepMachine::start(Ms t) {
    // Ignored unless Idle, so a second call does not restart the run.
    if (m_phase != Phase::Idle) return;
    m_now = t;
    m_runForbidden.begin(m_pacing.failOn, kNoPatterns);
    enter(t);
}

const std::string* StepMachine::commandDue() const {
    // Null while empty-line pauses remain or the slot is not open at m_now; the caller must have
    // given the current time first.
    if (m_phase != Phase::Due || m_pausesLeft > 0 || !slotReached(m_now)) return nullptr;
    return &step().command;
}

void StepMachine::commandSent(Ms t) {
    if (m_phase != Phase::Due) return;
    m_now = t;
    // The slot is taken at the actual send time, so the next periodic slot counts from here.
    m_playback.slotTaken(t);
    result().startedAt = t;
    result().began = true;
    // Only bytes after this command count toward its answer, and the step's forbidden texts start
    // afresh.
    m_answer.clear();
    m_answer.watch(step().texts, step().patterns);
    m_stepForbidden.begin(step().forbidden, step().forbiddenPatterns);
    m_phase = Phase::Answer;
}

const LineAction* StepMachine::actionDue() const {
    return m_phase == Phase::ActionDue ? &step().action : nullptr;
}

void StepMachine::actionStarted(Ms t) {
    if (m_phase != Phase::ActionDue) return;
    m_now = t;
    result().startedAt = t;
    result().began = true;
    // After a line-changing action, an await looks only at what comes after it.
    if (changesLine(step().action)) m_answer.clear();
    m_phase = Phase::Acting;
}

void StepMachine::actionEnded(Ms t) {
    if (m_phase != Phase::Acting) return;
    m_now = t;
    // A forbidden text that came during the action fails the step now that the action is over.
    if (m_cameWhileActing) {
        std::string came = std::move(*m_cameWhileActing);
        m_cameWhileActing.reset();
        fail(t, "пришло " + came, "конец действия без " + came);
        return;
    }
    pass(t);
}

void StepMachine::actionFailed(Ms t, std::string note) {
    if (m_phase != Phase::Acting) return;
    m_now = t;
    // A pending forbidden text is dropped so that the action's own failure is the reason given.
    m_cameWhileActing.reset();
    fail(t, std::move(note), kFileSentWhole);
}

void StepMachine::bytesArrived(Ms t, std::string_view bytes) {
    if (m_phase == Phase::Idle || m_phase == Phase::Done) return;
    takeBytes(t, bytes);
    advance(t);
}

void StepMachine::takeBytes(Ms t, std::string_view bytes) {
    m_now = t;
    std::string stripped;
    if (m_pacing.stripAnsi) {
        // stripped holds the bytes for the rest of this call, since the view then points into it.
        stripped = m_stripper.take(bytes);
        bytes = stripped;
    }
    m_answer.take(bytes);
    // Forbidden text is checked before completion, so a chunk that both completes the answer and
    // holds a forbidden text fails the step.
    if (forbiddenCame(t, bytes)) return;
    if ((m_phase == Phase::Answer || m_phase == Phase::Await) && looksForSomething()) {
        // A pattern whose matching gave up fails the step at once rather than waiting for the time
        // limit.
        if (const std::optional<std::size_t> k = m_answer.patternGivenUp())
            fail(t, givenUpNote(step().patterns[*k]));
        else if (m_answer.allFoundAndLineEnded())
            complete(t);
    }
}

void StepMachine::packetEnded(Ms t, bool moreWaiting, bool shown) {
    if (m_phase == Phase::Idle || m_phase == Phase::Done) return;
    m_now = t;
    // An Answer completes at a packet's end only with nothing waiting behind it, and only if the
    // packet shows something or the step looks for texts. An Await completes on its texts alone.
    if (m_phase == Phase::Answer || m_phase == Phase::Await) m_answer.packetEnded();
    const bool looking = m_phase == Phase::Answer || m_phase == Phase::Await;
    if (const std::optional<std::size_t> k = m_answer.patternGivenUp(); looking && k)
        fail(t, givenUpNote(step().patterns[*k]));
    else if ((m_phase == Phase::Answer && !moreWaiting && (shown || looksForSomething()) &&
              m_answer.allFound()) ||
             (m_phase == Phase::Await && m_answer.allFound()))
        complete(t);
    // Time limits are checked after completion, so an answer completed at this instant is judged
    // by complete().
    advance(t);
}

bool StepMachine::forbiddenCame(Ms t, std::string_view bytes) {
    std::optional<std::string> came;
    // The step's own watch runs only while an answer or await is under way; if both watches find
    // something, the step's text is reported.
    if (m_phase == Phase::Answer || m_phase == Phase::Await) came = m_stepForbidden.take(bytes);
    // Both watches see every byte, so that neither holds a stale start of a text.
    if (std::optional<std::string> run = m_runForbidden.take(bytes); run && !came) came = run;
    if (!came) return false;
    if (m_phase == Phase::Acting) {
        // During an action only the first forbidden text is kept, and the bytes go on to the
        // answer.
        if (!m_cameWhileActing) m_cameWhileActing = *came;
        return false;
    }
    fail(t, "пришло " + *came, "ответ без " + *came);
    return true;
}

void StepMachine::packetArrived(Ms t, std::string_view bytes, bool moreWaiting, bool shown) {
    if (m_phase == Phase::Idle || m_phase == Phase::Done) return;
    takeBytes(t, bytes);
    packetEnded(t, moreWaiting, shown);
}

void StepMachine::complete(Ms t) {
    // For example, started at 1000, complete at 1400 with a limit of 300: it took 400, so the step
    // fails.
    const Ms took = t - result().startedAt;
    if (took <= limit())
        pass(t);
    else
        fail(t, "ответ пришёл целиком только через " + std::to_string(took) + " мс");
}

void StepMachine::timeIs(Ms t) {
    if (m_phase == Phase::Idle || m_phase == Phase::Done) return;
    m_now = t;
    advance(t);
}

void StepMachine::advance(Ms t) {
    m_playback.timeIs(t);
    // The limit must be exceeded, not just reached; wakeAt adds 1 for this.
    if ((m_phase == Phase::Answer || m_phase == Phase::Await) && t - result().startedAt > limit())
        fail(t, {});
    if (m_phase == Phase::Acting && step().withinMs && sendsFile(step().action) &&
        t - result().startedAt > *step().withinMs)
        fail(t, "не отправлен за " + std::to_string(*step().withinMs) + " мс", kFileSentWhole);
    // An empty line of the file takes the period in which its command would have gone out.
    if (m_phase == Phase::Due && m_pausesLeft > 0 && slotReached(t)) {
        m_playback.slotTaken(t);
        --m_pausesLeft;
    }
}

void StepMachine::stop(Ms t, Stop why, std::string_view detail) {
    if (m_phase == Phase::Done) return;
    m_stoppedBy = why;
    const std::string cause = stopCause(why, detail);
    // When Idle no step is under way, so only the loop below marks steps. The current step is an
    // Error on a lost port and Skipped on a signal.
    if (m_phase != Phase::Idle) {
        StepResult& r = result();
        r.status = why == Stop::PortLost ? StepResult::Status::Error : StepResult::Status::Skipped;
        // A command not yet sent is as much not run as the steps after it.
        if (why == Stop::PortLost)
            r.note = cause;
        else
            r.note = m_phase == Phase::Due || m_phase == Phase::ActionDue ? "не выполнен: " + cause
                                                                          : "прерван: " + cause;
        r.endedAt = t;
        if (stepEnded) stepEnded(m_file, m_step);
        ++m_step;
    }
    // Marks every remaining step; m_step goes back to 0 for each later file. For NotStarted from
    // Idle, every step becomes an Error with the detail.
    for (; m_file < m_plans.size(); ++m_file, m_step = 0) {
        for (; m_step < m_plans[m_file].steps.size(); ++m_step) {
            StepResult& r = result();
            r.status = why == Stop::NotStarted ? StepResult::Status::Error : StepResult::Status::Skipped;
            r.note = "не выполнен: " + cause;
            r.startedAt = r.endedAt = t;
            if (stepEnded) stepEnded(m_file, m_step);
        }
    }
    m_phase = Phase::Done;
}

std::optional<Ms> StepMachine::wakeAt() const {
    switch (m_phase) {
        case Phase::Answer:
        case Phase::Await:
            // One past the limit, matching advance's strict comparison.
            return m_results[m_file][m_step].startedAt + limit() + 1;
        case Phase::Due:
            if (commandDue()) return m_now;
            if (m_pausesLeft > 0 || !slotReached(m_now))
                return m_playback.nextSlotAt(m_pacing.periodMs).value_or(m_now);
            return m_now;
        case Phase::ActionDue:
            return m_now;
        case Phase::Acting:
            if (step().withinMs && sendsFile(step().action))
                return m_results[m_file][m_step].startedAt + *step().withinMs + 1;
            break;
        case Phase::Idle:
        case Phase::Done:
            break;
    }
    return std::nullopt;
}

// In periodic mode a command's limit is capped by the period: within 2000 and a period of 500 give
// 500.
Ms StepMachine::limit() const {
    const Step& s = step();
    const Ms own = s.withinMs.value_or(m_pacing.answerTimeoutMs);
    if (m_pacing.periodMs && s.kind == Step::Kind::Command) return std::min(own, *m_pacing.periodMs);
    return own;
}

void StepMachine::enter(Ms t) {
    // Each step follows the end of the one before, as a command follows an answer; all of
    // a file played, the next starts from its first step.
    for (;;) {
        if (m_file == m_plans.size()) {
            m_phase = Phase::Done;
            return;
        }
        // Asks the pacing for the next step of this file; when it gives no step to send, the next
        // file begins and its captured values start empty.
        const commands::CommandPacing::Turn turn =
            m_playback.take(commands::CommandPacing::Cause::Answer, m_plans[m_file].steps.size(), false);
        if (turn.kind == commands::CommandPacing::Turn::Kind::Send) {
            m_step = turn.index;
            break;
        }
        ++m_file;
        m_values.clear();
    }
    result().startedAt = t;
    // A forbidden watch from the previous step must not carry over.
    m_stepForbidden.end();
    m_current = &m_plans[m_file].steps[m_step];
    if (!m_current->uses.empty()) {
        // Placing the values fills m_played, which then stands for the step; on failure retries
        // are cleared, since a replay would fail the same way.
        const std::optional<std::string> unplayable = playedStep(*m_current, m_values, m_played);
        m_current = &m_played;
        // Played again, it would have the same values.
        if (unplayable) {
            m_retriesLeft = 0;
            m_played.retries = 0;
            fail(t, *unplayable, "шаблон, который со значениями остаётся регулярным выражением");
            return;
        }
    }
    m_retriesLeft = step().retries;
    if (step().kind == Step::Kind::Line) {
        m_phase = Phase::ActionDue;
        return;
    }
    if (step().kind == Step::Kind::Command) {
        m_phase = Phase::Due;
        // Pauses count only in periodic mode; advance at once so that slots already open use them
        // up.
        m_pausesLeft = m_pacing.periodMs ? step().pausesBefore : 0;
        advance(t);
        return;
    }
    m_phase = Phase::Await;
    result().began = true;
    // The answer is not cleared here, so text that came since the last command counts toward the
    // await. If it is already found, the step passes at once.
    m_answer.watch(step().texts, kNoPatterns);
    m_stepForbidden.begin(step().forbidden, step().forbiddenPatterns);
    if (m_answer.allFound()) pass(t);
}

void StepMachine::replay(Ms t) {
    --m_retriesLeft;
    StepResult& r = result();
    r.startedAt = t;
    m_stepForbidden.end();
    if (step().kind == Step::Kind::Command) {
        // A replayed command waits for its slot again with no pauses and counts as not begun until
        // sent.
        r.began = false;
        m_phase = Phase::Due;
        m_pausesLeft = 0;
        advance(t);
        return;
    }
    // An await played again waits for its text to come anew.
    m_phase = Phase::Await;
    // Unlike enter, a replayed await clears what came before and waits for new text.
    m_answer.clear();
    m_answer.watch(step().texts, kNoPatterns);
    m_stepForbidden.begin(step().forbidden, step().forbiddenPatterns);
}

void StepMachine::skipRest(Ms t, const std::string& note) {
    // Starts after the step that just ended.
    for (++m_step; m_file < m_plans.size(); ++m_file, m_step = 0) {
        for (; m_step < m_plans[m_file].steps.size(); ++m_step) {
            StepResult& r = result();
            r.status = StepResult::Status::Skipped;
            r.note = note;
            r.startedAt = r.endedAt = t;
            if (stepEnded) stepEnded(m_file, m_step);
        }
    }
    m_phase = Phase::Done;
}

void StepMachine::pass(Ms t) {
    // Only command steps capture; a later group of the same name overwrites an earlier one.
    if (step().kind == Step::Kind::Command)
        for (std::size_t k = 0; k < step().patterns.size(); ++k)
            for (const auto& [name, value] : m_answer.captured(k)) m_values[name] = value;
    end(t, StepResult::Status::Passed);
}

void StepMachine::fail(Ms t, std::string note, std::string expected) {
    // With retries left, nothing is recorded and the step is played again.
    if (m_retriesLeft > 0) {
        replay(t);
        return;
    }
    StepResult& r = result();
    r.expected = expected.empty() ? expectation() : std::move(expected);
    r.received = std::string(m_answer.kept());
    r.note = std::move(note);
    // For example, with retries 2 the third failure notes that none of 3 attempts passed.
    if (step().retries > 0)
        r.note += (r.note.empty() ? "" : ", ") + std::string("не прошла ни одна из ") +
                  std::to_string(step().retries + 1) + " попыток";
    end(t, StepResult::Status::Failed);
}

void StepMachine::end(Ms t, StepResult::Status status) {
    StepResult& r = result();
    r.status = status;
    r.endedAt = t;
    // What comes until the next command may still serve an await, but nothing of this step.
    m_answer.watch(kNoTexts, kNoPatterns);
    if (stepEnded) stepEnded(m_file, m_step);
    // With stopOnFailure, the steps after this one are skipped and enter is not called.
    if (status == StepResult::Status::Failed && m_pacing.stopOnFailure) {
        skipRest(t,
                 "не выполнен: остановлено после непройденного шага " + stepPlace(m_plans[m_file], step()));
        return;
    }
    enter(t);
}

std::string StepMachine::expectation() const {
    const Step& s = step();
    const std::string within = " в пределах " + std::to_string(limit()) + " мс";
    // An await names only its first text.
    if (s.kind == Step::Kind::Await)
        return "текст " + quotedBytes(s.texts.front(), s.texts.front().size()) + within;
    // A command lists the texts and patterns not yet found. If all were found, it failed on time,
    // and only the limit is named.
    std::string missing;
    for (std::size_t k = 0; k < s.texts.size(); ++k)
        if (!m_answer.textFound(k))
            missing +=
                (missing.empty() ? "" : " и ") + ("содержащий " + quotedBytes(s.texts[k], s.texts[k].size()));
    for (std::size_t k = 0; k < s.patterns.size(); ++k)
        if (!m_answer.patternFound(k))
            missing += (missing.empty() ? "" : " и ") +
                       ("совпадающий с /" + ui::fromCp1251(s.patterns[k].source).toStdString() + "/");
    return (missing.empty() ? std::string("ответ") : "ответ, " + missing + ",") + within;
}

}  // namespace runner
