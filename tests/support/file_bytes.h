#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

#include "support/command_file_text.h"

// Small helpers that tests of files share.

inline QByteArray qb(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A file's whole contents, or "<missing>".
inline QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
