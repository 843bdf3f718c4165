#pragma once

#include <sys/ioctl.h>
#include <termios.h>

#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/termios_calls.h"

namespace testing_support {

// A driver played by the test behind the termios port: it keeps the attributes it is given
// except the bits the test tells it to drop, reports the modem lines the test sets, and
// notes each modem-line and break request, so that a test sees what the port asked. As the
// C library does, it says EINVAL for attributes whose data size or parity bit the driver
// changed, having applied them.
class RecordingTermios final : public platform::TermiosCalls {
public:
    // Bits the driver clears from what it is given, as one that cannot do them, and those it
    // sets whatever it is given (a pseudo-terminal's CS8).
    tcflag_t dropsControl = 0;
    tcflag_t dropsInput = 0;
    tcflag_t forcesControl = 0;
    // The errno of every modem-line request (0: the device has the lines), of every break
    // request, and whether the line is a pseudo-terminal's.
    int modemError = 0;
    int breakError = 0;
    bool pseudoTerminal = false;
    // What TIOCMGET reports.
    int modemState = 0;
    // An errno makes the attributes fail from now on, as a device that has gone.
    int attributesError = 0;

    termios asked{};  // what the port gave first
    bool askedAny = false;
    termios line{};  // what the driver made of it
    std::uint32_t rate = 9600;
    QStringList requests;

    int getAttributes(int, termios& attributes) override {
        if (attributesError != 0) return attributesError;
        attributes = line;
        return 0;
    }
    int setAttributes(int, const termios& attributes) override {
        if (attributesError != 0) return attributesError;
        if (!askedAny) asked = attributes;
        askedAny = true;
        line = attributes;
        line.c_cflag = (line.c_cflag & ~dropsControl) | forcesControl;
        line.c_iflag &= ~dropsInput;
        const tcflag_t checked = CSIZE | PARENB;
        return (line.c_cflag & checked) == (attributes.c_cflag & checked) ? 0 : EINVAL;
    }
    int modemBits(int, unsigned long request, int& bits) override {
        if (request == TIOCMGET) {
            requests << QStringLiteral("TIOCMGET");
            if (modemError == 0) bits = modemState;
            return modemError;
        }
        QString noted = request == TIOCMBIS ? QStringLiteral("TIOCMBIS") : QStringLiteral("TIOCMBIC");
        if ((bits & TIOCM_DTR) != 0) noted += QStringLiteral(" DTR");
        if ((bits & TIOCM_RTS) != 0) noted += QStringLiteral(" RTS");
        requests << noted;
        return modemError;
    }
    int breakControl(int, unsigned long request) override {
        requests << (request == TIOCSBRK ? QStringLiteral("TIOCSBRK") : QStringLiteral("TIOCCBRK"));
        return breakError;
    }
    std::optional<std::uint32_t> lineRate(int) override {
        if (attributesError != 0) return std::nullopt;
        return rate;
    }
    int setLineRate(int, std::uint32_t asked) override {
        rate = asked;
        return 0;
    }
    bool isPseudoTerminal(int) override { return pseudoTerminal; }

    // The requests noted since the last call.
    QStringList takeRequests() {
        QStringList taken;
        taken.swap(requests);
        return taken;
    }
};

}  // namespace testing_support
