#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/port_identity.h"

namespace platform {

// Parity as the line's settings number it: none, odd, even, mark, space.
enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };

// Who holds the line back when the other side cannot take more.
enum class FlowControl : std::uint8_t {
    None = 0,
    RtsCts = 1,   // the hardware lines
    XonXoff = 2,  // the DC1 and DC3 bytes, both ways
};

// The settings of the line; the transfer itself is always raw. The defaults are the line as
// the terminal has always opened it: no parity, no flow control, DTR and RTS low.
struct LineSettings {
    std::uint32_t baudRate = 0;
    std::uint8_t byteSize = 0;  // 5 to 8
    std::uint8_t parity = 0;    // a Parity: 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t stopBits = 0;  // 0: one, 1: one and a half, 2: two
    FlowControl flow = FlowControl::None;
    bool dtr = false;  // the state of DTR and RTS at open; toggled later with setDtr(), setRts()
    bool rts = false;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// One setting of the line, as a message names what the device did not keep.
enum class LineControl : std::uint8_t {
    Parity,
    ByteSize,
    StopBits,
    FlowControl,
    Dtr,
    Rts,
    Break,
    ModemLines,  // the device tells nothing of CTS, DSR, DCD, RI
};

// The modem-status lines as the device last told them; nothing where it does not tell (a
// pseudo-terminal has no such lines).
struct ModemLines {
    std::optional<bool> cts{};
    std::optional<bool> dsr{};
    std::optional<bool> dcd{};
    std::optional<bool> ri{};
    friend bool operator==(const ModemLines&, const ModemLines&) = default;
};

// Another program that has a device open.
struct PortHolder {
    int pid = 0;
    std::string program{};  // its command name; empty when the system does not tell
    friend bool operator==(const PortHolder&, const PortHolder&) = default;
};

// Why a port on the network did not open, or closed.
enum class RemoteFailure {
    None,
    NotResolved,      // the host name is unknown; systemText has the resolver's words
    Refused,          // the host refused the connection: nothing listens on that port
    Unreachable,      // the host or its network cannot be reached; systemText says how
    NoAnswer,         // no connection, or no answer from the server, within the time allowed
    SettingsRefused,  // the server refused the line settings, or offers no control of the line
    ConnectionLost,   // the server closed the connection, or it broke
};

// Why an open failed, as far as the system tells.
struct OpenError {
    std::string device{};               // the path that was opened
    int systemError = 0;                // errno; EBUSY also when another holder was found
    std::string systemText{};           // the system's wording of systemError
    std::vector<PortHolder> holders{};  // the other programs found holding the device
    std::string lockFile{};             // the lock file that named the holder, if that is how it was found
    // When permission was refused: the device's owner and group (names, or numbers where the
    // system has no name) and its type and permission bits as stat() gives them.
    std::string deviceGroup{};
    std::string deviceOwner{};
    unsigned deviceMode = 0;
    RemoteFailure remote = RemoteFailure::None;  // for a port on the network
};

// A file under the name of one of our lock files that is no lock file (a link, a pipe, a
// file too large): it was neither trusted nor removed, so other programs may not see our
// lock under that name.
struct ForeignLock {
    std::string file{};
    std::string what{};  // what stands there instead, in the user's words (UTF-8)
    friend bool operator==(const ForeignLock&, const ForeignLock&) = default;
};

// A line rate the driver would not run at.
struct RateRefusal {
    std::uint32_t asked = 0;
    std::uint32_t kept = 0;  // what the line runs at instead; 0 when the driver does not tell
    friend bool operator==(const RateRefusal&, const RateRefusal&) = default;
};

// One serial device. Every call is made from the user-interface thread and returns at once
// (a write to a slow line takes what the driver takes).
//
// Opening a local device is done when open() returns. A port on the network takes longer:
// open() returns true as soon as the name is understood, with the port opening(), and the
// connection, the negotiation and the server's acknowledgement of the line settings follow
// within a deadline of its own. The caller gives the settings to configure() at once, as
// for a local device, and then calls continueOpen() whenever readyHandle() polls readable
// and on a timer tick (the deadline is noticed only then), until opening() is false:
// isOpen() then tells whether the port opened, and lastOpenError() why not. close() cancels
// an open under way. While opening, no data moves. For a local device opening() is always
// false and continueOpen() does nothing, so a caller written for both changes nothing for it.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the device for reading and writing, exclusively: a device that another
    // program holds does not open.
    virtual bool open(const std::string& name) = 0;

    // Whether an open started by open() has yet to finish; see above.
    virtual bool opening() const { return false; }
    virtual void continueOpen() {}

    // Why the last open failed; empty after one that succeeded.
    virtual OpenError lastOpenError() const { return {}; }

    // What stood in the way of the last open's lock files, whether it succeeded or not.
    virtual std::vector<ForeignLock> foreignLocks() const { return {}; }

    // Applies the line settings. Doubles as the liveness probe: it fails on a device that
    // has vanished, and when nothing is open.
    virtual bool configure(const LineSettings& settings) = 0;

    // Set when the last configure failed because the driver refused the rate, or made
    // another of it than was asked.
    virtual std::optional<RateRefusal> rateRefusal() const { return std::nullopt; }

    // The settings that the device did not keep since the last call, each named once: what
    // configure() asked and the driver made otherwise (a pseudo-terminal keeps no parity and
    // always 8 data bits), a control line or break it cannot carry, a server on the network
    // that ignored one of them. The port stays open for all of these.
    virtual std::vector<LineControl> takeNotKept() { return {}; }

    // Sets DTR or RTS while the port is open, never waiting. False where nothing is open or
    // the device failed; a device without the line takes it quietly and names it in
    // takeNotKept().
    virtual bool setDtr(bool /*high*/) { return false; }
    virtual bool setRts(bool /*high*/) { return false; }
    // Starts (true) or ends (false) a break: the caller times its length, so that nothing
    // waits for it.
    virtual bool setBreak(bool /*on*/) { return false; }
    // The modem-status lines now: read from the device (cheap enough for a once-a-second
    // tick), or as the server last reported them.
    virtual ModemLines modemLines() { return {}; }

    // Discards whatever waits in either direction.
    virtual void purge() = 0;
    // Discards what waits to go out only, so that what the device says meanwhile is kept: a
    // sending given up stops at the port, not a driver's queue later. Nothing where the
    // device cannot.
    virtual void purgeOutput() {}

    // Bytes waiting in the input queue now.
    virtual std::uint32_t queuedBytes() = 0;

    // Never waits: returns what could be read at once, up to count.
    virtual std::size_t read(std::uint8_t* buffer, std::size_t count) = 0;

    // Hands the driver as many bytes as it takes now, never waiting: how many it took (0
    // while its queue is full), or nothing when the device has failed.
    virtual std::optional<std::size_t> write(const std::uint8_t* data, std::size_t count) = 0;

    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // A descriptor that polls readable while bytes wait (or the device has gone), so that
    // the terminal need not ask every millisecond; -1 where there is none.
    virtual int readyHandle() const { return -1; }

    // Whether readyHandle() polls readable only for data and for a device that has gone, so
    // that a wake-up with nothing to read means the device has gone. A port on the network
    // is also woken by its protocol's own messages, which queuedBytes() and read() take in
    // and do not count; it knows when its connection has gone and says so in
    // connectionLost().
    virtual bool wakesOnlyForData() const { return true; }
    virtual bool connectionLost() const { return false; }
    // Why the connection went after it had opened (remote tells how), while connectionLost().
    virtual OpenError lossReason() const { return {}; }
};

// The serial devices this machine offers, in a stable order.
class PortList {
public:
    virtual ~PortList() = default;
    virtual std::vector<std::string> scan() = 0;

    // The device that opening a listed (or typed) name means.
    virtual std::string resolve(const std::string& name) const { return name; }

    // What a listed name is, for a person choosing among ports (the product, its maker,
    // the USB ids...), one fact per line; empty when nothing is known.
    virtual std::string describe(const std::string& /*name*/) const { return {}; }

    // What tells the device behind a listed name apart when it comes back under another name
    // (an IdentityLink's identity); empty when nothing does.
    virtual std::string identity(const std::string& /*name*/) const { return {}; }

    // The identity links there are now. Cheap enough for a once-a-second tick.
    virtual std::vector<IdentityLink> identityLinks() const { return {}; }

    // Whether the device a listed name stands for is there now. Cheap, like identityLinks().
    virtual bool present(const std::string& /*name*/) const { return true; }
};

}  // namespace platform
