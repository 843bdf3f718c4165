#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "line_tap.h"
#include "platform/serial_port.h"
#include "ui/clock.h"

namespace serial {

// What the user chose for the line. The speed is text because it may be typed; the other
// choices are items of their lists.
struct LineChoice {
    std::string portName{};      // as the port list names it; empty when none is chosen
    std::string baudText{};      // the speed as picked or typed
    std::uint32_t byteSize = 0;  // 5 to 8; 0 when none is chosen
    int stopIndex = -1;          // "1", "1,5", "2" as 0, 1, 2; -1 when none is chosen
    platform::Parity parity = platform::Parity::None;
    platform::FlowControl flow = platform::FlowControl::None;
    bool dtr = false;  // DTR and RTS at open
    bool rts = false;
};

// The one serial port of the link, without the controls that choose it: opening with the
// line settings, closing, the liveness probe, and the raw primitives the send and receive
// paths use. The window and the window-less runner both drive the port through it.
class LinkPort {
public:
    // How often the open port is asked whether it is still there (probe()), by the window's
    // watchdog and by the runner alike: a device that has gone, a connection that the server
    // closed or a server that stopped answering shows at the next probe.
    static constexpr std::int64_t kProbeIntervalMs = 1000;

    LinkPort(platform::SerialPort& port, platform::PortList& ports);

    // Opens the chosen port. False when it did not open: openFailure(), rateProblem() or
    // remoteProblem() tell why, and with no port chosen, nothing does. A port on the
    // network is not open yet when this returns true: it is opening() until
    // continueOpen() says the open has ended.
    bool open(const LineChoice& choice);
    // An open of a port on the network under way: its connection, its negotiation and the
    // server's acknowledgement of the settings take their time, which the caller spends
    // serving its window, not waiting.
    bool opening() const { return m_opening; }
    // Carries an open under way on; to be called when readyHandle() polls readable and on
    // a timer tick. True once it has ended: isOpen() then tells whether it opened, and the
    // reasons why not as after open().
    bool continueOpen();
    // Purges and closes the port, if it is open; cancels an open under way.
    void close();
    void purge();
    // Gives up the write under way and what the driver still holds to send; what came stays.
    void purgeOutput();
    // Applies the line settings again: whether the port is still there.
    bool probe();

    // Primitives for the send and receive paths; callers test isOpen() first.

    // Starts handing bytes to the port. What the driver does not take at once goes on
    // with continueWriting(), so that a slow line or a device that does not read never
    // holds the caller.
    void write(const std::string& bytes, std::int64_t nowMs);
    // Puts bytes behind the write under way, as part of it, its time grown by theirs; starts
    // a write when none is under way.
    void extendWrite(const std::string& bytes, std::int64_t nowMs);
    // Hands over more of the write under way; gives it up when the device failed or the
    // write's time is up (writeAllowanceMs from its start).
    void continueWriting(std::int64_t nowMs);
    // Gives up the write under way at once.
    void abandonWrite();
    bool writing() const { return m_outgoingDone < m_outgoing.size(); }
    // Told each time the driver takes bytes of the write under way: how many.
    std::function<void(std::size_t taken)> bytesTaken;
    // Told when a write was given up: how many of its bytes never reached the port.
    std::function<void(std::size_t notSent, std::size_t total)> writeAbandoned;
    // Told when the port has opened or closed, and when a write is left under way: what
    // a poll has to watch for has changed.
    std::function<void()> stateChanged;

    // The control lines of the open port; see platform::SerialPort. The state set here is
    // what lineSettings() tells, and what a later probe keeps.
    bool setDtr(bool high);
    bool setRts(bool high);
    bool setBreak(bool on) { return m_open && m_port.setBreak(on); }
    platform::ModemLines modemLines() { return m_open ? m_port.modemLines() : platform::ModemLines{}; }
    std::vector<platform::LineControl> takeNotKept() { return m_port.takeNotKept(); }

    std::size_t read(std::uint8_t* buffer, std::size_t count);
    // Hears the bytes of each read and of each piece of a write the driver took, on the
    // clock's steady time; nothing hears them while it is empty. Neither owned nor told of
    // the port's state: it must outlive the time it is set.
    void setTap(LineTap* tap, const ui::Clock* clock) {
        m_tap = tap;
        m_tapClock = clock;
    }
    // Refreshes rxQueueCount().
    void status();
    // Refreshes rxQueueCount() for a receive path that has read bytes ahead of what it took:
    // they wait as much as those the driver holds.
    void status(std::size_t readAhead);
    std::uint32_t rxQueueCount() const { return m_rxQueueCount; }

    bool isOpen() const { return m_open; }
    // What tells that bytes wait on the open port, or that an open under way may go on; -1
    // when there is none.
    int readyHandle() const { return m_open || m_opening ? m_port.readyHandle() : -1; }
    // Whether readyHandle() wakes only for data and for a device that has gone, so that a
    // wake-up with nothing to read means the device has gone; a port on the network wakes
    // for its protocol too, and says itself when its connection has gone.
    bool wakesOnlyForData() const { return m_port.wakesOnlyForData(); }
    bool connectionLost() const { return m_port.connectionLost(); }
    // How the connection of a port on the network went, once connectionLost().
    platform::RemoteFailure lossCause() const { return m_port.lossReason().remote; }
    // The name last handed to open(), whether it opened or not.
    const std::string& name() const { return m_name; }
    const platform::LineSettings& lineSettings() const { return m_lineSettings; }

    // Why the last open failed, in UTF-8 lines; empty when it did not, or when no port
    // was chosen.
    const std::string& openFailure() const { return m_openFailure; }
    // Why the last open did not open the port at the chosen speed, in UTF-8: the choice
    // is no speed (the device was then not touched), or the driver refused it. Empty when
    // the speed was not what failed.
    const std::string& rateProblem() const { return m_rateProblem; }
    // Why a port on the network did not open, in UTF-8; empty for any other failure.
    const std::string& remoteProblem() const { return m_remoteProblem; }
    // What the user should know about the port the last open opened, in UTF-8 lines;
    // empty when nothing.
    const std::string& openNotice() const { return m_openNotice; }

    // What identifies the port last opened apart from its name (platform::PortList::identity),
    // as long as name() still names it; empty when it has none.
    std::string identity() const { return m_identityName == m_name ? m_identity : std::string(); }
    // The port is known under another name now (an adapter plugged in again); the identity
    // goes with it, in case it does not open there at once and moves again meanwhile.
    void identityMovedTo(const std::string& name) { m_identityName = name; }
    // The name a port known by lostName and identity has now; empty when no one name is
    // sure.
    std::string movedPortName(const std::string& lostName, const std::string& identity) const;

    platform::PortList& ports() const { return m_ports; }

private:
    void changed() {
        if (stateChanged) stateChanged();
    }
    // The open has got the port: what is learnt about it now, and who must know.
    void opened();
    void notOpened(const platform::OpenError& error);

    platform::SerialPort& m_port;
    platform::PortList& m_ports;
    bool m_open = false;
    bool m_opening = false;
    std::string m_name;
    std::string m_identity;
    std::string m_identityName;  // the name m_identity belongs to
    std::string m_openFailure;
    std::string m_openNotice;
    std::string m_rateProblem;
    std::string m_remoteProblem;
    platform::LineSettings m_lineSettings{};
    std::uint32_t m_rxQueueCount = 0;
    std::string m_outgoing;
    std::size_t m_outgoingDone = 0;
    std::int64_t m_writeDeadlineMs = 0;
    LineTap* m_tap = nullptr;
    const ui::Clock* m_tapClock = nullptr;
};

}  // namespace serial
