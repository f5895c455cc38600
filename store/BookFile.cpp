#include "store/BookFile.h"

#include "base/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <sys/stat.h>

namespace BookFile {

namespace {

// SQLCipher's pages at its default settings; every encrypted file is a whole number of them.
constexpr qint64 kCipherPage = 1024;

bool isJet(const QByteArray& head)
{
    // Jet 3 and Jet 4 both carry this signature after four bytes of page type.
    return head.size() >= 20 && head.mid(4, 15) == QByteArray("Standard Jet DB", 15);
}

} // namespace

Kind kindOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        // A file behind a folder the user may not enter is there all the same, and not theirs to read.
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == EACCES ? Unreadable : Missing;
    }
    if (!info.isFile() || !FileOps::isRegular(path))
        return info.exists() ? NotAFile : Missing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Unreadable;
    const qint64 size = f.size();
    if (size == 0)
        return Empty;
    const QByteArray head = f.read(100);
    if (isJet(head))
        return Jet;
    if (head.startsWith(QByteArray("SQLite format 3", 16))) {
        if (head.size() < 100)
            return Truncated;
        const auto* h = reinterpret_cast<const uchar*>(head.constData());
        qint64 pageSize = qFromBigEndian<quint16>(h + 16);
        if (pageSize == 1)
            pageSize = 65536;
        const quint32 pages = qFromBigEndian<quint32>(h + 28);
        // The page count in the header is valid only when written with the change counter.
        const bool countValid = pages > 0 && qFromBigEndian<quint32>(h + 92) == qFromBigEndian<quint32>(h + 24);
        if (countValid && size < pageSize * pages && !QFileInfo::exists(path + QStringLiteral("-journal")))
            return Truncated;
        return Plain;
    }
    // An encrypted file starts with a random salt: never all zeros, and never short of a page.
    if (size % kCipherPage != 0 || head.count('\0') == head.size())
        return Garbage;
    return Encrypted;
}

} // namespace BookFile
