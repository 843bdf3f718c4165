#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <string>

namespace testing_support {

// A file system of its own, mounted for as long as this lives: a disk small enough to be
// filled up at once. Mounting needs root; where it is not allowed, problem() says why and
// the test skips.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const char* size = "64k") {
        const QByteArray where = m_mountPoint.path().toLocal8Bit();
        const std::string options = std::string("size=") + size;
        if (!m_mountPoint.isValid())
            m_problem = QStringLiteral("no folder to mount it on");
        else if (::mount("tmpfs", where.constData(), "tmpfs", 0, options.c_str()) != 0)
            m_problem = QStringLiteral("cannot mount a small file system here: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallFileSystem() {
        if (m_problem.isEmpty()) ::umount2(m_mountPoint.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const QString& problem() const { return m_problem; }
    QString folder() const { return m_mountPoint.path(); }
    std::string path(const char* name) const {
        return (m_mountPoint.path() + '/' + QLatin1String(name)).toStdString();
    }

    // Takes up the room that is left, with a file of this name.
    void fill(const char* name) const {
        const int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string chunk(4096, 'x');
        while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }

private:
    QTemporaryDir m_mountPoint;
    QString m_problem;
};

}  // namespace testing_support
