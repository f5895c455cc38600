/*
 * Checks, reads, copies and replaces files by path, mostly through POSIX calls. copyReplacing ties
 * the writing steps together: createPrivate makes a temporary file beside the target, copyInto
 * fills it, and replace sets its mode, syncs it and renames it. isRegularWithin and standing judge
 * by stat without opening anything, while readRegular opens first and then asks the descriptor.
 */
#include "base/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOps {

QString realPath(const QString& path)
{
    // canonicalFilePath is empty when nothing exists there; the fallback is made absolute but
    // keeps its links.
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QFileInfo(path).absoluteFilePath() : real;
}

bool createPrivate(const QString& path)
{
    // O_EXCL makes the test and the creation one step, and refuses a symbolic link standing there
    // too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

unsigned privateModeFor(const QString& target)
{
    struct stat st;
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return 0600;
    // A target of 0644 gives 0600, and 0400 stays 0400.
    return st.st_mode & 0600;
}

namespace {

bool syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool isRegular(const QString& path)
{
    return isRegularWithin(path, std::numeric_limits<qint64>::max());
}

bool isRegularWithin(const QString& path, qint64 maxBytes)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes;
}

Standing standing(const QString& path, qint64 maxBytes)
{
    if (isRegularWithin(path, maxBytes))
        return Standing::Regular;
    struct stat st; // the entry itself, a link that leads nowhere included
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? Standing::Other : Standing::None;
}

bool readRegular(const QString& path, qint64 maxBytes, QByteArray* out)
{
    out->clear();
    // O_NONBLOCK lets the open of a FIFO with no writer return at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    // Asked of the open descriptor, so the answer holds for what is read below even if the path is
    // swapped meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return false;
    }
    out->resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < out->size()) {
        const ssize_t n = ::read(fd, out->data() + got, size_t(out->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        // The file may have shrunk since fstat; the truncate below drops the part of the buffer
        // never filled.
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    out->truncate(got);
    return true;
}

bool syncFile(const QString& path)
{
    return syncPath(path, O_RDONLY);
}

bool syncDir(const QString& dir)
{
    return syncPath(dir, O_RDONLY | O_DIRECTORY);
}

bool replace(const QString& temp, const QString& target)
{
    return replace(temp, target, privateModeFor(target));
}

bool replace(const QString& temp, const QString& target, unsigned mode)
{
    const QByteArray t = QFile::encodeName(temp);
    // Mode and contents are settled before the rename, since from then on the target's name leads
    // to this file.
    if (::chmod(t.constData(), mode) != 0 || !syncFile(temp))
        return false;
    if (::rename(t.constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    syncDir(QFileInfo(target).absolutePath());
    return true;
}

bool copyInto(const QString& from, const QString& to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The kernel copies without the data passing through this process.
    qint64 left = in.size();
    while (left > 0) {
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(left), 0);
        if (n <= 0)
            break;
        left -= n;
    }
    if (left > 0) { // copy_file_range refused (another file system, say): copy through a buffer
        // With 10 MB to copy and 4 MB done, left is 6 MB and both files are placed at 4 MB.
        in.seek(in.size() - left);
        out.seek(in.size() - left);
        QByteArray buf;
        while (!(buf = in.read(1 << 20)).isEmpty() && out.write(buf) == buf.size())
            left -= buf.size();
    }
    // left stays above zero when the source ends early or a write falls short, so a partial copy
    // is reported as false.
    return left == 0 && in.error() == QFileDevice::NoError && out.flush();
}

bool copyReplacing(const QString& from, const QString& to)
{
    // For /data/NDATA.mdb this is /data/.NDATA.mdb.tmp; being in the same folder keeps the rename
    // within one file system.
    const QString temp =
        QFileInfo(to).absolutePath() + QStringLiteral("/.") + QFileInfo(to).fileName() + QStringLiteral(".tmp");
    // A leftover from an interrupted copy would make createPrivate fail.
    QFile::remove(temp);
    if (!createPrivate(temp))
        return false;
    if (!copyInto(from, temp) || !replace(temp, to)) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace FileOps
