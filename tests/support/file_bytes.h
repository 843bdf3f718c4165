#pragma once

#include <QByteArray>
#include <QFile>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

#include "support/command_file_text.h"

// Small helpers that tests of files and lists share.

inline QByteArray qb(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A file's whole contents, or "<missing>".
inline QByteArray readFile(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QStringList items(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}
