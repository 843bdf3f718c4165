/*
 * Plays a set of plans over one serial link: it owns the link engine, log and capture recorders,
 * step machine, line-action player and file transfer, and is the engine's observer. The expected
 * order is openLog, openPort, then begin with repeated turn and wait until finished, then finish
 * and close; run() does the middle part for a single session. Each turn advances deadlines, starts
 * due actions and commands, polls the port and feeds the arriving bytes to the machine. Engine
 * callbacks report sent commands, received packets and losses. The flags m_commandWaiting,
 * m_sendingFile and m_lost keep commands, line actions and file sends from overlapping. m_fed and
 * m_packetStep track how much of the current packet the machine has seen and which step it belongs
 * to.
 */
#include "session.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "commands/checksum.h"
#include "platform/poll_set.h"
#include "serial/send_frame.h"
#include "signal_watch.h"

namespace runner {
namespace {

// Longest sleep between continueOpen calls while a port on the network is still opening.
constexpr int kOpeningPollMs = 10;

}  // namespace

// With no wait given, the session sleeps with platform::waitOn. The line-action callbacks reach
// the port through m_engine, so they act on whichever port the engine holds.
Session::Session(const RunOptions& options, const std::vector<Plan>& plans, const Parts& parts)
    : m_options(options),
      m_port(parts.port),
      m_ports(parts.ports),
      m_clock(parts.clock),
      m_wait(parts.wait ? parts.wait : Wait(platform::waitOn)),
      m_engine(parts.port, parts.ports, parts.clock, *this),
      m_machine(plans, StepMachine::Pacing{options.periodMs, options.answerTimeoutMs, options.failOn,
                                           options.stopOnFailure, options.stripAnsi}),
      m_actions({.setDtr = [this](bool high) { return m_engine.port().setDtr(high); },
                 .setRts = [this](bool high) { return m_engine.port().setRts(high); },
                 .setBreak = [this](bool on) { return m_engine.port().setBreak(on); },
                 .dtr = [this] { return m_engine.port().lineSettings().dtr; },
                 .rts = [this] { return m_engine.port().lineSettings().rts; }}),
      m_transfer(m_engine, parts.clock) {
    m_engine.setTimeRX(options.timeRxMs);
    m_engine.setMode(options.mode);
    m_engine.setLineEnd(options.lineEnd);
    // One output slot per step of each plan, indexed by the machine's (file, step) position.
    m_output.resize(plans.size());
    for (std::size_t f = 0; f < plans.size(); ++f) m_output[f].resize(plans[f].steps.size());
}

Session::~Session() {
    close();
}

std::optional<std::string> Session::openLog() {
    // The log is created first; if it fails, no capture is attempted.
    if (!m_options.logFile.empty())
        if (std::optional<std::string> error = m_log.createAt(m_options.logFile))
            return m_options.logFile + ": " + *error;
    if (!m_options.captureFile.empty()) {
        if (std::optional<std::string> error =
                m_capture.createAt(m_options.captureFile, serial::captureWallClockUs(), m_clock.steadyMs()))
            return m_options.captureFile + ": " + *error;
        // The engine is handed the capture only once it exists; close() takes it back before
        // closing it.
        m_engine.setCapture(&m_capture);
    }
    return std::nullopt;
}

std::optional<std::string> Session::openPort(SignalWatch& stopSignals) {
    std::string name = m_options.port;
    // The port a working folder's settings remember may be an adapter plugged in again under
    // another name, which its identity leads to, as at the window's start-up.
    if (!m_options.portIdentity.empty() && !m_ports.present(name)) {
        const std::string moved = m_engine.port().movedPortName(name, m_options.portIdentity);
        if (!moved.empty()) name = moved;
    }
    const serial::LineChoice choice{.portName = name,
                                    .baudText = std::to_string(m_options.baudRate),
                                    .byteSize = static_cast<std::uint32_t>(m_options.dataBits),
                                    .stopIndex = static_cast<int>(m_options.stopBits),
                                    .parity = m_options.parity,
                                    .flow = m_options.flow,
                                    .dtr = m_options.dtr,
                                    .rts = m_options.rts};
    serial::LinkPort& link = m_engine.port();
    // waitForOpen returns true when the open ended without an open port, so success needs both the
    // open call and an open port at the end of the wait.
    if (link.open(choice) && !waitForOpen(stopSignals)) {
        m_notKeptAtOpen = link.takeNotKept();
        return std::nullopt;
    }
    // A signal during the open yields an empty reason. Otherwise the reasons are tried in a fixed
    // order, falling back to the port's name.
    if (m_signalWhileOpening) return std::string();
    if (!link.rateProblem().empty()) return link.rateProblem();
    if (!link.remoteProblem().empty()) return link.remoteProblem();
    if (!link.openFailure().empty()) return link.openFailure();
    return name + ".";
}

bool Session::waitForOpen(SignalWatch& stopSignals) {
    // A port on the network connects, negotiates and has its settings acknowledged first;
    // the port keeps its own deadline, which no descriptor tells, so it is asked often.
    serial::LinkPort& link = m_engine.port();
    // Each pass sleeps at most 10 ms and then lets the port go on with its open, whether or not
    // anything woke.
    while (link.opening()) {
        pollfd waited[] = {{stopSignals.fd(), POLLIN, 0}, {link.readyHandle(), POLLIN, 0}};
        if (m_wait(waited, 2, kOpeningPollMs) > 0 && waited[0].revents != 0) {
            if (const std::optional<int> signal = stopSignals.take()) {
                m_signalWhileOpening = signal;
                link.close();
                return true;
            }
        }
        link.continueOpen();
    }
    return !link.isOpen();
}

void Session::run(SignalWatch& stopSignals) {
    begin();
    for (;;) {
        // A turn runs before the finished check, so work already due happens before the first
        // sleep.
        turn();
        if (finished()) break;
        pollfd waited[] = {{stopSignals.fd(), POLLIN, 0}, pollEntry(), transferEntry()};
        const int woken = m_wait(waited, 3, waitMs());
        // Only the port's entry counts as the port waking; if poll failed or timed out, it did
        // not.
        woke(woken > 0 ? waited[1].revents : 0);
        // take() may find no signal; the loop then simply goes on.
        if (woken > 0 && waited[0].revents != 0) {
            if (const std::optional<int> signal = stopSignals.take()) {
                stopFor(*signal);
                break;
            }
        }
    }
    finish();
}

void Session::begin() {
    m_machine.start(m_clock.steadyMs());
    m_engine.startWatching(m_clock.steadyMs());
    m_readyReported = false;
}

void Session::turn() {
    const Ms now = m_clock.steadyMs();
    const std::int32_t receivedBefore = m_engine.counters().rxBytesTotal();
    // Updating the time first lets deadlines fail a step. If the machine has moved past the file's
    // step or finished, the file send is cancelled.
    m_machine.timeIs(now);
    // Its time ran out: the machine has failed its step.
    if (m_sendingFile && (m_machine.finished() || m_machine.position() != m_fileStep)) stopFile();
    // Line actions are tried before commands. Both are blocked while the other is under way, and
    // the port is polled only after anything due has been handed over.
    actDue(now);
    sendDue();
    m_engine.continueSending();
    m_engine.poll();
    if (m_sendingFile)
        fileTurn(now);
    else
        // A cancelled receiver is still answered for a while (see serial::FileTransfer).
        m_transfer.poll();
    feedCollected();
    checkCapture();
    // The watchdog is told whether this wake came from the port or brought bytes; once the port is
    // lost it is no longer watched.
    if (!m_lost) m_engine.watch(m_readyReported, m_engine.counters().rxBytesTotal() != receivedBefore, now);
    m_readyReported = false;
    // A loss seen during this turn, including a refused action or a short write, stops the machine
    // at once. Any line action is cut short, any file send is stopped, and bytes still collecting
    // are handed over for the log first.
    if (m_lost && !m_machine.finished()) {
        m_actions.cutShort();
        stopFile();
        takeTheRest();
        m_machine.stop(m_clock.steadyMs(), StepMachine::Stop::PortLost, *m_lost);
    }
}

pollfd Session::pollEntry() const {
    // A descriptor of -1 makes poll() ignore the entry, so a port whose readiness failed is woken
    // for only by time.
    return {m_engine.readyFailed() ? -1 : m_engine.port().readyHandle(), POLLIN, 0};
}

pollfd Session::transferEntry() const {
    return {m_sendingFile ? m_transfer.readyHandle() : -1, POLLIN, 0};
}

void Session::stopFor(int signal) {
    // Does the same as a port loss but with the signal's stop reason, and does nothing once the
    // run has finished.
    if (m_machine.finished()) return;
    m_actions.cutShort();
    stopFile();
    takeTheRest();
    m_machine.stop(m_clock.steadyMs(), StepMachine::stopFor(signal));
}

bool Session::busyAtOpen() const {
    return !m_engine.port().isOpen() && m_port.lastOpenError().systemError == EBUSY;
}

void Session::close() {
    // The file send is cancelled before the port closes, and the capture is detached from the
    // engine before it is closed.
    stopFile();
    m_engine.port().close();
    m_engine.setCapture(nullptr);
    m_capture.close();
    m_log.close();
}

void Session::sendDue() {
    // At most one command is handed over at a time; m_commandWaiting stays set until commandSent
    // clears it.
    if (m_commandWaiting || m_engine.sendQueueFull() || !m_engine.port().isOpen()) return;
    const std::string* command = m_machine.commandDue();
    if (command == nullptr) return;
    // The checksums cover the command being sent, as for every command the window sends.
    const std::string tail = commands::ConvAddStr(m_options.tail, *command, m_options.mode);
    m_commandWaiting = true;
    m_engine.send(serial::buildSendFrame(*command, tail, m_options.mode));
}

void Session::actDue(Ms now) {
    // Nothing acts on the line while a command or a file is still going out on it.
    if (m_lost || m_sendingFile || m_commandWaiting || m_engine.sending() || !m_engine.port().isOpen())
        return;
    // Loops so that actions finishing at once are followed in the same turn by the next due
    // action. It returns as soon as one is still going or nothing is due.
    for (;;) {
        LineActionPlayer::Outcome outcome = LineActionPlayer::Outcome::Going;
        const LineAction* due = m_machine.actionDue();
        if (m_actions.busy()) {
            outcome = m_actions.timeIs(now);
        } else if (due != nullptr) {
            // What the device said before the line changed joins the packet being collected,
            // as before a command, and is no part of what comes after.
            if (changesLine(*due)) m_engine.markArrivedBefore();
            m_machine.actionStarted(now);
            if (sendsFile(*due)) {
                // If the file send fails to start, its step has already failed and the loop moves
                // to the next due action.
                if (startFile(*due, now)) return;
                continue;
            }
            outcome = m_actions.start(*due, m_options.breakMs, now);
        } else {
            return;
        }
        // Settings the port did not keep are reported only when a notKept handler is set.
        if (outcome == LineActionPlayer::Outcome::Going) return;
        if (std::vector<platform::LineControl> missed = m_engine.port().takeNotKept();
            !missed.empty() && notKept)
            notKept(missed);
        if (outcome == LineActionPlayer::Outcome::Refused) {
            // A refused action gives up the port; turn() then stops the machine.
            m_lost = "порт не выполнил \"" + lineActionText(m_actions.action()) + "\"";
            return;
        }
        m_machine.actionEnded(now);
    }
}

bool Session::startFile(const LineAction& action, Ms now) {
    serial::FileProtocol protocol = serial::FileProtocol::Raw;
    if (action.kind == LineAction::Kind::Xmodem) protocol = serial::FileProtocol::Xmodem;
    if (action.kind == LineAction::Kind::Xmodem1k) protocol = serial::FileProtocol::Xmodem1k;
    if (action.kind == LineAction::Kind::Ymodem) protocol = serial::FileProtocol::Ymodem;
    // Records the step that owns the file send, so turn() can tell when the machine has moved past
    // it.
    m_fileStep = m_machine.position();
    if (m_transfer.start(action.path, protocol)) {
        m_sendingFile = true;
        return true;
    }
    m_machine.actionFailed(now, m_transfer.message());
    return false;
}

void Session::fileTurn(Ms now) {
    m_transfer.poll();
    // Waits until the transfer stops sending; Done ends the step, and any other end fails it with
    // the transfer's message.
    if (m_transfer.sending()) return;
    m_sendingFile = false;
    if (m_transfer.state() == serial::FileTransfer::State::Done)
        m_machine.actionEnded(now);
    else
        m_machine.actionFailed(now, m_transfer.message());
    // The step after it begins at once, as after any action.
    actDue(now);
    sendDue();
}

void Session::stopFile() {
    if (!m_sendingFile) return;
    m_sendingFile = false;
    m_transfer.cancel();
}

void Session::commandSent(const serial::SentCommand& command) {
    // Clearing the flag lets the next due command be handed over.
    m_commandWaiting = false;
    writeLog(serial::Direction::Sent, command.echo, m_clock.now());
    m_machine.commandSent(m_clock.steadyMs());
}

void Session::commandNotSent(const serial::CommandNotSent& failure) {
    // A partial write gives up the port, e.g. "3 of 10 bytes not sent"; the machine is stopped at
    // the end of the turn.
    m_lost = "порт не принял команду целиком: не отправлено " + std::to_string(failure.notSent) + " из " +
             std::to_string(failure.total) + " байт";
}

void Session::packetReceived(const serial::ReceivedPacket& packet) {
    if (packet.body)
        writeLog(serial::Direction::Received, *packet.body,
                 m_options.stamp == serial::RxStamp::FirstByte ? packet.firstByteAt : m_clock.now());
    m_packetStep.reset();
    // Skips what feedCollected already gave the machine and what came before the command. For
    // example, with 10 bytes, beforeCommand 3 and m_fed 7, only bytes 7 to 9 are fed.
    const std::size_t fed = std::max(m_fed, packet.beforeCommand);
    m_fed = 0;
    // A packet with nothing after its command reaches neither bytesArrived nor packetEnded.
    if (packet.bytes.size() > packet.beforeCommand) {
        const Ms now = m_clock.steadyMs();
        if (packet.bytes.size() > fed)
            m_machine.bytesArrived(now, std::string_view(packet.bytes).substr(fed));
        m_machine.packetEnded(now, packet.moreWaiting, packet.body.has_value());
    }
    // The next command follows the answer at once, as the window's after-answer step sends it.
    sendDue();
}

void Session::takeTheRest() {
    m_engine.handOverRest();
}

void Session::feedCollected() {
    const std::string_view collected = m_engine.collected();
    // What came before the command went out answers nothing after it.
    const std::size_t from = std::max(m_fed, m_engine.collectedBeforeCommand());
    m_fed = collected.size();
    if (from >= collected.size()) return;
    const std::pair<std::size_t, std::size_t> at = m_machine.position();
    // The packet is shown with the step its bytes came to, even if that step has ended by
    // the time the packet is cut.
    if (!m_packetStep && !m_machine.finished()) m_packetStep = at;
    m_machine.bytesArrived(m_clock.steadyMs(), collected.substr(from));
    // If the step is still under way, nothing more happens until more bytes come.
    if (m_machine.position() == at && !m_machine.finished()) return;
    // The step ended on what has come so far. Its answer goes to the log before the command
    // or the change of the line that follows it, as the window's after-answer step shows
    // them; what the device is still sending comes after it.
    if (m_machine.commandDue() || m_machine.actionDue()) m_engine.handOverRest();
    sendDue();
}

void Session::writeLog(serial::Direction direction, std::string_view body, const ui::LocalTime& at) {
    // Lines are formatted even without a log file when a JUnit report is asked for, so each step's
    // output can be kept.
    const bool reported = !m_options.junitFile.empty();
    if (!m_log.isOpen() && !reported) return;
    const std::string line = serial::formatLogLine(direction, body, m_options.timeStamps, at);
    if (reported) keepForReport(direction, line);
    if (!m_log.isOpen()) return;
    // After one failed write the log is closed, so later calls stop at the isOpen checks and the
    // failure is reported once.
    if (const int error = m_log.writeLines(line + "\r\n")) {
        m_log.close();
        if (logFailed) logFailed(m_options.logFile + ": " + std::strerror(error));
    }
}

void Session::checkCapture() {
    // Reports the capture's write error once; m_captureFailed keeps it from repeating.
    if (m_captureFailed || m_capture.writeError() == 0) return;
    m_captureFailed = true;
    if (logFailed)
        logFailed(m_options.captureFile + ": захват остановлен: " + std::strerror(m_capture.writeError()));
}

void Session::keepForReport(serial::Direction direction, std::string_view line) {
    // A received packet goes to the step its first bytes reached; anything else goes to the step
    // under way.
    const bool answer = direction == serial::Direction::Received && m_packetStep;
    // What comes after the last step belongs to none.
    if (!answer && m_machine.finished()) return;
    const auto [file, step] = answer ? *m_packetStep : m_machine.position();
    if (file >= m_output.size() || step >= m_output[file].size()) return;
    StepOutput& shown = m_output[file][step];
    std::string piece = shown.text.empty() ? std::string(line) : "\n" + std::string(line);
    const std::size_t room = StepOutput::kMaxShownBytes - shown.text.size();
    // If 6 bytes of room are left and a 10-byte piece comes, 6 bytes are appended and 4 are
    // counted as left out. After that, every later piece is only counted.
    if (shown.leftOut > 0 || piece.size() > room) {
        const std::size_t taken = shown.leftOut > 0 ? 0 : room;
        shown.text.append(piece, 0, taken);
        shown.leftOut += piece.size() - taken;
        return;
    }
    shown.text += piece;
}

void Session::portLost(const serial::PortLoss& loss) {
    // A closed connection keeps this default reason.
    const char* why = "соединение с сервером разорвано";
    switch (loss.cause) {
        case serial::LossCause::DeviceGone:
            why = "устройство отключено или больше не отвечает";
            break;
        case serial::LossCause::NoAnswer:
            why = "сервер не отвечает больше 3 с";
            break;
        case serial::LossCause::SettingsRefused:
            why = "сервер не принял настройки линии";
            break;
        case serial::LossCause::ConnectionClosed:
            break;
    }
    m_lost = loss.name + " пропал: " + why;
}

int Session::waitMs(Ms now) const {
    // These states need a 1 ms wake: a packet waiting for its time-out, bytes going out, or a port
    // with no usable descriptor.
    if (m_engine.packetWaiting() || m_engine.sending() || m_engine.readyFailed()) return 1;
    Ms until = m_engine.nextProbeMs();
    if (const std::optional<Ms> end = m_actions.wakeAt()) until = std::min(until, *end);
    if (const std::optional<Ms> wake = m_machine.wakeAt()) until = std::min(until, *wake);
    if (const Ms next = m_transfer.nextPollMs(); next >= 0) until = std::min(until, next);
    // The earliest deadline wins, clamped to 0 through kLongestWaitMs. For example, at now 1000
    // with the probe at 2000 and the machine waking at 1250, the wait is 250 ms. A negative
    // nextPollMs means the transfer has nothing due.
    return static_cast<int>(std::clamp<Ms>(until - now, 0, Session::kLongestWaitMs));
}

}  // namespace runner
