/*
 * Forwards every SerialPort call to one of two owned ports through m_current, which only open()
 * repoints. The choice follows the name: a remote name picks m_remote, any other picks m_local.
 * open() closes the current port before switching, so the port left behind gives up its device or
 * connection.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace platform {

// The terminal's one port, of whichever kind the name that is opened means: a port on the
// network for rfc2217://HOST:PORT, a local device for any other name. Every call goes to
// the port that the last open chose.
class SwitchingSerialPort final : public SerialPort {
public:
    // Takes ownership of both ports. The local one is current until the first open(), so any call
    // made before then goes to it.
    SwitchingSerialPort(std::unique_ptr<SerialPort> local, std::unique_ptr<SerialPort> remote);
    ~SwitchingSerialPort() override;

    bool open(const std::string& name) override;
    bool opening() const override { return m_current->opening(); }
    void continueOpen() override { m_current->continueOpen(); }
    OpenError lastOpenError() const override { return m_current->lastOpenError(); }
    std::vector<ForeignLock> foreignLocks() const override { return m_current->foreignLocks(); }
    bool configure(const LineSettings& settings) override { return m_current->configure(settings); }
    std::optional<RateRefusal> rateRefusal() const override { return m_current->rateRefusal(); }
    std::vector<LineControl> takeNotKept() override { return m_current->takeNotKept(); }
    bool setDtr(bool high) override { return m_current->setDtr(high); }
    bool setRts(bool high) override { return m_current->setRts(high); }
    bool setBreak(bool on) override { return m_current->setBreak(on); }
    ModemLines modemLines() override { return m_current->modemLines(); }
    void purge() override { m_current->purge(); }
    void purgeOutput() override { m_current->purgeOutput(); }
    std::uint32_t queuedBytes() override { return m_current->queuedBytes(); }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        return m_current->read(buffer, count);
    }
    std::optional<std::size_t> write(const std::uint8_t* data, std::size_t count) override {
        return m_current->write(data, count);
    }
    void close() override { m_current->close(); }
    bool isOpen() const override { return m_current->isOpen(); }
    int readyHandle() const override { return m_current->readyHandle(); }
    bool wakesOnlyForData() const override { return m_current->wakesOnlyForData(); }
    // Loss is that of the current port only; a port not chosen is never asked.
    bool connectionLost() const override { return m_current->connectionLost(); }
    OpenError lossReason() const override { return m_current->lossReason(); }

    // Reach either port whatever m_current is. Calls through these bypass the switch, so they can
    // act on the port that is not chosen.
    SerialPort& local() { return *m_local; }
    SerialPort& remote() { return *m_remote; }

private:
    std::unique_ptr<SerialPort> m_local;
    std::unique_ptr<SerialPort> m_remote;
    // Borrowed, never owned: set to m_local at construction and repointed by each open() to one of
    // the two owned ports.
    SerialPort* m_current;
};

}  // namespace platform
