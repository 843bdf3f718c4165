#include "command_sender.h"

#include <algorithm>

#include "link_counters.h"
#include "link_port.h"

namespace serial {

CommandSender::CommandSender(LinkPort& port, LinkCounters& counters, const ui::Clock& clock)
    : m_port(port), m_counters(counters), m_clock(clock) {
    m_port.bytesTaken = [this](std::size_t bytes) { handedOver(bytes); };
    m_port.writeAbandoned = [this](std::size_t notSent, std::size_t total) { givenUp(notSent, total); };
}

bool CommandSender::sending() const {
    return m_port.writing();
}

bool CommandSender::send(SendFrame frame) {
    if (full()) return false;
    m_waiting = std::move(frame);
    // A command still going out is not cut short: this one follows it.
    if (!m_port.writing()) start();
    return true;
}

void CommandSender::continueSending() {
    if (m_port.writing()) m_port.continueWriting(m_clock.steadyMs());
    if (m_waiting && !m_port.writing()) start();
}

bool CommandSender::sendFileBytes(std::string bytes) {
    if (m_port.writing() || m_waiting || bytes.empty()) return false;
    m_fileWrite = true;
    m_goingOutLeft = bytes.size();
    m_port.write(bytes, m_clock.steadyMs());
    return true;
}

bool CommandSender::followFileBytes(std::string bytes) {
    if (!m_port.writing() || !m_fileWrite) return sendFileBytes(std::move(bytes));
    if (m_waiting || bytes.empty()) return false;
    m_goingOutLeft += bytes.size();
    m_port.extendWrite(bytes, m_clock.steadyMs());
    return true;
}

void CommandSender::start() {
    const SendFrame frame = std::move(*m_waiting);
    m_waiting.reset();
    if (started) started(frame.echo);
    // In place of a purge: what the device has said so far goes into the packet being
    // collected instead of being thrown away, and the command before this one has
    // already gone out whole.
    if (beforeWrite) beforeWrite();
    m_goingOutLeft = frame.bytes.size();
    m_port.write(frame.bytes, m_clock.steadyMs());
}

// Counted as the port takes them, so that the totals show what really went out; a command
// counts as sent once all of it has.
void CommandSender::handedOver(std::size_t bytes) {
    m_counters.addTxBytes(static_cast<std::int32_t>(bytes));
    m_goingOutLeft -= std::min(bytes, m_goingOutLeft);
    if (m_goingOutLeft > 0) return;
    if (m_fileWrite)
        m_fileWrite = false;
    else
        m_counters.countSend();
}

void CommandSender::givenUp(std::size_t notSent, std::size_t total) {
    if (m_fileWrite) {
        // A file's piece is no command: the one waiting behind it still goes.
        m_fileWrite = false;
        m_goingOutLeft = 0;
        if (fileBytesNotSent) fileBytesNotSent(notSent);
        return;
    }
    // The port took no more; the command behind the one given up goes no further either.
    m_goingOutLeft = 0;
    m_waiting.reset();
    if (this->notSent) this->notSent(notSent, total);
}

}  // namespace serial
