#pragma once

#include <QString>

// A shared or exclusive hold on the address book that lasts as long as this object, across
// processes. SQLite's own locks last only for a transaction, so the hold is an advisory lock on a
// lock file beside the database; a rename of the database keeps the lock file and so the hold.
class Hold {
public:
    enum Mode { Shared, Exclusive };

    Hold() = default;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }

    // Fails at once, without waiting, when a conflicting hold exists anywhere.
    bool take(const QString& databasePath, Mode mode);
    void release();
    // Releases the hold, and takes the lock file away when this hold made it and nobody else
    // holds it: a file that turned out not to be a book (or could not be opened) is left as it was.
    void releaseAndTidy();
    bool held() const { return m_held; }

    static QString lockFileOf(const QString& databasePath);

private:
    int m_fd = -1;
    bool m_held = false;
    bool m_made = false; // the lock file did not exist before take()
    QByteArray m_lockPath;
};
