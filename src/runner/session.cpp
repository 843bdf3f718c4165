#include "session.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "commands/checksum.h"
#include "serial/receive_rules.h"
#include "serial/send_frame.h"
#include "signal_watch.h"

namespace runner {
namespace {

constexpr Ms kLongestWaitMs = 60000;
constexpr int kOpeningPollMs = 10;

}  // namespace

Session::Session(const RunOptions& options, const std::vector<Plan>& plans, const Parts& parts)
    : m_options(options),
      m_ports(parts.ports),
      m_clock(parts.clock),
      m_wait(parts.wait ? parts.wait : Wait(::poll)),
      m_link(parts.port, parts.ports),
      m_assembly(m_rx, m_link, m_counters, parts.clock),
      m_sender(m_link, m_counters, parts.clock),
      m_machine(plans, StepMachine::Pacing{options.periodMs, options.answerTimeoutMs}),
      m_actions({.setDtr = [this](bool high) { return m_link.setDtr(high); },
                 .setRts = [this](bool high) { return m_link.setRts(high); },
                 .setBreak = [this](bool on) { return m_link.setBreak(on); },
                 .dtr = [this] { return m_link.lineSettings().dtr; },
                 .rts = [this] { return m_link.lineSettings().rts; }}) {
    m_assembly.setTimeRX(options.timeRxMs);
    m_assembly.mode = [this] { return m_options.mode; };
    m_assembly.cutPacket = [this](bool timeoutExpired) { packetCut(timeoutExpired); };
    m_sender.started = [this](const std::string& echo) { commandStarted(echo); };
    // In place of the purge the design had: what the device has said so far joins the
    // packet being collected, as in the window, but is no part of the answer to this command.
    m_sender.beforeWrite = [this] {
        m_assembly.collectArrived();
        m_bytesBeforeCommand = m_rx.count;
    };
    m_sender.notSent = [this](std::size_t notSent, std::size_t total) {
        m_lost = "порт не принял команду целиком: не отправлено " + std::to_string(notSent) + " из " +
                 std::to_string(total) + " байт";
    };
}

Session::~Session() {
    close();
}

std::optional<std::string> Session::openLog() {
    if (m_options.logFile.empty()) return std::nullopt;
    if (std::optional<std::string> error = m_log.createAt(m_options.logFile))
        return m_options.logFile + ": " + *error;
    return std::nullopt;
}

std::optional<std::string> Session::openPort(SignalWatch& stopSignals) {
    std::string name = m_options.port;
    // The port a working folder's settings remember may be an adapter plugged in again under
    // another name, which its identity leads to, as at the window's start-up.
    if (!m_options.portIdentity.empty() && !m_ports.present(name)) {
        const std::string moved = m_link.movedPortName(name, m_options.portIdentity);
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
    if (m_link.open(choice) && !waitForOpen(stopSignals)) {
        m_notKeptAtOpen = m_link.takeNotKept();
        return std::nullopt;
    }
    if (m_signalWhileOpening) return std::string();
    if (!m_link.rateProblem().empty()) return m_link.rateProblem();
    if (!m_link.remoteProblem().empty()) return m_link.remoteProblem();
    if (!m_link.openFailure().empty()) return m_link.openFailure();
    return name + ".";
}

bool Session::waitForOpen(SignalWatch& stopSignals) {
    // A port on the network connects, negotiates and has its settings acknowledged first;
    // the port keeps its own deadline, which no descriptor tells, so it is asked often.
    while (m_link.opening()) {
        pollfd waited[] = {{stopSignals.fd(), POLLIN, 0}, {m_link.readyHandle(), POLLIN, 0}};
        if (m_wait(waited, 2, kOpeningPollMs) > 0 && waited[0].revents != 0) {
            if (const std::optional<int> signal = stopSignals.take()) {
                m_signalWhileOpening = signal;
                m_link.close();
                return true;
            }
        }
        m_link.continueOpen();
    }
    return !m_link.isOpen();
}

void Session::run(SignalWatch& stopSignals) {
    m_machine.start(m_clock.steadyMs());
    m_nextProbeMs = m_clock.steadyMs() + serial::LinkPort::kProbeIntervalMs;
    bool readyReported = false;
    for (;;) {
        const Ms now = m_clock.steadyMs();
        const std::int32_t receivedBefore = m_counters.rxBytesTotal();
        m_machine.timeIs(now);
        actDue(now);
        sendDue();
        m_sender.continueSending();
        m_assembly.poll();
        watchPort(readyReported, m_counters.rxBytesTotal() != receivedBefore, now);
        if (m_lost) {
            m_actions.cutShort();
            takeTheRest();
            m_machine.stop(m_clock.steadyMs(), StepMachine::Stop::PortLost, *m_lost);
        }
        if (m_machine.finished()) break;

        pollfd waited[] = {{stopSignals.fd(), POLLIN, 0},
                           {m_readyFailed ? -1 : m_link.readyHandle(), POLLIN, 0}};
        const int woken = m_wait(waited, 2, waitMs(now));
        readyReported = woken > 0 && waited[1].revents != 0;
        if (woken > 0 && waited[0].revents != 0) {
            if (const std::optional<int> signal = stopSignals.take()) {
                m_actions.cutShort();
                takeTheRest();
                m_machine.stop(m_clock.steadyMs(), StepMachine::stopFor(*signal));
                break;
            }
        }
    }
    takeTheRest();
}

void Session::close() {
    m_link.close();
    m_log.close();
}

void Session::sendDue() {
    if (m_commandWaiting || m_sender.full() || !m_link.isOpen()) return;
    const std::string* command = m_machine.commandDue();
    if (command == nullptr) return;
    // The checksums cover the command being sent, as for every command the window sends.
    const std::string tail = commands::ConvAddStr(m_options.tail, *command, m_options.mode);
    m_commandWaiting = true;
    m_sender.send(serial::buildSendFrame(*command, tail, m_options.mode));
}

void Session::actDue(Ms now) {
    // Nothing acts on the line while a command is still going out on it.
    if (m_lost || m_commandWaiting || m_sender.sending() || !m_link.isOpen()) return;
    for (;;) {
        LineActionPlayer::Outcome outcome = LineActionPlayer::Outcome::Going;
        const LineAction* due = m_machine.actionDue();
        if (m_actions.busy()) {
            outcome = m_actions.timeIs(now);
        } else if (due != nullptr) {
            // What the device said before the line changed joins the packet being collected,
            // as before a command, and is no part of what comes after.
            if (changesLine(*due)) {
                m_assembly.collectArrived();
                m_bytesBeforeCommand = m_rx.count;
            }
            m_machine.actionStarted(now);
            outcome = m_actions.start(*due, m_options.breakMs, now);
        } else {
            return;
        }
        if (outcome == LineActionPlayer::Outcome::Going) return;
        if (std::vector<platform::LineControl> missed = m_link.takeNotKept(); !missed.empty() && notKept)
            notKept(missed);
        if (outcome == LineActionPlayer::Outcome::Refused) {
            m_lost = "порт не выполнил \"" + lineActionText(m_actions.action()) + "\"";
            return;
        }
        m_machine.actionEnded(now);
    }
}

void Session::commandStarted(const std::string& echo) {
    m_commandWaiting = false;
    writeLog(serial::Direction::Sent, echo);
    m_machine.commandSent(m_clock.steadyMs());
}

void Session::packetCut(bool timeoutExpired) {
    if (!serial::packetDue(m_rx.count, m_options.mode == serial::OutputMode::Hex, timeoutExpired)) return;
    takePacket();
}

void Session::takePacket() {
    const std::string packet(m_rx.bytes());
    m_rx.count = 0;
    const std::size_t before = std::min(m_bytesBeforeCommand, packet.size());
    m_bytesBeforeCommand = 0;
    const std::optional<std::string> body =
        serial::receivedBody(packet, m_options.mode == serial::OutputMode::Hex);
    if (body) writeLog(serial::Direction::Received, *body);
    m_link.status();
    const bool moreWaiting = m_link.rxQueueCount() > 0;
    if (packet.size() > before)
        m_machine.packetArrived(m_clock.steadyMs(), std::string_view(packet).substr(before), moreWaiting,
                                body.has_value());
    // The next command follows the answer at once, as the window's after-answer step sends it.
    sendDue();
}

void Session::takeTheRest() {
    if (m_link.isOpen()) m_assembly.collectArrived();
    if (m_rx.count > 0) takePacket();
}

void Session::writeLog(serial::Direction direction, std::string_view body) {
    if (!m_log.isOpen()) return;
    const std::string line =
        serial::formatLogLine(direction, body, m_options.timeStamps, m_clock.now()) + "\r\n";
    if (const int error = m_log.writeLines(line)) {
        m_log.close();
        if (logFailed) logFailed(m_options.logFile + ": " + std::strerror(error));
    }
}

void Session::watchPort(bool readyReported, bool bytesCame, Ms now) {
    if (m_lost || !m_link.isOpen()) return;
    if (bytesCame) m_readyFailed = false;
    // Readable with nothing to read is how a local device that has gone shows; the probe
    // tells. A port on the network wakes for its protocol too, and knows itself when its
    // connection has gone.
    const bool readyForNothing = m_link.wakesOnlyForData() && readyReported && !bytesCame;
    if (!readyForNothing && !m_link.connectionLost() && now < m_nextProbeMs) return;
    m_nextProbeMs = now + serial::LinkPort::kProbeIntervalMs;
    if (!m_link.probe()) {
        m_lost = m_link.name() + " пропал: " + lossText();
        return;
    }
    // Still there: rather than be woken without end, ask every millisecond until bytes come.
    if (readyForNothing) m_readyFailed = true;
}

std::string Session::lossText() const {
    if (m_link.wakesOnlyForData()) return "устройство отключено или больше не отвечает";
    switch (m_link.lossCause()) {
        case platform::RemoteFailure::NoAnswer:
            return "сервер не отвечает больше 3 с";
        case platform::RemoteFailure::SettingsRefused:
            return "сервер не принял настройки линии";
        default:
            return "соединение с сервером разорвано";
    }
}

int Session::waitMs(Ms now) const {
    if (m_assembly.packetWaiting() || m_sender.sending() || m_readyFailed) return 1;
    Ms until = m_nextProbeMs;
    if (const std::optional<Ms> end = m_actions.wakeAt()) until = std::min(until, *end);
    if (const std::optional<Ms> wake = m_machine.wakeAt()) until = std::min(until, *wake);
    return static_cast<int>(std::clamp<Ms>(until - now, 0, kLongestWaitMs));
}

}  // namespace runner
