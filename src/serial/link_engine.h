#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command_sender.h"
#include "link_counters.h"
#include "link_observer.h"
#include "link_port.h"
#include "output_mode.h"
#include "packet_assembly.h"
#include "rx_buffer.h"
#include "send_frame.h"
#include "ui/clock.h"

namespace serial {

// One link: its port (local or on the network), the packets cut from what it delivers, the
// commands going out and the counters of both. It decides and reports; the program that
// drives it decides when to call it, on its own clock, and is told what happened as values
// through its LinkObserver. Nothing else reaches into the packet being collected.
class LinkEngine {
public:
    // The ports, the clock and the observer must outlive the engine.
    LinkEngine(platform::SerialPort& port, platform::PortList& ports, const ui::Clock& clock,
               LinkObserver& observer);
    LinkEngine(const LinkEngine&) = delete;
    LinkEngine& operator=(const LinkEngine&) = delete;

    // Opening, closing and the line's controls: see LinkPort.
    LinkPort& port() { return m_port; }
    const LinkPort& port() const { return m_port; }

    // How received packets are shown, which decides how they are cut (see PacketAssembly).
    void setMode(OutputMode mode) { m_mode = mode; }
    OutputMode mode() const { return m_mode; }
    // Which bytes end a line in an ASCII packet's body.
    void setLineEnd(LineEnd end) { m_lineEnd = end; }
    LineEnd lineEnd() const { return m_lineEnd; }
    std::int32_t TimeRX() const { return m_assembly.TimeRX(); }
    void setTimeRX(std::int32_t value) { m_assembly.setTimeRX(value); }

    // One receive poll: what the port holds is collected, and a packet that is due is handed
    // to the observer, with more polled in the same call while a cut for size leaves bytes
    // waiting.
    void poll();
    // Takes in what the port holds now into the packet being collected, without cutting it.
    void collectArrived() {
        if (!m_sink) m_assembly.collectArrived();
    }
    // Takes in what the port holds now as said before what the caller does next (a change of
    // the line, as a command going out does by itself): the packet it joins tells it apart
    // in beforeCommand, so that it answers nothing that follows.
    void markArrivedBefore();
    // At the end of a run: what has come and not yet made a packet goes as one, so that
    // the log keeps every byte.
    void handOverRest();
    std::size_t bufferedBytes() const { return m_assembly.bufferedBytes(); }
    // The packet being collected, as it stands, and how many of its first bytes came before
    // the last command went out: a caller may act on an answer before its packet is cut.
    std::string_view collected() const { return m_rx.bytes(); }
    std::size_t collectedBeforeCommand() const { return m_bytesBeforeCommand; }
    // A packet waits for its time-out, which only a ticking poll sees pass.
    bool packetWaiting() const { return m_assembly.packetWaiting(); }
    // A poll is under way further up the stack (a message box opened by its observer).
    bool pollBusy() const { return m_assembly.busy(); }
    std::size_t lastPollBytes() const { return m_assembly.lastPollBytes(); }

    // Starts the command going out, or keeps it to follow the one still going out; false,
    // and the command dropped, when one waits already. What the device has said so far is
    // taken into the packet being collected first, in place of a purge.
    bool send(SendFrame frame) { return m_sender.send(std::move(frame)); }
    // Hands the port more of a command that did not go out at once, and then the one behind.
    void continueSending() { m_sender.continueSending(); }
    bool sendQueueFull() const { return m_sender.full(); }
    bool sending() const { return m_sender.sending(); }

    // Bytes of a file going out as they stand, through the same path as commands: counted
    // as sent bytes, no echo, no command. False while a command or other bytes of a file go
    // out, or a command waits.
    bool sendFileBytes(std::string bytes) { return m_sender.sendFileBytes(std::move(bytes)); }
    // As sendFileBytes, and also behind bytes of a file still going out, which are not cut.
    bool followFileBytes(std::string bytes) { return m_sender.followFileBytes(std::move(bytes)); }
    // Bytes handed to sendFileBytes that the port has not taken yet.
    std::size_t fileBytesLeft() const { return m_sender.fileBytesLeft(); }
    // Told when the port gave up bytes of a file: how many never reached it.
    std::function<void(std::size_t notSent)> fileBytesNotSent;
    // Drops what goes out: the write under way, and what the driver or the server still
    // holds for the device. What came from it stays.
    void purgeOutput();

    // While set, every poll hands what the port delivers to the sink in place of the
    // packets and the log (a protocol's program hears the device); the bytes are counted as
    // received all the same, and a capture of the line still has them. Setting it hands
    // over the packet collected so far, as at the end of a run, and gives the sink its bytes
    // too, with what was read ahead.
    void setByteSink(std::function<void(std::string_view bytes)> sink);
    bool hasByteSink() const { return static_cast<bool>(m_sink); }

    // Asks the open port whether it is still there; a port that fails it is reported lost,
    // once for each time it opened. False also with no port open.
    bool probe();
    // For a caller that sleeps until the port's readyHandle() wakes it: readable with
    // nothing to read is how a local device that has gone shows, and a port on the network
    // says itself when its connection has gone; otherwise the port is probed once every
    // LinkPort::kProbeIntervalMs. readyReported: the handle woke the caller; bytesCame:
    // bytes came since the last watch.
    void watch(bool readyReported, bool bytesCame, std::int64_t nowMs);
    // The handle woke the caller with nothing to read from a port that is still there: it
    // would do so without end, so the caller polls every millisecond instead until bytes come.
    bool readyFailed() const { return m_readyFailed; }
    // When watch() next probes the port.
    std::int64_t nextProbeMs() const { return m_nextProbeMs; }
    void startWatching(std::int64_t nowMs) { m_nextProbeMs = nowMs + LinkPort::kProbeIntervalMs; }

    // Hands every chunk of bytes that goes over the line both ways to the tap as well, until
    // it is set to nothing; the tap must outlive that.
    void setCapture(LineTap* tap) { m_port.setTap(tap, &m_clock); }

    const LinkCounters& counters() const { return m_counters; }
    // Back to "nothing measured"; the byte totals stay.
    void resetCounters() { m_counters.reset(); }

private:
    void packetCut(bool timeoutExpired);
    void handOver();
    // handOverRest, with a copy of what it handed over appended to copy when there is one.
    void handOverRestInto(std::string* copy);
    void tell(std::string& bytes, std::string& body);
    void portChanged();
    LossCause lossCause() const;
    void pollIntoSink();

    LinkObserver& m_observer;
    const ui::Clock& m_clock;
    RxBuffer m_rx;
    LinkCounters m_counters;
    LinkPort m_port;
    PacketAssembly m_assembly;
    CommandSender m_sender;
    OutputMode m_mode = OutputMode::Ascii;
    LineEnd m_lineEnd = LineEnd::Cr;
    // The last packet told ended in CR: with either end taken, an LF that opens the next one
    // is the rest of that line's CR LF, cut apart, and no line of its own.
    bool m_endedInCr = false;
    // Bytes of the packet being collected that came before the last command went out.
    std::size_t m_bytesBeforeCommand = 0;
    // The packet being told, kept from packet to packet so that cutting one allocates
    // nothing once they have grown.
    std::string m_packetBytes;
    std::string m_packetBody;
    bool m_telling = false;
    bool m_readyFailed = false;
    bool m_lossTold = false;
    std::int64_t m_nextProbeMs = 0;
    std::function<void(std::string_view)> m_sink;
    std::vector<std::uint8_t> m_sinkBuffer;
};

}  // namespace serial
