#pragma once

#include <QString>

// What a file looks like from its first bytes and its size, before anything opens it: enough to
// tell an address book that needs its password from one that is damaged or is no database.
namespace BookFile {

enum Kind {
    Missing,
    NotAFile,   // a folder, say
    Unreadable, // no permission to read it
    Empty,
    Plain,     // an SQLite file without encryption, whole as far as its header tells
    Truncated, // an SQLite file shorter than its header says
    Encrypted, // as an SQLCipher file looks: whole pages of what seems random
    Jet,       // a database of the old Windows program
    Garbage,
};

Kind kindOf(const QString& path);

} // namespace BookFile
