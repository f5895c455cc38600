#pragma once

#include "exchange/Kana.h"
#include "exchange/ReadResult.h"

#include <QByteArray>
#include <functional>

class QIODevice;

// vCard 2.1, 3.0 and 4.0 in, 3.0 and 4.0 out, with the readings kept: Apple's and Google's
// X-PHONETIC-LAST-NAME / X-PHONETIC-FIRST-NAME, SORT-STRING, 2.1's SOUND;X-IRMC-N, 4.0's
// N;SORT-AS and RFC 9554's PHONETIC. Fields no other program has travel in X-NURABE-
// properties of ours, as does any value a standard property would not carry exactly, so that a
// round trip gives back every field as it was.
namespace VCard {

// Every card of a file, one at a time to `take` (the result's contacts stay empty); a card that
// cannot be read is reported by its number and skipped.
// `encoding` names the file's encoding (TextCodec::FileEncoding::force), else it is found.
ReadResult read(QIODevice& in, const std::function<void(Contact&&)>& take, const QString& encoding = {});
// The same, collected.
ReadResult read(const QByteArray& bytes);

struct WriteOptions {
    WriteOptions(int v = 3, Kana::Form r = Kana::AsStored, const QByteArray& id = {}) : version(v), readings(r), uid(id)
    {
    }
    int version; // 3 or 4
    Kana::Form readings;
    QByteArray uid;       // written as UID when given
    quint32 fields = ~0u; // the fields (bit 1 << field) whose properties are written
};
QByteArray write(const Contact& c, const WriteOptions& options);
// The same, appended to `out`.
void append(QByteArray& out, const Contact& c, const WriteOptions& options);
// The same from the book's bytes, without making text of them first.
void append(QByteArray& out, const ContactBytes& c, const WriteOptions& options);

// The card `server` with the properties our fields come from replaced by `c`'s, in the card's
// own version; every other property (a photo, a birthday, labels, further numbers, the UID) kept
// as it was. LF alone is accepted for CR LF.
QByteArray merged(const QByteArray& server, const Contact& c, const WriteOptions& options);

// A line folded at 75 octets, never inside a UTF-8 character, with its CR LF.
QByteArray fold(const QByteArray& line);

} // namespace VCard
