#pragma once

#include "sync/DavClient.h"

#include <QLockFile>
#include <QString>
#include <QUrl>
#include <functional>

class Database;

// One two-way sync of the book with one address book on a CardDAV server. Records added,
// changed or deleted on either side meet; where both sides changed the same field the server's
// value wins and the local one is kept among the conflicts; a sync that would delete more than
// half of either side stops before changing anything unless told it may.
namespace Syncer {

struct Options {
    QUrl collection;
    bool allowMassDeletion = false;
    std::function<void(const QString& step, int done, int total)> progress;
};

struct Outcome {
    enum Kind { Done, Failed, AskDeletion };
    Kind kind = Failed;
    int addedHere = 0, changedHere = 0, deletedHere = 0;
    int addedThere = 0, changedThere = 0, deletedThere = 0;
    int conflicts = 0;
    int postponed = 0; // changed on the server while we wrote: taken up by the next sync
    int paired = 0;    // cards new on the server paired with records already here (an import's)
    int blank = 0;     // records here with nothing in any field, never sent
    int extras = 0;    // values of the cards taken in that the book has no field for (kept on the server)
    // AskDeletion: how many would go, out of how many.
    int deleteHere = 0, sizeHere = 0, deleteThere = 0, sizeThere = 0;
    QString error;
};

Outcome run(Database& db, DavClient& client, const Options& options);

// One sync of a book at a time: two at once (a timer's and the button's) would each add what the
// other is adding. Held, beside the book, from before the first request to after the last.
class Lock {
public:
    explicit Lock(const QString& bookPath);
    bool held() const { return m_why.isEmpty(); }
    QString why() const { return m_why; } // for the user, when not held

private:
    QLockFile m_file;
    QString m_why;
};

// The counts as the user reads them.
QString summary(const Outcome& o);

} // namespace Syncer
