#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ansi_strip.h"
#include "answer_watch.h"
#include "commands/command_pacing.h"
#include "forbidden.h"
#include "run_plan.h"
#include "step_result.h"
#include "value_text.h"

namespace runner {

// Plays the steps of the files one after another on a clock the caller reads, and decides
// when each command goes out and whether each step passed. It neither sends nor waits:
// the caller sends what commandDue() names and tells it what happened.
//
// A step's answer is what the device sends after its command went out. A step with texts
// or patterns passes once all of them are found and the line that holds the last of them
// has ended, on the bytes come so far and without waiting for their packet to end; or at the
// end of a packet with nothing more waiting behind it, for an answer whose last line does
// not end (a prompt). What comes with those bytes is still the step's. A step without
// texts or patterns is answered by the first packet with nothing more waiting behind it, as
// the window's after-answer step takes it. It must be complete within the step's
// "within" time, else within the answer time-out; in periodic mode also before the next
// command is due, since what comes after that command has gone out is its answer.
//
// An await waits for its text in everything the device has sent since the last command
// went out (so a banner that came with the previous answer counts), within its "within"
// time or else the answer time-out.
//
// Commands go out one after the answer to the one before (after-answer), or in periodic
// mode once more than the period has passed since the last one went out and the steps
// before it have ended; an empty line there holds the next command back by one period.
// An action on the line begins as soon as the step before it has ended; the caller plays
// it (actionDue(), actionStarted(), actionEnded()) and the next step waits for it. One that
// sends a file may have a "within" time: past it the step fails, and the caller, which
// finds another step under way, stops the sending. One that
// changes the line starts what an await after it looks in afresh, since a board that
// restarts says anew what it said before.
//
// A text that must not come (the step's "never", the run's failOn) fails the step under way
// as soon as it has come; while an action on the line is under way, once it has ended. A
// failed step with retries left is played again from its start. A failed step does not
// stop the run unless stopOnFailure asks: the next command goes out as after an answer. When
// a slot opens and which step is next follow the window's rule (commands::CommandPacing),
// with the steps of each file as its list.
//
// The values of the named groups of a step's patterns, from the matches that found them, are
// kept once it has passed, for the steps after it in the same file; each step is played with
// them in place (the one it has as it begins).
class StepMachine {
public:
    struct Pacing {
        std::optional<Ms> periodMs;  // none: each command after the answer to the one before
        Ms answerTimeoutMs = 1000;
        std::vector<std::string> failOn;  // texts that fail whichever step is under way
        bool stopOnFailure = false;       // the steps after the first that failed are skipped
        bool stripAnsi = false;           // terminal escape sequences are no part of an answer
    };
    // NotStarted: the run could not begin (the port did not open); every step is in error,
    // since a CI system counts skipped steps as no fault.
    enum class Stop { Interrupted, Terminated, HungUp, PortLost, NotStarted };
    // The stop that SIGINT, SIGTERM or SIGHUP asks for, and the other way round the name of
    // the signal behind a stop (null for a stop that no signal made).
    static Stop stopFor(int signal);
    static const char* signalName(Stop why);

    // The plans must outlive the machine.
    StepMachine(const std::vector<Plan>& plans, Pacing pacing);

    // The port is open: the run begins.
    void start(Ms t);
    // The command to send now, or null. It depends on the time last given.
    const std::string* commandDue() const;
    // The command named by commandDue() went out.
    void commandSent(Ms t);
    // The action on the line to begin now, or null; actionStarted() once it has begun, and
    // actionEnded() once it is over. The step passes then.
    const LineAction* actionDue() const;
    void actionStarted(Ms t);
    void actionEnded(Ms t);
    // The action under way did not do what it is for (a file that did not go whole): the
    // step fails with why.
    void actionFailed(Ms t, std::string note);
    // What a step that sends a file stands for, as its failure tells it.
    static constexpr const char* kFileSentWhole = "файл, отправленный целиком";
    // The file and the step under way, or next.
    std::pair<std::size_t, std::size_t> position() const { return {m_file, m_step}; }
    // Bytes have come, before the receive assembly has cut them into a packet: they may
    // complete the answer or the await under way.
    void bytesArrived(Ms t, std::string_view bytes);
    // The receive assembly ended a packet, whose bytes have come through bytesArrived();
    // moreWaiting tells that bytes were already waiting behind it, which keeps it from
    // completing an answer. A packet that shows as nothing (line feeds only) is no answer
    // of its own, as in the window, but may bring the last of the texts a step looks for.
    void packetEnded(Ms t, bool moreWaiting = false, bool shown = true);
    // Both at once: a packet's bytes and its end.
    void packetArrived(Ms t, std::string_view bytes, bool moreWaiting = false, bool shown = true);
    // The time has come to t: time limits run out, periodic sends come due.
    void timeIs(Ms t);
    // The run ends early: on a signal the step under way and the rest are skipped; when the
    // port is lost the step under way is an error and the rest are skipped; when it never
    // began, every step is an error with the reason.
    void stop(Ms t, Stop why, std::string_view detail = {});

    bool finished() const { return m_phase == Phase::Done; }
    // The latest time by which timeIs() must be called for the run to go on; none while
    // only the device or the caller can move it.
    std::optional<Ms> wakeAt() const;
    std::optional<Stop> stoppedBy() const { return m_stoppedBy; }
    // One per step of each plan, in the plans' order.
    const std::vector<std::vector<StepResult>>& results() const { return m_results; }

    // Told as each step ends, in the order of the files and their steps.
    std::function<void(std::size_t file, std::size_t step)> stepEnded;

private:
    enum class Phase { Idle, Due, Answer, Await, ActionDue, Acting, Done };

    const Step& step() const { return *m_current; }
    bool looksForSomething() const { return !step().texts.empty() || !step().patterns.empty(); }
    StepResult& result() { return m_results[m_file][m_step]; }
    Ms limit() const;
    bool slotReached(Ms t) const { return m_playback.slotOpen(t, m_pacing.periodMs); }
    void enter(Ms t);
    void advance(Ms t);
    // Bytes for the step under way, which may complete it; the time is not yet looked at.
    void takeBytes(Ms t, std::string_view bytes);
    void complete(Ms t);
    void pass(Ms t);
    void fail(Ms t, std::string note, std::string expected = {});
    // Finds what must not come in these bytes, and fails the step under way if it came.
    bool forbiddenCame(Ms t, std::string_view bytes);
    void replay(Ms t);
    void skipRest(Ms t, const std::string& note);
    void end(Ms t, StepResult::Status status);
    std::string expectation() const;

    const std::vector<Plan>& m_plans;
    Pacing m_pacing;
    std::vector<std::vector<StepResult>> m_results;
    std::size_t m_file = 0;
    std::size_t m_step = 0;
    Phase m_phase = Phase::Idle;
    Ms m_now = 0;
    commands::CommandPacing m_playback;
    int m_pausesLeft = 0;
    AnswerWatch m_answer;
    ForbiddenWatch m_stepForbidden;
    ForbiddenWatch m_runForbidden;
    AnsiStripper m_stripper;
    int m_retriesLeft = 0;
    std::optional<std::string> m_cameWhileActing;  // what must not come, and came
    std::optional<Stop> m_stoppedBy;
    Values m_values;                  // captured so far in the file under way
    Step m_played;                    // the step under way with its values, when it names any
    const Step* m_current = nullptr;  // the step under way as it is played
};

}  // namespace runner
