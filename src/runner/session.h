#pragma once

#include <poll.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_actions.h"
#include "run_options.h"
#include "run_plan.h"
#include "serial/capture_recorder.h"
#include "serial/file_transfer.h"
#include "serial/link_engine.h"
#include "serial/link_observer.h"
#include "serial/log_format.h"
#include "serial/log_recorder.h"
#include "step_machine.h"

namespace runner {

class SignalWatch;

// One run of sarvik-run: the window's link engine (the port with its locks, the packet rule,
// the sender) and a log file, driven by the step machine. There is no event loop: the run sleeps
// in poll() until the port has bytes, a signal comes or the machine's next deadline is
// reached, and wakes every millisecond only while a packet waits for its time-out or a
// command is going out, as the window's receive poll does. Between those it wakes once a
// second to ask the port whether it is still there, as the window's watchdog asks, whatever
// kind of port it is.
class Session final : private serial::LinkObserver {
public:
    // The longest a run sleeps at once with nothing due: a sleep always ends to look again.
    static constexpr Ms kLongestWaitMs = 60000;

    // Sleeps as poll() does. Production waits for real; a test that moves the clock itself
    // moves it by what the run asked to sleep.
    using Wait = std::function<int(pollfd* fds, nfds_t count, int timeoutMs)>;
    struct Parts {
        platform::SerialPort& port;
        platform::PortList& ports;
        const ui::Clock& clock;
        Wait wait = {};
    };
    // The options and the plans must outlive the session.
    Session(const RunOptions& options, const std::vector<Plan>& plans, const Parts& parts);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Creates the log file and the capture of the line, when they are asked for. Returns why
    // one could not be, or nothing.
    std::optional<std::string> openLog();
    // Opens the port as the window opens it, and waits for a port on the network to finish
    // opening. Returns why it did not open, in the window's words (UTF-8, possibly several
    // lines), or nothing; an empty reason when a signal stopped the wait.
    std::optional<std::string> openPort(SignalWatch& stopSignals);
    // The signal that came while the port was opening, if one did.
    std::optional<int> signalWhileOpening() const { return m_signalWhileOpening; }
    // What the user should know about the port that opened; empty when nothing.
    const std::string& portNotice() const { return m_engine.port().openNotice(); }
    // The settings the port that opened did not keep, and the name it opened under.
    const std::vector<platform::LineControl>& notKeptAtOpen() const { return m_notKeptAtOpen; }
    const std::string& portName() const { return m_engine.port().name(); }

    // The last open found the port held by another program: it may be free later.
    bool busyAtOpen() const;

    // Plays the plans to their end, or until the port is lost or a signal comes.
    void run(SignalWatch& stopSignals);
    // The same in parts, for a loop that serves several sessions with one wait: begin()
    // once the port is open, then turn() and a wait of at most waitMs() on pollEntry()
    // (woke() told what it said) until finished(), and finish() at the end. A signal ends
    // the run at once with stopFor().
    void begin();
    void turn();
    bool finished() const { return m_machine.finished(); }
    pollfd pollEntry() const;
    // What a file's sending by a protocol also wakes for; a descriptor of -1 otherwise.
    pollfd transferEntry() const;
    void woke(short revents) { m_readyReported = revents != 0; }
    int waitMs() const { return waitMs(m_clock.steadyMs()); }
    void stopFor(int signal);
    void finish() { takeTheRest(); }
    // Lets the port go, which removes its lock, and closes the log file.
    void close();

    StepMachine& machine() { return m_machine; }
    // The log's lines of each step of each plan, kept when a report is asked for.
    const std::vector<std::vector<StepOutput>>& stepOutput() const { return m_output; }

    // A log line could not be written: why. The log file is given up; the run goes on.
    // The log file or the capture could not be written on (a full disk): the run goes on
    // without it.
    std::function<void(const std::string& why)> logFailed;
    // The action on the line of the step under way met what the device does not keep; the
    // run goes on.
    std::function<void(const std::vector<platform::LineControl>&)> notKept;

private:
    // True when the open ended without the port open.
    bool waitForOpen(SignalWatch& stopSignals);
    void sendDue();
    // Begins the action on the line that is due, or ends the one under way when its time
    // has come.
    void actDue(Ms now);
    // Starts sending the file the due step names; false when it did not start, the step
    // failed then.
    bool startFile(const LineAction& action, Ms now);
    // Moves the file's sending on, and ends its step once it has ended.
    void fileTurn(Ms now);
    // The run ends under the file's sending: it is stopped.
    void stopFile();
    // A packet goes to the log, and what of it came after its command went out to the step
    // under way.
    void packetReceived(const serial::ReceivedPacket& packet) override;
    void commandSent(const serial::SentCommand& command) override;
    void commandNotSent(const serial::CommandNotSent& failure) override;
    void portLost(const serial::PortLoss& loss) override;
    void countersChanged(const serial::CountersChange&) override {}
    // What has come and not yet made a packet, at the end of a run: the log keeps every byte.
    void takeTheRest();
    // What the port has delivered into the packet being collected goes to the step under
    // way at once, before the packet is cut.
    void feedCollected();
    void writeLog(serial::Direction direction, std::string_view body, const ui::LocalTime& at);
    // A capture whose write failed is told once.
    void checkCapture();
    void keepForReport(serial::Direction direction, std::string_view line);
    int waitMs(Ms now) const;

    const RunOptions& m_options;
    platform::SerialPort& m_port;
    platform::PortList& m_ports;
    const ui::Clock& m_clock;
    Wait m_wait;
    serial::LinkEngine m_engine;
    serial::LogRecorder m_log;
    serial::CaptureRecorder m_capture;
    bool m_captureFailed = false;
    StepMachine m_machine;
    LineActionPlayer m_actions;
    serial::FileTransfer m_transfer;
    bool m_sendingFile = false;
    std::pair<std::size_t, std::size_t> m_fileStep{};  // the step that sends it
    std::vector<platform::LineControl> m_notKeptAtOpen;
    // The due command has been handed to the sender and waits behind the one going out.
    bool m_commandWaiting = false;
    bool m_readyReported = false;  // the last wait woke for the port
    std::vector<std::vector<StepOutput>> m_output;
    std::optional<std::string> m_lost;  // why the port is given up
    // The step that the packet being collected came to first, once it has had its bytes.
    std::optional<std::pair<std::size_t, std::size_t>> m_packetStep;
    std::size_t m_fed = 0;  // bytes of the packet being collected the machine has had
    std::optional<int> m_signalWhileOpening;
};

}  // namespace runner
