#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace platform {

// The requests the termios port makes of a line it has open, so that a test can play a
// driver that keeps or drops what it is asked. This class makes them of the system; each
// returns 0, or the errno of the refusal.
class TermiosCalls {
public:
    virtual ~TermiosCalls() = default;

    virtual int getAttributes(int fd, termios& attributes);
    // Applied at once (TCSANOW).
    virtual int setAttributes(int fd, const termios& attributes);
    // TIOCMGET fills `bits`; TIOCMBIS and TIOCMBIC raise and drop the lines `bits` names.
    virtual int modemBits(int fd, unsigned long request, int& bits);
    // TIOCSBRK or TIOCCBRK.
    virtual int breakControl(int fd, unsigned long request);
    // As line_speed.h has them.
    virtual std::optional<std::uint32_t> lineRate(int fd);
    virtual int setLineRate(int fd, std::uint32_t rate);
    // Whether the line is the slave side of a pseudo-terminal, which has no wire: it takes
    // a break without a word and sends nothing.
    virtual bool isPseudoTerminal(int fd);
};

}  // namespace platform
