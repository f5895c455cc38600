#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct sqlite3;

// Japan Post's postal codes with their places, from the read-only postal.db the build makes in
// the application folder (never the address book). A missing or damaged file leaves every
// look-up empty and says so in unavailable().
class PostalData {
public:
    struct Place {
        QString code; // seven digits
        QString pref, city, town;
        QString prefKana, cityKana, townKana; // half-width katakana, as Japan Post gives them
        QString street;                       // a business's own number and building
        QString business;                     // its name; empty for a town's code
        // Prefecture, city and town (and a business's street) as Japan Post writes them.
        QString address() const { return pref + city + town + street; }
        QString reading() const
        {
            QStringList parts{prefKana, cityKana, townKana};
            parts.removeAll(QString());
            return parts.join(QLatin1Char(' '));
        }
    };

    // Where an address's place name (prefecture, city, town as the data spells them, however
    // typed) ends; what follows is the block number and the building.
    struct Match {
        QString pref, city, town; // as the data spells them; town empty when only the city was found
        qsizetype end = 0;        // in the address as typed: the place name is address.left(end)
        qsizetype prefEnd = 0;    // where the prefecture as written ends (0: not written)
        qsizetype cityEnd = 0;    // where the city (and ward) ends
        int cityId = 0;
        bool found() const { return !city.isEmpty(); }
    };

    explicit PostalData(const QString& path);
    ~PostalData();
    PostalData(const PostalData&) = delete;
    PostalData& operator=(const PostalData&) = delete;

    // The data beside the running program, opened at its first use.
    static PostalData& installed();
    // The data at `path`, opened once for the program's life (a window asks at each use).
    static PostalData& at(const QString& path);

    bool available() const { return m_db != nullptr; }
    // Why the look-ups give nothing, for the user; empty while available.
    QString unavailable() const { return m_unavailable; }
    QString about() const; // the data's source and date, for the user

    // The places of a code (any form PlaceText::code takes); empty when it does not exist.
    QList<Place> byCode(const QString& code);
    // The place name an address begins with.
    Match match(const QString& address);
    // An address cut where its place name ends, for printing never to break inside the name:
    // {"東京都千代田区千代田", "一丁目1番1号 千代田ビル"}. The place is empty when the data knows none.
    struct Split {
        QString place, rest;
    };
    Split split(const QString& address);
    // The town codes (businesses' own codes left out) of the place an address begins with.
    QList<Place> byAddress(const QString& address);
    // The code ("100-0001") of an address whose town has exactly one; empty otherwise.
    QString onlyCodeOf(const QString& address);
    // Where the data lives beside the running program.
    static QString installedPath();

    enum Verdict { Fits, NoCode, NotSevenDigits, NoSuchCode, Mismatch, CannotTell };
    // Whether a record's postal code belongs to its address. CannotTell when the address names
    // no place the data knows (Latin letters, another country) or the data is missing.
    Verdict check(const QString& postal, const QString& address);
    static QString describe(Verdict v);

private:
    struct City {
        int id;
        QString pref, city, prefKey, cityKey, shortKey; // shortKey: without its 郡
    };
    struct Town {
        QString town, key, literal; // literal: the key with its numbers left in kanji
        bool residential = false;   // has a code of its own, not only businesses'
    };
    bool loadCities();
    QList<Place> placesOf(const Match& m);
    const QList<Town>& townsOf(int city);

    sqlite3* m_db = nullptr;
    QString m_unavailable;
    QList<City> m_cities;
    QHash<int, QList<Town>> m_towns; // by city, filled as cities are met
};
