#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/clock.h"

namespace serial {

class LinkEngine;

// How a file goes to the device: its bytes as they stand, or by a protocol that a
// bootloader asks for, spoken by Debian's lrzsz (sx, sb) on the open port rather than
// written again here.
enum class FileProtocol : std::uint8_t { Raw, Xmodem, Xmodem1k, Ymodem };

// How a sending stands, for a progress bar, the window's log and the runner's report.
struct FileProgress {
    std::uint64_t sent = 0;   // of the file's bytes: handed to the line (raw) or sent by the protocol
    std::uint64_t total = 0;  // the file's size when the sending started
    std::int64_t elapsedMs = 0;
    std::int64_t leftMs = -1;  // the time left as far as it can be told; -1 while it cannot
};

// Sends one file at a time over a link's open port, local or on the network, never holding
// its caller: the window stays live and the runner keeps its clock. A file as it stands
// goes no faster than the line carries it; a protocol's program hears what the device
// answers in place of the log while it runs.
class FileTransfer {
public:
    enum class State : std::uint8_t { Idle, Sending, Done, Cancelled, Failed };

    // A protocol's receiver that says nothing this long, from the start or since its last
    // byte, has gone: a minute lets a user start the sending and then reset the board into
    // its bootloader, and covers a bootloader that erases its flash before it answers.
    static constexpr std::int64_t kReceiverSilenceMs = 60000;
    // A file as it stands goes in pieces of about this much of the line's time, so that a
    // cancel stops it within one.
    static constexpr std::int64_t kRawPieceMs = 10;
    static constexpr std::size_t kMinRawPiece = 8;
    // A receiver may drop a protocol's CANs unread: lrzsz's rx empties its input after each
    // block it takes, and behind a network server the CANs come in the same read as the
    // block. So after the CANs, whatever the receiver says is answered with them again,
    // until it has been quiet for longer than rx waits for a block before it asks again
    // (5 s), and no longer than kCancelAnswerMs after the end in all.
    static constexpr std::int64_t kCancelQuietMs = 6000;
    static constexpr std::int64_t kCancelAnswerMs = 10000;
    // The CANs go again no sooner than this after the last ones: a receiver that answered
    // the block has emptied its input by then, and a device that echoes them gets no
    // stream of them.
    static constexpr std::int64_t kCancelRepeatMs = 200;
    // How often the receiver is listened for meanwhile: what it says reaches the log
    // through the caller's own receive poll, which no descriptor of the transfer tells.
    static constexpr std::int64_t kCancelListenMs = 50;

    // The engine and the clock must outlive the transfer.
    FileTransfer(LinkEngine& engine, const ui::Clock& clock);
    ~FileTransfer();  // a sending under way is cancelled
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    // Starts sending the file. False, with why in message(), when it cannot start: no port
    // open, a sending under way, a file that is not a readable regular file, a protocol's
    // program that is not installed (the message names the package). The answering of a
    // cancelled receiver ends here: what it says next is the new sending's.
    bool start(const std::string& path, FileProtocol protocol);
    // Moves the sending on. The caller calls it on each of its receive polls, when
    // readyHandle() polls readable, and by nextPollMs() at the latest.
    void poll();
    // Stops at once: nothing more goes to the port; a protocol's program is stopped and the
    // receiver told that the sending is cancelled, and told again each time it speaks for a
    // while after (see kCancelQuietMs), as poll() goes on. What it says meanwhile is the
    // log's, as any other answer of the device. Called after the end, it stops telling the
    // receiver; so do closing the port and the transfer's end.
    void cancel();

    State state() const;
    bool sending() const { return state() == State::Sending; }
    FileProgress progress() const;
    FileProtocol protocol() const;
    // The file as start() was given it.
    const std::string& path() const;
    // Why the sending failed or could not start, or that it was cancelled: one line of
    // UTF-8 for the window's message and the runner's report; empty otherwise.
    const std::string& message() const;

    // What the caller should also wake for while sending (a protocol's program has said
    // something); -1 when there is nothing.
    int readyHandle() const;
    // The steady time (the clock's milliseconds) by which poll() must run again, even if
    // nothing woke the caller: the pace of the line, a protocol's time-outs, and after a
    // protocol's end that told the receiver, listening for it to speak (see cancel()). -1
    // when poll() has nothing more to do; a caller polls for as long as it is not.
    std::int64_t nextPollMs() const;

    // Told once each time a sending ends (done, cancelled or failed), from inside poll() or
    // cancel().
    std::function<void()> finished;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The protocol's name as the window's list and the runner's report show it: "как есть",
// "XMODEM", "XMODEM-1K", "YMODEM".
std::string fileProtocolName(FileProtocol protocol);

}  // namespace serial
