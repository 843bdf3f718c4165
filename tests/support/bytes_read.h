#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace testing_support {

// How many bytes this process has read so far, by read() and its kin, as the kernel counts
// them; -1 when it cannot tell. The difference across a call tells how much of a file it
// took, however fast the machine.
inline qint64 bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A file of `size` bytes that starts with `start` and holds zero bytes after it, without
// taking the disk space: what a disk image or a file filled by mistake looks like.
inline bool writeSparseFile(const QString& path, const QByteArray& start, qint64 size) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(start) == start.size() && f.resize(size);
}

}  // namespace testing_support
