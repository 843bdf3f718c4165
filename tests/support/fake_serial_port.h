#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/serial_port.h"

namespace testing_support {

// A serial port played by the test, without a device: the bytes the device sends wait until
// the test delivers them, and what the driver takes of each write is scripted. It keeps
// every setting asked of it, and fails its probe once the test says the device has gone.
class FakeSerialPort final : public platform::SerialPort {
public:
    // The device's side.
    void deliver(const std::string& bytes) { m_incoming += bytes; }
    // What the driver takes of the next writes, one entry each: 0 while its queue is full.
    // Once they are used up it takes whatever it is given.
    std::deque<std::size_t> takes;
    // The next write fails as on a device that has gone.
    bool writeFails = false;
    // Everything the driver took, in order.
    std::string written;

    // The device is there: configure(), the probe, fails without it.
    bool present = true;
    // A port on the network: its handle wakes for its protocol too, and it says itself when
    // its connection has gone, and why.
    bool remote = false;
    bool lost = false;
    platform::RemoteFailure lossCause = platform::RemoteFailure::ConnectionLost;

    bool open(const std::string& name) override {
        if (!present) return false;
        m_name = name;
        m_open = true;
        return true;
    }
    bool configure(const platform::LineSettings& settings) override {
        settingsAsked = settings;
        return m_open && present;
    }
    void purge() override { m_incoming.clear(); }
    std::uint32_t queuedBytes() override {
        return m_open ? static_cast<std::uint32_t>(m_incoming.size()) : 0;
    }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, m_incoming.size());
        std::copy_n(m_incoming.begin(), n, buffer);
        m_incoming.erase(0, n);
        return n;
    }
    std::optional<std::size_t> write(const std::uint8_t* data, std::size_t count) override {
        if (writeFails || !present) return std::nullopt;
        std::size_t n = count;
        if (!takes.empty()) {
            n = std::min(count, takes.front());
            takes.pop_front();
        }
        written.append(reinterpret_cast<const char*>(data), n);
        return n;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool wakesOnlyForData() const override { return !remote; }
    bool connectionLost() const override { return remote && lost; }
    platform::OpenError lossReason() const override {
        platform::OpenError reason;
        if (connectionLost()) reason.remote = lossCause;
        return reason;
    }

    std::optional<platform::LineSettings> settingsAsked;
    const std::string& openedName() const { return m_name; }

private:
    std::string m_incoming;
    std::string m_name;
    bool m_open = false;
};

}  // namespace testing_support
