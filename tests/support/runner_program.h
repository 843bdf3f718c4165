#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "support/child_program.h"

namespace testing_support {

// Where the programs a test starts keep their port locks: a folder of this test program's
// own, so that nothing else on the machine (another test run, a terminal the user has
// open) shares or disturbs them.
inline QString lockFolder() {
    static const QTemporaryDir folder;
    return folder.path();
}

// sarvik-run as a user starts it: the built program, in a folder the test gives, with no
// display, no Qt platform and no runtime folder in its environment (it must need none),
// the system's own texts in English, so that they read the same on every machine, and its
// locks in the test's own folder.
inline ChildProgram::Setup sarvikRun(const QString& folder, const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& a : arguments) args.push_back(a.toStdString());
    return {SARVIK_RUN_PROGRAM,
            std::move(args),
            folder.toStdString(),
            {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "LANGUAGE"},
            {"LC_ALL=C.UTF-8", "SARVIK_LOCK_DIR=" + lockFolder().toStdString()}};
}

// What sarvik-run wrote on standard error, one line each, with the times that vary from
// run to run shown as "N" and the port's path as "PORT".
#ifdef SARVIK_CAPTURE_PROGRAM
// sarvik-capture in the same way.
inline ChildProgram::Setup sarvikCapture(const QString& folder, const QStringList& arguments) {
    ChildProgram::Setup setup = sarvikRun(folder, arguments);
    setup.program = SARVIK_CAPTURE_PROGRAM;
    return setup;
}
#endif

inline QStringList reportedLines(const std::string& errors, const std::string& port) {
    QString text = QString::fromStdString(errors);
    text.replace(QRegularExpression(QStringLiteral("\\(\\d+ мс\\)")), QStringLiteral("(N мс)"));
    text.replace(QRegularExpression(QStringLiteral("через \\d+ мс")), QStringLiteral("через N мс"));
    if (!port.empty()) text.replace(QString::fromStdString(port), QStringLiteral("PORT"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The ports' names in what sarvik-run wrote shown as P1, P2...: each name whole, so that
// /dev/pts/1 is not taken for the start of /dev/pts/10, which a busy machine hands out as well.
inline QString namedPorts(QString text, const std::vector<std::string>& names) {
    for (std::size_t k = 0; k < names.size(); ++k)
        text.replace(QRegularExpression(QRegularExpression::escape(QString::fromStdString(names[k])) + "(?!\\d)"),
                     "P" + QString::number(k + 1));
    return text;
}

}  // namespace testing_support
