#pragma once

#include <QString>

// The few file operations that keep an address book safe on disk: files that may hold addresses
// are made private, written beside their target, flushed, and renamed into place.
namespace FileOps {

// The file a path names once symbolic links are followed; the path itself when it does not exist.
QString realPath(const QString& path);

// True for a regular file, links followed. A FIFO or a device named as a book or an import file
// would make a read wait for ever, or never end.
bool isRegular(const QString& path);
// A regular file (through links) of at most `maxBytes`, told without opening it: a FIFO, a device
// or a folder in a file's place, or a file far larger than any the program writes there, is taken
// for no file at all, since opening or reading it could wait for ever or for long.
bool isRegularWithin(const QString& path, qint64 maxBytes);
// What stands at `path`: nothing, such a file, or anything else (to be passed over, never opened).
enum class Standing { None, Regular, Other };
Standing standing(const QString& path, qint64 maxBytes);
// The first `maxBytes` of such a file, opened without waiting (what stood there at the check may
// have been swapped since); false, and nothing read, for anything else.
bool readRegular(const QString& path, qint64 maxBytes, QByteArray* out);

// Creates a new, empty file readable and writable by its owner only; fails if one is there.
bool createPrivate(const QString& path);

// The mode a file holding addresses gets in place of `target`: the target's own, never wider
// than owner read and write; owner read and write when there is no target.
unsigned privateModeFor(const QString& target);

bool syncFile(const QString& path);
bool syncDir(const QString& dir);

// Gives `temp` the mode for `target`, flushes it, renames it over `target` and flushes the
// folder, so that the target is the old file or the whole new one at every moment.
bool replace(const QString& temp, const QString& target);
bool replace(const QString& temp, const QString& target, unsigned mode);

// The bytes of `from` written over those of the existing file `to`, flushed to the system; not
// synced.
bool copyInto(const QString& from, const QString& to);

// A byte copy written to a private temporary file beside `to` and renamed over it.
bool copyReplacing(const QString& from, const QString& to);

} // namespace FileOps
