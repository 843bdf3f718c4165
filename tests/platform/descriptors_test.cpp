#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/interrupted.h"
#include "platform/poll_set.h"
#include "platform/signal_fd.h"
#include "platform/unique_fd.h"
#include "support/test_main.h"

using platform::PollSet;
using platform::SignalFd;
using platform::UniqueFd;

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// A number far above any descriptor a test holds.
constexpr int kNoDescriptor = 1 << 20;

// Both ends of a pipe, closed at the end of the test whoever still holds them.
struct Pipe {
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            readEnd = fds[0];
            writeEnd = fds[1];
        }
    }
    ~Pipe() {
        for (const int fd : {readEnd, writeEnd})
            if (fd >= 0) ::close(fd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    // The writer is gone once a read of the reader ends at once with nothing.
    bool writerGone() const {
        pollfd p{readEnd, POLLIN, 0};
        char byte = 0;
        return ::poll(&p, 1, 0) == 1 && ::read(readEnd, &byte, 1) == 0;
    }
    int readEnd = -1;
    int writeEnd = -1;
};

enum class Move { Construct, AssignToEmpty, AssignToHolder };

// The signal handler's side of the interrupted read: a byte into the pipe, which the read
// can only see when it is made again.
volatile std::sig_atomic_t g_wakeFd = -1;
volatile std::sig_atomic_t g_handled = 0;

extern "C" void writeWakeByte(int) {
    const int saved = errno;
    const char byte = 'w';
    [[maybe_unused]] const ssize_t n = ::write(g_wakeFd, &byte, 1);
    g_handled = g_handled + 1;
    errno = saved;
}

// Whether the thread sleeps in a read of fd: the kernel names the call and its first
// argument while the thread waits in it, and says "running" otherwise.
bool blockedInRead(pid_t thread, int fd) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string first;
    if (!(in >> number >> first)) return false;
    return number == SYS_read && std::stol(first, nullptr, 16) == fd;
}

// Sends SIGUSR1, installed without SA_RESTART, to the calling thread once it sleeps in a
// read of fd; the signal comes while the read waits, never before it.
class Interrupter {
public:
    explicit Interrupter(int fd, int wakeFd) : m_previous{} {
        g_wakeFd = wakeFd;
        g_handled = 0;
        struct sigaction sa {};
        sa.sa_handler = writeWakeByte;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(SIGUSR1, &sa, &m_previous);
        const pid_t reader = static_cast<pid_t>(::syscall(SYS_gettid));
        m_thread = std::thread([reader, fd] {
            while (!blockedInRead(reader, fd)) std::this_thread::yield();
            ::syscall(SYS_tgkill, ::getpid(), reader, SIGUSR1);
        });
    }
    ~Interrupter() {
        m_thread.join();
        ::sigaction(SIGUSR1, &m_previous, nullptr);
        g_wakeFd = -1;
    }

private:
    struct sigaction m_previous;
    std::thread m_thread;
};

bool blocked(int signal) {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

}  // namespace

Q_DECLARE_METATYPE(Move)

class DescriptorsTest : public QObject {
    Q_OBJECT
private slots:
    void closedWhenItGoes() {
        Pipe pipe;
        {
            const UniqueFd owner(pipe.writeEnd);
            QVERIFY(!pipe.writerGone());
        }
        QVERIFY(pipe.writerGone());
        pipe.writeEnd = -1;
    }

    // The one moved from holds nothing: going after the new holder, it does not close the
    // descriptor that has been given the old number meanwhile.
    void moveHandsTheDutyOn_data() {
        QTest::addColumn<Move>("move");
        QTest::newRow("into a new one") << Move::Construct;
        QTest::newRow("over an empty one") << Move::AssignToEmpty;
        QTest::newRow("over one that holds another") << Move::AssignToHolder;
    }
    void moveHandsTheDutyOn() {
        QFETCH(Move, move);
        Pipe pipe;
        Pipe other;
        std::optional<UniqueFd> from(std::in_place, pipe.writeEnd);
        std::optional<UniqueFd> to;
        if (move == Move::Construct) {
            to.emplace(std::move(*from));
        } else {
            to.emplace(move == Move::AssignToHolder ? other.writeEnd : -1);
            *to = std::move(*from);
        }
        QCOMPARE(from->get(), -1);
        QCOMPARE(to->get(), pipe.writeEnd);
        if (move == Move::AssignToHolder) {
            QVERIFY(other.writerGone());
            other.writeEnd = -1;
        } else {
            QVERIFY(isOpen(other.writeEnd));
        }
        QVERIFY(!pipe.writerGone());

        to.reset();
        QVERIFY(pipe.writerGone());
        Pipe planted;
        QCOMPARE(::dup2(planted.writeEnd, pipe.writeEnd), pipe.writeEnd);
        from.reset();
        QVERIFY(isOpen(pipe.writeEnd));
    }

    void releaseGivesItUp() {
        Pipe pipe;
        int released = -1;
        {
            UniqueFd owner(pipe.writeEnd);
            released = owner.release();
            QVERIFY(!owner.valid());
        }
        QCOMPARE(released, pipe.writeEnd);
        QVERIFY(!pipe.writerGone());
    }

    void resetClosesTheOneHeld() {
        Pipe first;
        Pipe second;
        UniqueFd owner(first.writeEnd);
        owner.reset(second.writeEnd);
        QVERIFY(first.writerGone());
        first.writeEnd = -1;
        owner.reset(second.writeEnd);  // the same one again stays open
        QVERIFY(!second.writerGone());
        second.writeEnd = -1;
    }

    void closeSaysHowItWent() {
        Pipe pipe;
        UniqueFd owner(pipe.writeEnd);
        QCOMPARE(owner.close(), 0);
        QVERIFY(pipe.writerGone());
        QVERIFY(!owner.valid());
        QCOMPARE(owner.close(), 0);  // nothing held, nothing to close
        pipe.writeEnd = -1;
        // A number that stands for nothing: the system's answer comes back.
        UniqueFd stray(kNoDescriptor);
        QCOMPARE(stray.close(), EBADF);
    }

    // A read that a signal interrupts while it waits fails with EINTR made by hand, and
    // gets what came after the handler when made through the retry.
    void interruptedReadIsMadeAgain_data() {
        QTest::addColumn<bool>("retried");
        QTest::newRow("plain read") << false;
        QTest::newRow("through the retry") << true;
    }
    void interruptedReadIsMadeAgain() {
        QFETCH(bool, retried);
        Pipe pipe;
        char byte = 0;
        ssize_t n = 0;
        int error = 0;
        {
            const Interrupter interrupter(pipe.readEnd, pipe.writeEnd);
            if (retried)
                n = platform::retryOnInterrupt([fd = pipe.readEnd, &byte] { return ::read(fd, &byte, 1); });
            else
                n = ::read(pipe.readEnd, &byte, 1);
            error = errno;
        }
        QCOMPARE(int(g_handled), 1);
        if (retried) {
            QCOMPARE(n, ssize_t(1));
            QCOMPARE(byte, 'w');
        } else {
            QCOMPARE(n, ssize_t(-1));
            QCOMPARE(error, EINTR);
        }
    }

    void otherFailuresComeBackAtOnce() {
        Pipe pipe;
        char byte = 0;
        QCOMPARE(platform::retryOnInterrupt([&] { return ::read(kNoDescriptor, &byte, 1); }), ssize_t(-1));
        QCOMPARE(errno, EBADF);
        QCOMPARE(platform::retryOnInterrupt([fd = pipe.writeEnd] { return ::write(fd, "ab", 2); }),
                 ssize_t(2));
    }

    // Two pipes in one set, and a place kept for a descriptor that does not exist: each
    // place tells what its own descriptor did.
    void pollSetTellsWhichFired_data() {
        QTest::addColumn<bool>("writeFirst");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<bool>("writeSecond");
        QTest::addColumn<short>("firstFired");
        QTest::addColumn<short>("secondFired");
        QTest::newRow("nothing") << false << false << false << short(0) << short(0);
        QTest::newRow("bytes on the second") << false << false << true << short(0) << short(POLLIN);
        QTest::newRow("bytes on both") << true << false << true << short(POLLIN) << short(POLLIN);
        QTest::newRow("first's writer gone") << false << true << false << short(POLLHUP) << short(0);
        QTest::newRow("bytes, then writer gone")
            << true << true << false << short(POLLIN | POLLHUP) << short(0);
    }
    void pollSetTellsWhichFired() {
        QFETCH(bool, writeFirst);
        QFETCH(bool, closeFirst);
        QFETCH(bool, writeSecond);
        QFETCH(short, firstFired);
        QFETCH(short, secondFired);
        Pipe first;
        Pipe second;
        if (writeFirst) QCOMPARE(::write(first.writeEnd, "x", 1), ssize_t(1));
        if (writeSecond) QCOMPARE(::write(second.writeEnd, "y", 1), ssize_t(1));
        if (closeFirst) {
            ::close(first.writeEnd);
            first.writeEnd = -1;
        }
        PollSet set;
        const std::size_t a = set.add(first.readEnd);
        const std::size_t none = set.add(-1);
        const std::size_t b = set.add(second.readEnd, POLLIN);
        const int expected = (firstFired != 0) + (secondFired != 0);
        // Whatever fired did so before the wait: no wait is needed, and none without end
        // ends the test when nothing did.
        QCOMPARE(set.wait(expected > 0 ? -1 : 0), expected);
        QCOMPARE(set.fired(a), firstFired);
        QCOMPARE(set.fired(none), short(0));
        QCOMPARE(set.fired(b), secondFired);
        QCOMPARE(set.readable(a), firstFired != 0);
        QCOMPARE(set.readable(b), secondFired != 0);
    }

    void pollSetWaitsForWriting() {
        Pipe pipe;
        PollSet set;
        const std::size_t reader = set.add(pipe.readEnd, POLLIN);
        const std::size_t writer = set.add(pipe.writeEnd, POLLOUT);
        QCOMPARE(set.wait(-1), 1);
        QCOMPARE(set.fired(writer), short(POLLOUT));
        QVERIFY(!set.readable(reader));
        // What the last wait found goes with the next one.
        set.clear();
        const std::size_t again = set.add(pipe.readEnd);
        QCOMPARE(set.wait(0), 0);
        QCOMPARE(set.fired(again), short(0));
    }

    void signalFdTakesARaisedSignal() {
        QVERIFY(!blocked(SIGUSR1));
        {
            SignalFd watch{SIGUSR1, SIGUSR2};
            QVERIFY(watch.valid());
            QVERIFY(blocked(SIGUSR1));
            QVERIFY(blocked(SIGUSR2));
            QCOMPARE(watch.take(), std::optional<int>());

            QCOMPARE(::raise(SIGUSR2), 0);
            PollSet set;
            const std::size_t at = set.add(watch.fd());
            QCOMPARE(set.wait(-1), 1);
            QVERIFY(set.readable(at));
            QCOMPARE(watch.take(), std::optional<int>(SIGUSR2));
            QCOMPARE(watch.take(), std::optional<int>());

            // One left untaken would end the process, by its default action, once unblocked.
            QCOMPARE(::raise(SIGUSR1), 0);
        }
        QVERIFY(!blocked(SIGUSR1));
        QVERIFY(!blocked(SIGUSR2));
        sigset_t pending;
        sigpending(&pending);
        QVERIFY(!sigismember(&pending, SIGUSR1));
    }

    void signalFdLeavesOthersAlone() {
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &before);
        const bool pipeWasBlocked = sigismember(&before, SIGPIPE) == 1;
        {
            const SignalFd watch{SIGUSR2};
            QCOMPARE(blocked(SIGPIPE), pipeWasBlocked);
            QVERIFY(!blocked(SIGUSR1));
        }
        QVERIFY(!blocked(SIGUSR2));
    }
};

SARVIK_TEST_MAIN(DescriptorsTest)
#include "descriptors_test.moc"
