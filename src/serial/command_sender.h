#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "send_frame.h"
#include "ui/clock.h"

namespace serial {

class LinkCounters;
class LinkPort;

// Puts commands on the wire one after the other: a command still going out is let finish,
// and the next one waits behind it, one at most. Bytes and sends are counted as the port
// really takes them.
class CommandSender {
public:
    CommandSender(LinkPort& port, LinkCounters& counters, const ui::Clock& clock);

    // Starts the command going out, or keeps it to follow the one still going out. False,
    // and the command dropped, when one waits already.
    bool send(SendFrame frame);
    // Hands the port more of a command that did not go out at once, and then the command
    // waiting behind it; run on every poll.
    void continueSending();

    // Hands the port bytes of a file as they stand: no echo and no command counted, only its
    // bytes, as the port takes them. False while a command goes out or waits, or bytes of
    // a file still go out.
    bool sendFileBytes(std::string bytes);
    // As sendFileBytes, but behind bytes of a file still going out, as part of their write.
    bool followFileBytes(std::string bytes);
    // Bytes handed to sendFileBytes that the port has not taken yet.
    std::size_t fileBytesLeft() const { return m_fileWrite ? m_goingOutLeft : 0; }
    // The port gave up bytes of a file (the device failed or took too long, or the port was
    // purged or closed): how many of them never reached it.
    std::function<void(std::size_t notSent)> fileBytesNotSent;

    // A command waits behind the one going out: another would be dropped.
    bool full() const { return m_waiting.has_value(); }
    // A command is going out to the port.
    bool sending() const;

    // The command's echo, for the log, as the command starts going out.
    std::function<void(const std::string& echo)> started;
    // Just before a command's bytes are handed over: what the device has said so far is
    // collected then, so that it is told apart from the answer to this command.
    std::function<void()> beforeWrite;
    // A write was given up (the device failed or took too long, or the port closed): how
    // many of its bytes never reached the port. The command behind it is dropped with it.
    std::function<void(std::size_t notSent, std::size_t total)> notSent;

private:
    void start();
    void handedOver(std::size_t bytes);
    void givenUp(std::size_t notSent, std::size_t total);

    LinkPort& m_port;
    LinkCounters& m_counters;
    const ui::Clock& m_clock;
    // The one command that waits behind the one going out. More would pile up behind a
    // slow line and keep it busy long after the user has stopped sending.
    std::optional<SendFrame> m_waiting;
    // Bytes of the command going out that the port has not taken yet.
    std::size_t m_goingOutLeft = 0;
    // What goes out is a file's bytes, not a command.
    bool m_fileWrite = false;
};

}  // namespace serial
