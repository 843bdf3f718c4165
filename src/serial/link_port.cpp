/*
 * Wraps one platform serial port and the port list for the link. open() resolves the chosen name,
 * records the line settings and either finishes at once or, for a port still opening, leaves the
 * end to continueOpen(). Both paths end in opened() or in one of the reason strings. Writes never
 * block: write() stores the bytes and a deadline, continueWriting() hands pieces to the driver on
 * each call until they are all taken, the driver fails or the deadline passes, and abandonWrite()
 * reports what never went out. The owner hears of these events through bytesTaken, writeAbandoned
 * and stateChanged, and a set tap hears every byte read or taken.
 */
#include "link_port.h"

#include <algorithm>
#include <cstdint>

#include "baud_rate.h"
#include "line_time.h"
#include "open_failure.h"
#include "platform/port_identity.h"

namespace serial {

LinkPort::LinkPort(platform::SerialPort& port, platform::PortList& ports) : m_port(port), m_ports(ports) {}

bool LinkPort::open(const LineChoice& choice) {
    // The name is kept even when the open fails, so name() and identity() compare against the last
    // choice.
    m_name = choice.portName;
    const BaudRateChoice baud = readBaudRate(choice.baudText);
    // All four reasons are cleared first, so each one tells only of this open. With no port
    // chosen, all of them stay empty.
    m_openFailure.clear();
    m_openNotice.clear();
    m_rateProblem.clear();
    m_remoteProblem.clear();

    // A device still held after an open whose settings were refused is released first, as
    // is a port still opening.
    if (!m_open && m_port.isOpen()) m_port.close();
    m_opening = false;

    if (m_name.empty()) return false;
    // Nothing is asked of a device at a rate that is none.
    if (baud.fault != BaudRateFault::None) {
        m_rateProblem = unusableRateReason(baud, choice.baudText);
        return false;
    }
    // The list's name is mapped to the device that the platform port opens.
    const std::string device = m_ports.resolve(m_name);
    if (!m_port.open(device)) {
        notOpened(m_port.lastOpenError());
        return false;
    }

    m_lineSettings.baudRate = baud.rate;
    m_lineSettings.byteSize = static_cast<std::uint8_t>(choice.byteSize);
    m_lineSettings.parity = static_cast<std::uint8_t>(choice.parity);
    // A stop-bits choice of -1 (none chosen) is sent as 0, the same as "1".
    m_lineSettings.stopBits = static_cast<std::uint8_t>(choice.stopIndex < 0 ? 0 : choice.stopIndex);
    m_lineSettings.flow = choice.flow;
    m_lineSettings.dtr = choice.dtr;
    m_lineSettings.rts = choice.rts;

    if (m_port.opening()) {
        // The settings go out with the open; the server's answer ends it.
        m_port.configure(m_lineSettings);
        m_opening = true;
        changed();
        return true;
    }
    // m_open is set before probe() because probe() answers false while it is unset. For a local
    // port, this probe is the first time the settings are applied.
    m_open = true;
    if (!probe()) {
        m_open = false;
        // A refused speed is reported in rateProblem(); any other refusal is reported in
        // openFailure().
        if (const std::optional<platform::RateRefusal> refusal = m_port.rateRefusal())
            m_rateProblem = rateRefusedReason(device, *refusal);
        else
            m_openFailure = settingsRefusedReason(device);
        return false;
    }
    opened();
    return true;
}

bool LinkPort::continueOpen() {
    // False both when no open is under way and while it still goes on; opening() tells the two
    // apart.
    if (!m_opening) return false;
    m_port.continueOpen();
    if (m_port.opening()) return false;
    m_opening = false;
    // stateChanged is told on both outcomes, since opened() calls changed() too.
    if (m_port.isOpen()) {
        m_open = true;
        opened();
    } else {
        notOpened(m_port.lastOpenError());
        changed();
    }
    return true;
}

void LinkPort::opened() {
    // The identity is paired with the name it was read under, so identity() goes empty once name()
    // changes, unless identityMovedTo() moved it.
    m_identity = m_ports.identity(m_name);
    m_identityName = m_name;
    m_openNotice = foreignLocksNotice(m_port.foreignLocks());
    changed();
}

void LinkPort::notOpened(const platform::OpenError& error) {
    // Exactly one reason is set: remote failures go to remoteProblem, all others go to
    // openFailure.
    if (error.remote != platform::RemoteFailure::None)
        m_remoteProblem = remoteFailureReason(error);
    else
        m_openFailure = openFailureReason(error);
}

void LinkPort::close() {
    if (m_opening) {
        m_port.close();
        m_opening = false;
        changed();
        return;
    }
    if (!m_open) return;
    purge();
    m_port.close();
    m_open = false;
    changed();
}

void LinkPort::purge() {
    // A write still under way is aborted with the rest of the pending output.
    abandonWrite();
    m_port.purge();
}

void LinkPort::purgeOutput() {
    abandonWrite();
    if (m_open) m_port.purgeOutput();
}

bool LinkPort::probe() {
    // A device held after its settings were refused is not a live connection either.
    return m_open && m_port.configure(m_lineSettings);
}

std::string LinkPort::movedPortName(const std::string& lostName, const std::string& identity) const {
    return platform::movedPortName(lostName, identity, m_ports.identityLinks()).value_or(std::string());
}

void LinkPort::write(const std::string& bytes, std::int64_t nowMs) {
    // A new write replaces any write under way, which is first reported as abandoned.
    abandonWrite();
    m_outgoing = bytes;
    m_outgoingDone = 0;
    // The deadline depends on the byte count and the line settings.
    m_writeDeadlineMs = nowMs + writeAllowanceMs(bytes.size(), m_lineSettings);
    continueWriting(nowMs);
    // stateChanged is told only when bytes remain, because only then must the poller come back to
    // continueWriting().
    if (writing()) changed();
}

void LinkPort::extendWrite(const std::string& bytes, std::int64_t nowMs) {
    if (!writing()) return write(bytes, nowMs);
    m_outgoing += bytes;
    // The extra bytes lengthen the existing deadline instead of restarting it from now.
    m_writeDeadlineMs += writeAllowanceMs(bytes.size(), m_lineSettings);
    continueWriting(nowMs);
}

void LinkPort::continueWriting(std::int64_t nowMs) {
    while (writing()) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(m_outgoing.data()) + m_outgoingDone;
        // No value means the driver failed, and the write is given up. Zero means the driver is
        // full for now, and the rest waits for the next call.
        const std::optional<std::size_t> taken = m_port.write(data, m_outgoing.size() - m_outgoingDone);
        if (!taken) return abandonWrite();
        if (*taken == 0) break;
        if (m_tap)
            m_tap->lineBytes(Direction::Sent, std::string_view(m_outgoing).substr(m_outgoingDone, *taken),
                             m_tapClock->steadyMs());
        m_outgoingDone += *taken;
        if (bytesTaken) bytesTaken(*taken);
    }
    // For example, with 10 bytes where the driver takes 4 and then 0, 6 remain. If nowMs has
    // reached the deadline, writeAbandoned gets 6 of 10.
    if (!writing()) {
        m_outgoing.clear();
        m_outgoingDone = 0;
    } else if (nowMs >= m_writeDeadlineMs) {
        abandonWrite();
    }
}

void LinkPort::abandonWrite() {
    if (!writing()) return;
    const std::size_t total = m_outgoing.size();
    const std::size_t notSent = total - m_outgoingDone;
    // The buffer is cleared before the callback runs, so writing() is false inside it and the
    // callback may start a new write.
    m_outgoing.clear();
    m_outgoingDone = 0;
    if (writeAbandoned) writeAbandoned(notSent, total);
}

std::size_t LinkPort::read(std::uint8_t* buffer, std::size_t count) {
    const std::size_t got = m_port.read(buffer, count);
    if (m_tap && got > 0)
        m_tap->lineBytes(Direction::Received, std::string_view(reinterpret_cast<const char*>(buffer), got),
                         m_tapClock->steadyMs());
    return got;
}

void LinkPort::status() {
    m_rxQueueCount = m_port.queuedBytes();
}

void LinkPort::status(std::size_t readAhead) {
    // For example, 100 queued bytes and 20 read ahead give 120. The sum is capped at UINT32_MAX.
    const std::size_t waiting = std::size_t{m_port.queuedBytes()} + readAhead;
    m_rxQueueCount = static_cast<std::uint32_t>(std::min<std::size_t>(waiting, UINT32_MAX));
}

bool LinkPort::setDtr(bool high) {
    // The settings change only when the port accepted the new line state.
    if (!m_open || !m_port.setDtr(high)) return false;
    m_lineSettings.dtr = high;
    return true;
}

bool LinkPort::setRts(bool high) {
    if (!m_open || !m_port.setRts(high)) return false;
    m_lineSettings.rts = high;
    return true;
}

}  // namespace serial
