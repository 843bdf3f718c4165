#include "file_transfer.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "line_time.h"
#include "link_engine.h"
#include "platform/child_process.h"
#include "platform/failure.h"
#include "platform/unique_fd.h"

namespace serial {
namespace {

// Of the program's output, what goes to the port at once: a block of the largest kind
// with room to spare, so that a block seldom waits for the piece before it.
constexpr std::size_t kRelayPiece = 4096;
// What the device says that the program has not read yet. A receiver answers a block with
// a byte; a device that floods meanwhile loses what is beyond this, as a program that did
// not read would lose it in a driver.
constexpr std::size_t kMaxHeldForProgram = 1 << 20;
// The longest line of the program's messages kept; the rest of a longer one is dropped.
constexpr std::size_t kMaxMessageLine = 1024;
// A sector of the counts that lrzsz reports as it goes.
constexpr std::uint64_t kSectorBytes = 128;
// How often a program is asked whether it has ended where the system gives no descriptor
// that tells it.
constexpr std::int64_t kEndCheckMs = 100;
// What lrzsz itself sends when it is cancelled: ten CAN, which every receiver takes for
// the end, and as many backspaces to clear them from a terminal that shows them.
constexpr std::string_view kCancelBytes =
    "\x18\x18\x18\x18\x18\x18\x18\x18\x18\x18\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08";

struct Program {
    const char* name;
    std::vector<std::string> options;
};

// "-vv" makes it report each block it sends, which is the progress; the 1K blocks of YMODEM
// are what the protocol's own description and the bootloaders that speak it expect, while
// sb sends 128-byte blocks unless asked. A receiver that asks with 'C' gets CRC, one that
// asks with NAK the checksum, as sx decides by itself.
Program programFor(FileProtocol protocol) {
    switch (protocol) {
        case FileProtocol::Xmodem1k:
            return {"sx", {"-k", "-vv"}};
        case FileProtocol::Ymodem:
            return {"sb", {"-k", "-vv"}};
        case FileProtocol::Xmodem:
        case FileProtocol::Raw:
            break;
    }
    return {"sx", {"-vv"}};
}

std::optional<std::uint64_t> numberAfter(std::string_view line, std::string_view label) {
    const std::size_t at = line.find(label);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t k = at + label.size();
    while (k < line.size() && line[k] == ' ') ++k;
    if (k == line.size() || line[k] < '0' || line[k] > '9') return std::nullopt;
    std::uint64_t n = 0;
    for (; k < line.size() && line[k] >= '0' && line[k] <= '9' && n < (UINT64_MAX / 10 - 9); ++k)
        n = n * 10 + static_cast<std::uint64_t>(line[k] - '0');
    return n;
}

// One line of lrzsz's messages: how far it says it has come, or nothing when it says
// something else, which may be why it failed.
struct ProgramLine {
    std::optional<std::uint64_t> sent;
    bool progress = false;
};

ProgramLine readProgramLine(std::string_view line) {
    if (const std::optional<std::uint64_t> sectors = numberAfter(line, "sectors/kbytes sent:"))
        return {*sectors * kSectorBytes, true};
    if (const std::optional<std::uint64_t> bytes = numberAfter(line, "Bytes Sent:")) return {*bytes, true};
    // The lines that open a sending and its end of batch.
    const bool opening =
        line.rfind("Sending", 0) == 0 || line.find("receive command now") != std::string_view::npos;
    return {std::nullopt, opening};
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Opens the user's own pick for reading, but never a device or a pipe, whose open alone may
// wait or move a line: what stands at the name is looked at before it is opened.
std::optional<std::string> openRegularFile(const std::string& path, platform::UniqueFd& fd,
                                           std::uint64_t& size) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISREG(before.st_mode)) return path + ": " + platform::kNotARegularFile;
    fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return path + ": " + std::strerror(errno);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return path + ": " + std::strerror(errno);
    // Swapped for something else between the look and the open.
    if (!S_ISREG(opened.st_mode)) {
        fd.reset();
        return path + ": " + platform::kNotARegularFile;
    }
    size = static_cast<std::uint64_t>(opened.st_size);
    return std::nullopt;
}

}  // namespace

struct FileTransfer::Impl {
    Impl(LinkEngine& e, const ui::Clock& c) : engine(e), clock(c) {}

    LinkEngine& engine;
    const ui::Clock& clock;
    std::function<void()>* finished = nullptr;
    State state = State::Idle;
    FileProtocol protocol = FileProtocol::Raw;
    std::string path;
    std::string message;
    std::uint64_t total = 0;
    std::uint64_t sent = 0;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;

    // As it stands.
    platform::UniqueFd file;
    std::uint64_t handed = 0;  // of the file's bytes, to the engine
    std::int64_t bytesPerSecond = 0;
    std::size_t piece = 0;

    // By a protocol.
    platform::ChildProcess program;
    std::string programName;
    platform::UniqueFd events;  // epoll: the program's output, its messages, its end, its input
    bool outputWatched = false;
    bool inputWatched = false;
    std::string toProgram;
    std::string fromProgram;
    std::string messageLine;  // the line of its messages still coming
    std::string lastMessage;  // its last line that was no progress
    std::int64_t lastAnswerMs = 0;
    std::optional<int> exitStatus;

    // After the CANs: the receiver is told again when it speaks.
    bool answering = false;
    std::int64_t answeringSinceMs = 0;
    std::int64_t lastCancelMs = 0;
    std::int64_t lastHeardMs = 0;
    std::int32_t rxSeen = 0;  // of the link's received bytes, those already answered
    bool owed = false;

    bool start(const std::string& file, FileProtocol how);
    bool startRaw();
    bool startProgram();
    void poll();
    void pollRaw(std::int64_t now);
    void pollProgram(std::int64_t now);
    void handPieces(std::int64_t now);
    bool pieceDue(std::int64_t now) const {
        return std::int64_t(handed) * 1000 <= (now - startMs) * bytesPerSecond;
    }
    void heard(std::string_view bytes);
    void feedProgram();
    void relayProgram();
    void readMessages();
    void takeMessageLine();
    void watch(int fd, bool& watched, bool wanted, std::uint32_t what);
    void programEnded();
    void end(State how, std::string why, bool tellReceiver);
    void fail(std::string why) { end(State::Failed, std::move(why), true); }
    void startAnswering(std::int64_t now);
    void answer();
    std::int64_t answeringEndsMs() const {
        return std::min(lastHeardMs + kCancelQuietMs, answeringSinceMs + kCancelAnswerMs);
    }
    std::int64_t nextPollMs() const;
    std::int64_t leftMs() const;
};

bool FileTransfer::Impl::start(const std::string& file, FileProtocol how) {
    if (state == State::Sending) {
        message = "файл уже отправляется: " + path;
        return false;
    }
    answering = false;
    path = file;
    protocol = how;
    message.clear();
    total = sent = handed = 0;
    startMs = endMs = clock.steadyMs();
    exitStatus.reset();
    toProgram.clear();
    fromProgram.clear();
    messageLine.clear();
    lastMessage.clear();
    if (!engine.port().isOpen()) {
        message = "порт не открыт";
        return false;
    }
    if (const std::optional<std::string> refused = openRegularFile(path, this->file, total)) {
        message = *refused;
        this->file.reset();
        return false;
    }
    const bool started = protocol == FileProtocol::Raw ? startRaw() : startProgram();
    if (!started) {
        this->file.reset();
        return false;
    }
    state = State::Sending;
    return true;
}

bool FileTransfer::Impl::startRaw() {
    const platform::LineSettings& line = engine.port().lineSettings();
    // A line without a speed of its own (a pseudo-terminal) still gets the file at the
    // pace its settings name, so that the progress and the time left are the line's.
    const std::int64_t baud = line.baudRate > 0 ? line.baudRate : 9600;
    bytesPerSecond = std::max<std::int64_t>(1, baud / lineBitsPerByte(line));
    piece = std::clamp<std::size_t>(static_cast<std::size_t>(bytesPerSecond * kRawPieceMs / 1000),
                                    kMinRawPiece, kRelayPiece * 4);
    return true;
}

bool FileTransfer::Impl::startProgram() {
    // The program opens the file itself; it was opened here only to be looked at.
    file.reset();
    const Program p = programFor(protocol);
    programName = p.name;
    std::vector<std::string> argv{p.name};
    argv.insert(argv.end(), p.options.begin(), p.options.end());
    // After "--" a name that begins with '-' is a name.
    argv.push_back("--");
    argv.push_back(path);
    // Its messages in the words its progress is read in.
    const int error = program.start(argv, {"LC_ALL=C"});
    if (error == ENOENT) {
        message = "не найдена программа " + programName + ": установите пакет lrzsz (sudo apt install lrzsz)";
        return false;
    }
    if (error != 0) {
        message = "не удалось запустить программу " + programName + ": " + std::strerror(error);
        return false;
    }
    events.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!events) {
        message = "не удалось запустить программу " + programName + ": " + std::strerror(errno);
        program.stop();
        return false;
    }
    outputWatched = inputWatched = false;
    bool errorsWatched = false;
    bool endWatched = false;
    watch(program.output(), outputWatched, true, EPOLLIN);
    watch(program.errors(), errorsWatched, true, EPOLLIN);
    if (program.endHandle() >= 0) watch(program.endHandle(), endWatched, true, EPOLLIN);
    lastAnswerMs = startMs;
    engine.setByteSink([this](std::string_view bytes) { heard(bytes); });
    return true;
}

void FileTransfer::Impl::watch(int fd, bool& watched, bool wanted, std::uint32_t what) {
    if (fd < 0 || watched == wanted) return;
    epoll_event e{};
    e.events = what;
    e.data.fd = fd;
    ::epoll_ctl(events.get(), wanted ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &e);
    watched = wanted;
}

void FileTransfer::Impl::poll() {
    if (answering) return answer();
    if (state != State::Sending) return;
    const std::int64_t now = clock.steadyMs();
    if (!engine.port().isOpen()) return fail("порт закрыт, отправка файла прервана");
    if (protocol == FileProtocol::Raw)
        pollRaw(now);
    else
        pollProgram(now);
}

void FileTransfer::Impl::pollRaw(std::int64_t now) {
    engine.continueSending();
    if (state != State::Sending) return;
    handPieces(now);
}

void FileTransfer::Impl::handPieces(std::int64_t now) {
    std::string bytes;
    // A caller that polled late catches up with the line's pace since the start, never
    // more: the port takes what the line carries, and the driver holds the rest.
    while (state == State::Sending && engine.fileBytesLeft() == 0) {
        sent = handed;
        if (handed >= total) return end(State::Done, {}, false);
        // A command going out keeps the line; the file waits for it.
        if (engine.sending() || !pieceDue(now)) return;
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(piece, total - handed)));
        ssize_t got = -1;
        do {
            got = ::read(file.get(), bytes.data(), bytes.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) return fail(path + ": " + std::strerror(errno));
        if (got == 0) return fail(path + ": файл стал короче, пока отправлялся");
        bytes.resize(static_cast<std::size_t>(got));
        handed += bytes.size();
        engine.sendFileBytes(std::move(bytes));
        bytes = std::string();
        if (state == State::Sending) sent = handed - engine.fileBytesLeft();
    }
}

void FileTransfer::Impl::heard(std::string_view bytes) {
    lastAnswerMs = clock.steadyMs();
    if (program.input() < 0) return;
    toProgram.append(bytes.substr(0, kMaxHeldForProgram - std::min(kMaxHeldForProgram, toProgram.size())));
    feedProgram();
}

void FileTransfer::Impl::feedProgram() {
    while (!toProgram.empty() && program.input() >= 0) {
        const ssize_t put = ::write(program.input(), toProgram.data(), toProgram.size());
        if (put > 0) {
            toProgram.erase(0, static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno == EAGAIN) break;
        // It closed its input: it hears nothing more, and its end tells how it went.
        watch(program.input(), inputWatched, false, EPOLLOUT);
        program.closeInput();
        toProgram.clear();
        return;
    }
    watch(program.input(), inputWatched, !toProgram.empty(), EPOLLOUT);
}

void FileTransfer::Impl::relayProgram() {
    // Its output is read only as the port takes it, so that a slow line holds the program
    // back as a terminal would.
    for (int round = 0; round < 16 && state == State::Sending; ++round) {
        if (fromProgram.empty() && program.output() >= 0) {
            char chunk[kRelayPiece];
            const ssize_t got = ::read(program.output(), chunk, sizeof chunk);
            if (got > 0) {
                fromProgram.assign(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                watch(program.output(), outputWatched, false, EPOLLIN);
                program.closeOutput();
            }
        }
        if (fromProgram.empty() || engine.fileBytesLeft() > 0 || engine.sending()) break;
        engine.sendFileBytes(std::move(fromProgram));
        fromProgram.clear();
    }
    watch(program.output(), outputWatched, fromProgram.empty() && engine.fileBytesLeft() == 0, EPOLLIN);
}

void FileTransfer::Impl::readMessages() {
    while (program.errors() >= 0) {
        char chunk[4096];
        const ssize_t got = ::read(program.errors(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) {
            takeMessageLine();
            program.closeErrors();
            return;
        }
        for (const char c : std::string_view(chunk, static_cast<std::size_t>(got))) {
            // Its progress rewrites one line with CR.
            if (c == '\r' || c == '\n')
                takeMessageLine();
            else if (messageLine.size() < kMaxMessageLine)
                messageLine += c;
        }
    }
}

void FileTransfer::Impl::takeMessageLine() {
    const std::string_view line = trimmed(messageLine);
    if (!line.empty()) {
        const ProgramLine read = readProgramLine(line);
        if (read.sent) sent = std::max(sent, std::min(total, *read.sent));
        if (!read.progress) lastMessage = std::string(line);
    }
    messageLine.clear();
}

void FileTransfer::Impl::pollProgram(std::int64_t now) {
    engine.continueSending();
    if (state != State::Sending) return;
    feedProgram();
    readMessages();
    relayProgram();
    if (state != State::Sending) return;
    if (!exitStatus) exitStatus = program.exited();
    // What it wrote before it ended still goes to the port, and its last words are read.
    if (exitStatus && program.output() < 0 && fromProgram.empty() && engine.fileBytesLeft() == 0) {
        readMessages();
        return programEnded();
    }
    if (!exitStatus && now - lastAnswerMs >= kReceiverSilenceMs)
        fail("приёмник не отвечает " + std::to_string(kReceiverSilenceMs / 1000) + " с");
}

void FileTransfer::Impl::programEnded() {
    const int status = *exitStatus;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        sent = total;
        return end(State::Done, {}, false);
    }
    std::string why = "программа " + programName + " " + platform::ChildProcess::statusText(status);
    if (!lastMessage.empty()) why += ": " + lastMessage;
    // It has told the receiver itself, as it does when it gives up.
    end(State::Failed, why, false);
}

void FileTransfer::Impl::end(State how, std::string why, bool tellReceiver) {
    const bool byProgram = protocol != FileProtocol::Raw;
    state = how;
    message = std::move(why);
    endMs = clock.steadyMs();
    file.reset();
    const bool portOpen = engine.port().isOpen();
    if (byProgram) {
        engine.setByteSink(nullptr);
        tellReceiver = tellReceiver && program.running();
        program.stop();
        events.reset();
        outputWatched = inputWatched = false;
        toProgram.clear();
        fromProgram.clear();
    }
    if (how != State::Done && portOpen) {
        if (byProgram && tellReceiver) {
            // The block on its way goes whole, and the CANs behind it: a receiver that had
            // only part of it would read them as the block's bytes and then wait out its
            // time-outs for a sender that is gone. A protocol has one block out at a time, so
            // little more goes than a purge would have dropped.
            engine.followFileBytes(std::string(kCancelBytes));
            startAnswering(endMs);
        } else {
            // What the driver or the server still holds would reach the device after the end.
            engine.purgeOutput();
        }
    }
    if (finished && *finished) (*finished)();
}

void FileTransfer::Impl::startAnswering(std::int64_t now) {
    answering = true;
    answeringSinceMs = lastCancelMs = lastHeardMs = now;
    rxSeen = engine.counters().rxBytesTotal();
    owed = false;
}

void FileTransfer::Impl::answer() {
    const std::int64_t now = clock.steadyMs();
    if (!engine.port().isOpen()) {
        answering = false;
        return;
    }
    // Any change is the receiver's: the user clearing the counters costs one more answer.
    if (const std::int32_t rx = engine.counters().rxBytesTotal(); rx != rxSeen) {
        rxSeen = rx;
        // What it says after the end is past time is its own business.
        if (now < answeringEndsMs()) {
            lastHeardMs = now;
            owed = true;
        }
    }
    if (owed && now - lastCancelMs >= kCancelRepeatMs && engine.fileBytesLeft() == 0 && !engine.sending() &&
        engine.sendFileBytes(std::string(kCancelBytes))) {
        owed = false;
        lastCancelMs = now;
    }
    if (!owed && now >= answeringEndsMs()) answering = false;
}

std::int64_t FileTransfer::Impl::nextPollMs() const {
    if (answering) {
        if (!engine.port().isOpen()) return -1;
        const std::int64_t now = clock.steadyMs();
        if (owed) return std::max(now + 1, lastCancelMs + kCancelRepeatMs);
        return std::min(now + kCancelListenMs, answeringEndsMs());
    }
    if (state != State::Sending) return -1;
    const std::int64_t now = clock.steadyMs();
    if (engine.fileBytesLeft() > 0 || engine.sending()) return now + 1;
    if (protocol == FileProtocol::Raw) {
        if (handed >= total) return now;
        return startMs + (std::int64_t(handed) * 1000 + bytesPerSecond - 1) / bytesPerSecond;
    }
    if (!fromProgram.empty() || exitStatus) return now + 1;
    std::int64_t at = lastAnswerMs + kReceiverSilenceMs;
    if (program.endHandle() < 0) at = std::min(at, now + kEndCheckMs);
    return at;
}

std::int64_t FileTransfer::Impl::leftMs() const {
    if (state == State::Done) return 0;
    if (state != State::Sending) return -1;
    if (protocol == FileProtocol::Raw)
        return (std::int64_t(total - sent) * 1000 + bytesPerSecond - 1) / bytesPerSecond;
    if (sent == 0) return -1;
    const std::int64_t elapsed = clock.steadyMs() - startMs;
    return static_cast<std::int64_t>(static_cast<double>(elapsed) * static_cast<double>(total - sent) /
                                     static_cast<double>(sent));
}

FileTransfer::FileTransfer(LinkEngine& engine, const ui::Clock& clock)
    : m_impl(std::make_unique<Impl>(engine, clock)) {
    m_impl->finished = &finished;
    engine.fileBytesNotSent = [impl = m_impl.get()](std::size_t notSent) {
        if (impl->state != State::Sending) return;
        if (impl->protocol == FileProtocol::Raw)
            impl->fail("порт не принял файл целиком: не отправлено " +
                       std::to_string(impl->total - impl->handed + notSent) + " из " +
                       std::to_string(impl->total) + " байт");
        else
            impl->fail("порт не принял то, что отправляла программа " + impl->programName + ": " +
                       std::to_string(notSent) + " байт");
    };
}

FileTransfer::~FileTransfer() {
    // Told nobody: whoever would hear of it is going too.
    m_impl->finished = nullptr;
    if (sending()) cancel();
    m_impl->engine.fileBytesNotSent = nullptr;
}

bool FileTransfer::start(const std::string& path, FileProtocol protocol) {
    return m_impl->start(path, protocol);
}

void FileTransfer::poll() {
    m_impl->poll();
}

void FileTransfer::cancel() {
    m_impl->answering = false;
    if (m_impl->state != State::Sending) return;
    m_impl->end(State::Cancelled, "отправка файла отменена", true);
}

FileTransfer::State FileTransfer::state() const {
    return m_impl->state;
}

FileProgress FileTransfer::progress() const {
    const Impl& d = *m_impl;
    FileProgress p;
    p.sent = d.sent;
    p.total = d.total;
    if (d.state == State::Sending)
        p.elapsedMs = d.clock.steadyMs() - d.startMs;
    else if (d.state != State::Idle)
        p.elapsedMs = d.endMs - d.startMs;
    p.leftMs = d.leftMs();
    return p;
}

FileProtocol FileTransfer::protocol() const {
    return m_impl->protocol;
}
const std::string& FileTransfer::path() const {
    return m_impl->path;
}
const std::string& FileTransfer::message() const {
    return m_impl->message;
}

int FileTransfer::readyHandle() const {
    return m_impl->state == State::Sending ? m_impl->events.get() : -1;
}

std::int64_t FileTransfer::nextPollMs() const {
    return m_impl->nextPollMs();
}

std::string fileProtocolName(FileProtocol protocol) {
    switch (protocol) {
        case FileProtocol::Raw:
            return "как есть";
        case FileProtocol::Xmodem:
            return "XMODEM";
        case FileProtocol::Xmodem1k:
            return "XMODEM-1K";
        case FileProtocol::Ymodem:
            return "YMODEM";
    }
    return {};
}

}  // namespace serial
