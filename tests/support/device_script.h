#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/expectation.h"
#include "support/scripted_device.h"

namespace testing_support {

// Bytes written with the command files' "$XX" escapes.
inline std::string escaped(const QString& text) {
    const std::optional<std::string> bytes = runner::readEscapes(text.toStdString());
    if (!bytes) qFatal("bad escape in %s", qPrintable(text));
    return *bytes;
}

// "COMMAND -> DELAY BYTES; DELAY BYTES", "COMMAND -> vanish", or "@open -> ..." for what
// the device sends once the port is open; COMMAND and BYTES take "$XX" escapes.
inline void playScript(ScriptedDevice& device, const QStringList& script) {
    for (const QString& line : script) {
        const qsizetype arrow = line.indexOf(" -> ");
        std::vector<ScriptedDevice::Send> sends;
        for (const QString& send : line.mid(arrow + 4).split("; ")) {
            if (send == "vanish") {
                sends.push_back({0, {}, true});
                continue;
            }
            const qsizetype blank = send.indexOf(' ');
            sends.push_back({send.left(blank).toInt(), escaped(send.mid(blank + 1))});
        }
        if (line.startsWith("@open"))
            device.onOpen(std::move(sends));
        else
            device.answer(escaped(line.left(arrow)), std::move(sends));
    }
}

}  // namespace testing_support
