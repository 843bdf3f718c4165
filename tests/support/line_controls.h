/*
 * Turns the line controls a port failed to keep into one line of their enumerator names, separated
 * by blanks, so that a test can compare or print them as text.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/serial_port.h"

namespace testing_support {

// The settings a port did not keep, named as a test writes them: "Parity ByteSize".
inline QString controlNames(const std::vector<platform::LineControl>& controls) {
    QStringList names;
    // Names follow the order of the vector, and a control listed twice is named twice; a value
    // with no case below adds no name.
    for (const platform::LineControl control : controls) {
        switch (control) {
            case platform::LineControl::Parity:
                names << QStringLiteral("Parity");
                break;
            case platform::LineControl::ByteSize:
                names << QStringLiteral("ByteSize");
                break;
            case platform::LineControl::StopBits:
                names << QStringLiteral("StopBits");
                break;
            case platform::LineControl::FlowControl:
                names << QStringLiteral("FlowControl");
                break;
            case platform::LineControl::Dtr:
                names << QStringLiteral("Dtr");
                break;
            case platform::LineControl::Rts:
                names << QStringLiteral("Rts");
                break;
            case platform::LineControl::Break:
                names << QStringLiteral("Break");
                break;
            case platform::LineControl::ModemLines:
                names << QStringLiteral("ModemLines");
                break;
        }
    }
    // An empty vector gives an empty text, and two controls give "Parity ByteSize".
    return names.join(QLatin1Char(' '));
}

}  // namespace testing_support
