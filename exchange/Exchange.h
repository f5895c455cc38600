#pragma once

#include "exchange/Address.h"
#include "exchange/Kana.h"
#include "exchange/ReadResult.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// The formats addresses go out in and come in from, by the names the command line uses.
namespace Exchange {

enum Format {
    VCard3,
    VCard4,
    OurCsv,
    OurCsvCp932,
    GoogleCsv,
    OutlookCsv,
    AtenaCsv,
    KanseiCsv,
    NengaCsv,
    DesignKitCsv,
    KitamuraCsv
};

// "vcard3", "vcard4", "csv", "csv-cp932", "csv-google", "csv-outlook", "csv-atena" (宛名職人),
// "csv-kansei" (完成はがき), "csv-nenga" (年賀状の宛名印刷), "csv-designkit" (はがきデザインキット),
// "csv-kitamura" (カメラのキタムラ); false for another name.
bool formatNamed(const QString& name, Format* f);
QStringList formatNames();
QString nameOf(Format f);
QString suffixOf(Format f); // "vcf" or "csv"

// Any file the program can take in: vCard or one of the CSV dialects, its encoding found. From a
// device, the contacts go to `take` one at a time, on the caller's thread, while the device is
// read on a thread of its own a few hundred contacts ahead (nothing else may use the device
// until this returns): a file of any length takes the memory of those few hundred. From bytes,
// they are collected in the result.
// `encoding` names the file's encoding when its bytes fit more than one (one of
// encodingNames(); a byte order mark still says UTF-16); empty, it is found from the bytes.
ReadResult read(QIODevice& in, const std::function<void(Contact&&)>& take, const QString& encoding = {});
ReadResult read(const QByteArray& bytes);
QStringList encodingNames();
bool encodingNamed(const QString& name);

// Writes contacts one at a time. A format in CP932 refuses a record with a character CP932
// cannot hold (nothing is written for it), naming the record and the field; the caller may
// then write the whole file in UTF-8 instead, with the user's consent.
class Writer {
public:
    Writer(Format f, Kana::Form readings, bool utf8Instead = false);
    QByteArray begin() const; // what the file starts with: a byte order mark, a header
    // A card carries `uid` as its UID; a CSV has nowhere to put one.
    bool add(const Contact& c, qint64 id, int record, QByteArray* out, Issue* refused,
             const QByteArray& uid = {}) const;
    // The same from the book's bytes: a vCard is written from them as they are.
    bool add(const ContactBytes& c, qint64 id, int record, QByteArray* out, Issue* refused,
             const QByteArray& uid = {}) const;
    bool writesUids() const;
    // Where an address's city ends, for the lists that keep it in a column of its own.
    void splitAddressesBy(Address::Splitter split) { m_split = std::move(split); }
    // What the format had no room for so far, by what it was, with how many values of each.
    QList<QPair<QString, int>> leftOut() const { return m_leftOut; }

private:
    Address::Splitter m_split;
    mutable QList<QPair<QString, int>> m_leftOut;
    Format m_format;
    Kana::Form m_readings;
    bool m_cp932;
};

} // namespace Exchange
