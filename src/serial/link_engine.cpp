#include "link_engine.h"

#include <algorithm>

#include "log_format.h"

namespace serial {

LinkEngine::LinkEngine(platform::SerialPort& port, platform::PortList& ports, const ui::Clock& clock,
                       LinkObserver& observer)
    : m_observer(observer),
      m_clock(clock),
      m_port(port, ports),
      m_assembly(m_rx, m_port, m_counters, clock),
      m_sender(m_port, m_counters, clock) {
    m_counters.changed = [this](LinkCounters::Change what) {
        m_observer.countersChanged({what, m_counters.values()});
    };
    m_port.stateChanged = [this] { portChanged(); };
    m_assembly.mode = [this] { return m_mode; };
    m_assembly.cutPacket = [this](bool timeoutExpired) { packetCut(timeoutExpired); };
    m_assembly.bytesCollected = [this] { m_observer.bytesCollected(); };
    m_sender.started = [this](const std::string& echo) { m_observer.commandSent({echo}); };
    m_sender.beforeWrite = [this] { markArrivedBefore(); };
    m_sender.notSent = [this](std::size_t notSent, std::size_t total) {
        m_observer.commandNotSent({notSent, total});
    };
    m_sender.fileBytesNotSent = [this](std::size_t notSent) {
        if (fileBytesNotSent) fileBytesNotSent(notSent);
    };
}

void LinkEngine::poll() {
    if (m_sink)
        pollIntoSink();
    else
        m_assembly.poll();
}

void LinkEngine::setByteSink(std::function<void(std::string_view bytes)> sink) {
    if (sink && !m_sink) {
        // A receiver that waits for a sending says so over and over ('C', NAK): what it has
        // said in the packet not yet cut is still news to the program, and the log keeps it.
        std::string pending;
        handOverRestInto(&pending);
        pending += m_assembly.readAheadBytes();
        m_assembly.dropReadAhead();
        if (!pending.empty()) sink(pending);
    }
    m_sink = std::move(sink);
}

void LinkEngine::pollIntoSink() {
    if (!m_port.isOpen()) return;
    // Made once, as the packets' read-ahead is: a protocol's answers are small, but a
    // device may flood.
    if (m_sinkBuffer.empty()) m_sinkBuffer.resize(PacketAssembly::kReadAheadSize);
    for (int round = 0; round < PacketAssembly::kRoundsPerPoll && m_sink; ++round) {
        m_port.status();
        const std::size_t queued = m_port.rxQueueCount();
        if (queued == 0) return;
        const std::size_t got = m_port.read(m_sinkBuffer.data(), std::min(queued, m_sinkBuffer.size()));
        if (got == 0) return;
        m_counters.addRxBytes(static_cast<std::int32_t>(got));
        m_counters.countRead();
        m_sink(std::string_view(reinterpret_cast<const char*>(m_sinkBuffer.data()), got));
    }
}

void LinkEngine::purgeOutput() {
    m_port.purgeOutput();
}

void LinkEngine::markArrivedBefore() {
    if (!m_sink) m_assembly.collectArrived();
    m_bytesBeforeCommand = m_rx.count;
}

void LinkEngine::portChanged() {
    if (m_port.isOpen()) {
        m_lossTold = false;
    } else {
        m_readyFailed = false;
        m_assembly.dropReadAhead();
    }
    m_observer.portStateChanged();
}

void LinkEngine::packetCut(bool timeoutExpired) {
    if (!packetDue(m_rx.count, m_mode == OutputMode::Hex, timeoutExpired)) return;
    handOver();
}

void LinkEngine::handOverRest() {
    handOverRestInto(nullptr);
}

void LinkEngine::handOverRestInto(std::string* copy) {
    // While a protocol's program hears the line, what comes is the program's.
    if (m_sink) {
        if (m_rx.count > 0) handOver();
        return;
    }
    // What was read ahead may be more than one packet holds: it goes as packets of their
    // usual size, as polls would have cut them.
    for (int round = 0; round < PacketAssembly::kRoundsPerPoll; ++round) {
        if (m_port.isOpen()) m_assembly.collectArrived();
        if (m_rx.count == 0) return;
        if (copy != nullptr) copy->append(m_rx.bytes());
        handOver();
        if (m_assembly.readAheadBytes().empty()) return;
    }
}

void LinkEngine::handOver() {
    if (!m_telling) return tell(m_packetBytes, m_packetBody);
    // A packet cut while its receiver is still hearing of the one before (it closed the
    // port, which hands over the rest): the one before is still being read.
    std::string bytes;
    std::string body;
    tell(bytes, body);
}

void LinkEngine::tell(std::string& bytes, std::string& body) {
    // Copied out and emptied before anyone hears of it: the observer may send at once, and
    // a send collects what has come since into the next packet.
    bytes.assign(m_rx.bytes());
    m_rx.count = 0;
    ReceivedPacket packet;
    packet.bytes = bytes;
    packet.beforeCommand = std::min(m_bytesBeforeCommand, bytes.size());
    m_bytesBeforeCommand = 0;
    packet.mode = m_mode;
    packet.firstByteAt = m_rx.firstArrival;
    const bool hex = m_mode == OutputMode::Hex;
    std::string_view shown = bytes;
    if (!hex && m_lineEnd == LineEnd::Any && m_endedInCr && !shown.empty() && shown.front() == '\n')
        shown.remove_prefix(1);
    m_endedInCr = !bytes.empty() && bytes.back() == '\r';
    if (receivedBodyInto(body, shown, hex, m_lineEnd)) packet.body = body;
    packet.moreWaiting = m_assembly.moreWaiting();
    const bool wasTelling = m_telling;
    m_telling = true;
    m_observer.packetReceived(packet);
    m_telling = wasTelling;
}

bool LinkEngine::probe() {
    if (m_port.probe()) return true;
    if (m_port.isOpen() && !m_lossTold) {
        m_lossTold = true;
        m_observer.portLost({m_port.name(), lossCause()});
    }
    return false;
}

LossCause LinkEngine::lossCause() const {
    if (m_port.wakesOnlyForData()) return LossCause::DeviceGone;
    switch (m_port.lossCause()) {
        case platform::RemoteFailure::NoAnswer:
            return LossCause::NoAnswer;
        case platform::RemoteFailure::SettingsRefused:
            return LossCause::SettingsRefused;
        default:
            return LossCause::ConnectionClosed;
    }
}

void LinkEngine::watch(bool readyReported, bool bytesCame, std::int64_t nowMs) {
    if (m_lossTold || !m_port.isOpen()) return;
    if (bytesCame) m_readyFailed = false;
    const bool readyForNothing = m_port.wakesOnlyForData() && readyReported && !bytesCame;
    if (!readyForNothing && !m_port.connectionLost() && nowMs < m_nextProbeMs) return;
    m_nextProbeMs = nowMs + LinkPort::kProbeIntervalMs;
    if (!probe()) return;
    // Still there: rather than be woken without end, the caller asks every millisecond
    // until bytes come.
    if (readyForNothing) m_readyFailed = true;
}

}  // namespace serial
