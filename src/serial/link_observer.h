#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "link_counters.h"
#include "output_mode.h"
#include "ui/clock.h"

namespace serial {

// A packet the engine has cut from what the device said. Its bytes and body are held by the
// engine, which makes the next packet in the same place: a receiver that keeps them copies
// them before its report returns.
struct ReceivedPacket {
    std::string_view bytes;                // as they came from the port
    std::optional<std::string_view> body;  // its log line's body; nothing when it shows as nothing
    OutputMode mode = OutputMode::Ascii;  // how the body was made
    // The port holds more bytes already: this packet was cut before the device had finished.
    bool moreWaiting = false;
    // How many of its first bytes had come before the last command went out: they are no
    // part of the answer to it.
    std::size_t beforeCommand = 0;
    // When the poll that took in its first byte ran.
    ui::LocalTime firstByteAt{};
};

// A command has started going out: its echo, as the log shows it.
struct SentCommand {
    std::string echo;
};

// A command's write was given up (the device failed or took too long, or the port closed);
// the command behind it, if any, is dropped with it.
struct CommandNotSent {
    std::size_t notSent = 0;
    std::size_t total = 0;
};

enum class LossCause {
    DeviceGone,        // a local device vanished or stopped answering
    ConnectionClosed,  // the server closed the connection, or it broke
    NoAnswer,          // the server stopped answering
    SettingsRefused,   // the server no longer takes the line settings
};

// The open port failed its probe: it is no longer there.
struct PortLoss {
    std::string name;
    LossCause cause = LossCause::DeviceGone;
};

struct CountersChange {
    LinkCounters::Change what = LinkCounters::Change::Reset;
    LinkCounters::Values values{};
};

// What a LinkEngine tells the program that drives it. Each call comes from inside the
// engine's own call (a poll, a send, a probe) and may call the engine again: a packet's
// receiver may send the next command at once.
class LinkObserver {
public:
    virtual void packetReceived(const ReceivedPacket& packet) = 0;
    virtual void commandSent(const SentCommand& command) = 0;
    virtual void commandNotSent(const CommandNotSent& failure) = 0;
    virtual void portLost(const PortLoss& loss) = 0;
    virtual void countersChanged(const CountersChange& change) = 0;
    // The port opened or closed, or a write was left under way: what a caller that sleeps
    // between polls has to watch for has changed.
    virtual void portStateChanged() {}
    // A send took in what had come meanwhile: a packet now waits for its time-out, which
    // only a ticking poll sees pass.
    virtual void bytesCollected() {}

protected:
    ~LinkObserver() = default;
};

}  // namespace serial
