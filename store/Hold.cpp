#include "store/Hold.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString Hold::lockFileOf(const QString& databasePath)
{
    return databasePath + QStringLiteral(".lock");
}

bool Hold::take(const QString& databasePath, Mode mode)
{
    release();
    const QByteArray path = QFile::encodeName(lockFileOf(databasePath));
    m_lockPath = path;
    m_made = ::access(path.constData(), F_OK) != 0;
    // flock, unlike fcntl locks, conflicts between two descriptors of one process too, so a
    // window's exclusive hold is refused while another window of this process holds the file.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A book in a folder this user may only read: lock an existing lock file through a read-only
    // descriptor; where there is none, nobody else could have made one either.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            m_held = true;
            return true;
        }
    }
    if (fd < 0)
        return false;
    if (::flock(fd, (mode == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_held = true;
    return true;
}

void Hold::releaseAndTidy()
{
    if (m_fd >= 0 && m_made && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(m_lockPath.constData());
    release();
}

void Hold::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_held = false;
}
