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

    // The engine and the clock must outlive the transfer.
    FileTransfer(LinkEngine& engine, const ui::Clock& clock);
    ~FileTransfer();  // a sending under way is cancelled
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    // Starts sending the file. False, with why in message(), when it cannot start: no port
    // open, a sending under way, a file that is not a readable regular file, a protocol's
    // program that is not installed (the message names the package).
    bool start(const std::string& path, FileProtocol protocol);
    // Moves the sending on. The caller calls it on each of its receive polls, when
    // readyHandle() polls readable, and by nextPollMs() at the latest.
    void poll();
    // Stops at once: nothing more goes to the port; a protocol's program is stopped and the
    // receiver told that the sending is cancelled.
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
    // The steady time (the clock's milliseconds) by which poll() must run again while
    // sending, even if nothing woke the caller: the pace of the line, a protocol's time-outs.
    // -1 while nothing is being sent.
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
