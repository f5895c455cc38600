#include "postal/PostalData.h"

#include "base/FileOps.h"
#include "postal/PlaceText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariant>
#include <sqlite3.h>

namespace {

// The file is UTF-16: its text is read as it is stored.
QString text(sqlite3_stmt* st, int column)
{
    const auto* v = static_cast<const QChar*>(sqlite3_column_text16(st, column));
    return v ? QString(v, sqlite3_column_bytes16(st, column) / 2) : QString();
}

// Runs a query with its parameters (text or numbers), each row to `row`; false when it cannot.
template <typename Row> bool query(sqlite3* db, const char* sql, const QVariantList& params, Row row)
{
    sqlite3_stmt* st = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return false;
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params[i].typeId() == QMetaType::Int) {
            sqlite3_bind_int(st, int(i + 1), params[i].toInt());
            continue;
        }
        const QString v = params[i].toString();
        sqlite3_bind_text16(st, int(i + 1), v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

constexpr const char* kPlaces =
    "SELECT p.code, c.pref, c.city, p.town, c.pref_kana, c.city_kana, p.town_kana, p.street, p.business "
    "FROM place AS p JOIN city AS c ON c.id = p.city ";

PostalData::Place placeOf(sqlite3_stmt* st)
{
    return {QStringLiteral("%1").arg(sqlite3_column_int(st, 0), 7, 10, QLatin1Char('0')),
            text(st, 1),
            text(st, 2),
            text(st, 3),
            text(st, 4),
            text(st, 5),
            text(st, 6),
            text(st, 7),
            text(st, 8)};
}

// The leading 大字 or 字 that addresses are written with or without.
qsizetype azaLength(const QString& s)
{
    if (s.startsWith(QStringLiteral("大字")))
        return 2;
    if (s.startsWith(QStringLiteral("字")))
        return 1;
    return 0;
}

bool kyotoStyle(const QString& rest)
{
    for (const char* w : {"通", "上ル", "下ル", "西入", "東入", "上る", "下る"})
        if (rest.contains(QString::fromUtf8(w)))
            return true;
    return false;
}

} // namespace

PostalData::PostalData(const QString& path)
{
    // A regular file of sensible size (the whole country's is about 10 MB); a FIFO in its place
    // would hold the opening for ever.
    if (!FileOps::isRegularWithin(path, qint64(256) << 20)) {
        m_unavailable = QStringLiteral("郵便番号のデータ（%1）がありません。").arg(QFileInfo(path).fileName());
        return;
    }
    // Read-only and never written: several programs may read it at once.
    const QByteArray p = path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK || !loadCities()) {
        sqlite3_close(m_db);
        m_db = nullptr;
        m_cities.clear();
        m_unavailable = QStringLiteral("郵便番号のデータ（%1）が壊れています。").arg(QFileInfo(path).fileName());
    }
}

PostalData::~PostalData()
{
    sqlite3_close(m_db);
}

QString PostalData::installedPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/postal.db");
}

PostalData& PostalData::installed()
{
    return at(installedPath());
}

PostalData& PostalData::at(const QString& path)
{
    static QHash<QString, std::shared_ptr<PostalData>> opened;
    std::shared_ptr<PostalData>& d = opened[path];
    if (!d)
        d = std::make_shared<PostalData>(path);
    return *d;
}

QString PostalData::about() const
{
    QString out;
    query(m_db, "SELECT value FROM about WHERE key = 'source'", {}, [&](sqlite3_stmt* st) { out = text(st, 0); });
    return out;
}

bool PostalData::loadCities()
{
    m_cities.clear();
    const bool ok = query(m_db, "SELECT id, pref, city, pref_key, city_key FROM city", {}, [&](sqlite3_stmt* st) {
        City c{sqlite3_column_int(st, 0), text(st, 1), text(st, 2), text(st, 3), text(st, 4), QString()};
        // "紫波郡矢巾町" is often written "矢巾町".
        if (const qsizetype gun = c.cityKey.indexOf(QStringLiteral("郡")); gun > 0 && gun + 1 < c.cityKey.size())
            c.shortKey = c.cityKey.mid(gun + 1);
        m_cities << c;
    });
    return ok && !m_cities.isEmpty();
}

const QList<PostalData::Town>& PostalData::townsOf(int city)
{
    auto it = m_towns.find(city);
    if (it != m_towns.end())
        return *it;
    QList<Town> towns;
    query(m_db,
          "SELECT town, coalesce(town_key, town), max(business = '') FROM place WHERE city = ? AND town <> '' "
          "GROUP BY town ORDER BY min(rowid)",
          {city}, [&](sqlite3_stmt* st) {
              const QString town = text(st, 0), key = text(st, 1);
              // Only a name with a number in kanji reads differently with numbers left as written.
              static const QString numerals = QStringLiteral("〇一二三四五六七八九十百千");
              const bool numbered = std::any_of(town.begin(), town.end(), [](QChar c) { return numerals.contains(c); });
              towns << Town{town, key, numbered ? PlaceText::normalized(town, false).text : key,
                            sqlite3_column_int(st, 2) != 0};
          });
    return *m_towns.insert(city, towns);
}

QList<PostalData::Place> PostalData::byCode(const QString& typed)
{
    QList<Place> out;
    const QString code = PlaceText::code(typed);
    if (code.isEmpty())
        return out;
    query(m_db, (QByteArray(kPlaces) + "WHERE p.code = ? ORDER BY p.rowid").constData(), {code.toInt()},
          [&](sqlite3_stmt* st) { out << placeOf(st); });
    return out;
}

PostalData::Match PostalData::match(const QString& address)
{
    Match m;
    if (!m_db)
        return m;
    const PlaceText::Normalized n = PlaceText::normalized(address);
    const QString& a = n.text;
    // The prefecture, when written; then the longest city that follows.
    QString writtenPref;
    for (const City& c : std::as_const(m_cities))
        if (a.startsWith(c.prefKey)) {
            writtenPref = c.pref;
            break;
        }
    const City* city = nullptr;
    qsizetype at = 0;
    for (const City& c : std::as_const(m_cities)) {
        if (!writtenPref.isEmpty() && c.pref != writtenPref)
            continue;
        const qsizetype from = writtenPref.isEmpty() ? 0 : c.prefKey.size();
        const QStringView rest = QStringView(a).sliced(from);
        for (const QString& k : {c.cityKey, c.shortKey})
            if (!k.isEmpty() && rest.startsWith(k) && from + k.size() > at) {
                city = &c;
                at = from + k.size();
            }
    }
    if (!city)
        return m;
    m.pref = city->pref;
    m.city = city->city;
    m.cityId = city->id;
    // The town: the longest whose name follows, with or without its 大字 or 字; in Kyoto, after
    // the street and its direction (烏丸通七条下る東塩小路町).
    const QString rest = a.mid(at);
    const qsizetype restAza = azaLength(rest);
    qsizetype best = 0;
    bool bestExact = false;
    const Town* town = nullptr;
    for (const Town& t : townsOf(city->id)) {
        const qsizetype tAza = azaLength(t.key);
        for (const auto& [skipRest, skipTown] :
             {std::pair<qsizetype, qsizetype>{0, 0}, {restAza, tAza}, {0, tAza}, {restAza, 0}}) {
            const QStringView name = QStringView(t.key).sliced(skipTown);
            if (name.isEmpty() || !QStringView(rest).sliced(skipRest).startsWith(name))
                continue;
            // As long, a town where people live (Japan Post's 南矢幅 beside a business's 大字南矢幅)
            // wins, then a name as written over one found by leaving out 字 (石塚, not 字石塚).
            const bool exact = skipRest == 0 && skipTown == 0;
            const qsizetype length = skipRest + name.size();
            const bool better =
                !town || length > best ||
                (length == best && (t.residential != town->residential ? t.residential : exact && !bestExact));
            if (better) {
                best = length;
                bestExact = exact;
                town = &t;
            }
        }
    }
    // In Kyoto the town follows the street and its direction: the one that ends last.
    if (kyotoStyle(rest)) {
        for (const Town& t : townsOf(city->id)) {
            if (t.key.size() < 2)
                continue;
            const qsizetype i = rest.indexOf(t.key);
            // Ending at the same place, the longer name is the town (東塩小路町, not 塩小路町).
            if (i >= 0 &&
                (i + t.key.size() > best || (i + t.key.size() == best && town && t.key.size() > town->key.size()))) {
                best = i + t.key.size();
                town = &t;
            }
        }
    }
    // A match that ends inside a number (金田1|2 of 金田一十二番地) is no match: the town is then
    // looked for with numbers left as written.
    const auto original = [&n, &address](qsizetype i) {
        return i < n.from.size() ? qsizetype(n.from[i]) : address.size();
    };
    qsizetype end = original(at + best);
    if (town && at + best < n.from.size() && at + best > 0 && n.from[at + best] == n.from[at + best - 1]) {
        town = nullptr;
        end = original(at);
    }
    const qsizetype cityEnd = original(at);
    m.cityEnd = cityEnd;
    m.prefEnd = writtenPref.isEmpty() ? 0 : original(city->prefKey.size());
    const PlaceText::Normalized literal = PlaceText::normalized(address.mid(cityEnd), false);
    for (const Town& t : townsOf(city->id)) {
        if (t.literal.isEmpty() || !literal.text.startsWith(t.literal))
            continue;
        const qsizetype e = cityEnd + (t.literal.size() < literal.from.size() ? literal.from[t.literal.size()]
                                                                              : address.size() - cityEnd);
        if (e > end) {
            end = e;
            town = &t;
        }
    }
    if (town)
        m.town = town->town;
    m.end = end;
    while (m.end > 0 && (address[m.end - 1] == u' ' || address[m.end - 1] == QChar(0x3000)))
        --m.end;
    return m;
}

PostalData::Split PostalData::split(const QString& address)
{
    const Match m = match(address);
    if (!m.found())
        return {QString(), address};
    qsizetype from = m.end;
    while (from < address.size() && (address[from] == u' ' || address[from] == QChar(0x3000)))
        ++from;
    return {address.left(m.end), address.mid(from)};
}

QList<PostalData::Place> PostalData::byAddress(const QString& address)
{
    return placesOf(match(address));
}

QList<PostalData::Place> PostalData::placesOf(const Match& m)
{
    QList<Place> out;
    if (!m.found())
        return out;
    query(m_db,
          (QByteArray(kPlaces) + "WHERE p.city = ? AND p.town = ? AND p.business = '' ORDER BY p.rowid").constData(),
          {m.cityId, m.town}, [&](sqlite3_stmt* st) { out << placeOf(st); });
    return out;
}

QString PostalData::onlyCodeOf(const QString& address)
{
    // Only a town settles it: a city's catch-all code would hide a misspelt town.
    const Match m = match(address);
    if (m.town.isEmpty())
        return {};
    QString only;
    for (const Place& p : placesOf(m)) {
        if (!only.isEmpty() && only != p.code)
            return {};
        only = p.code;
    }
    return only.isEmpty() ? QString() : only.left(3) + QLatin1Char('-') + only.mid(3);
}

PostalData::Verdict PostalData::check(const QString& postal, const QString& address)
{
    if (postal.trimmed().isEmpty())
        return NoCode;
    if (PlaceText::code(postal).isEmpty())
        return NotSevenDigits;
    if (!m_db)
        return CannotTell;
    const QList<Place> places = byCode(postal);
    if (places.isEmpty())
        return NoSuchCode;
    const Match m = match(address);
    if (!m.found())
        return CannotTell;
    const QString typed = PlaceText::normalized(address).text;
    for (const Place& p : places) {
        if (p.pref != m.pref || p.city != m.city)
            continue;
        if (p.town.isEmpty() || m.town.isEmpty() || p.town == m.town)
            return Fits;
        // A large office's own code (〒600-8502) goes with the street and number Japan Post gives
        // it, which the towns of the city may read otherwise (河原町通松原上る｜幸竹町, 北一条西｜４丁目).
        if (!p.business.isEmpty()) {
            const QString town = PlaceText::normalized(p.town).text;
            if (typed.contains(town) ||
                PlaceText::normalized(p.town + p.street).text.contains(PlaceText::normalized(m.town).text))
                return Fits;
        }
    }
    return Mismatch;
}

QString PostalData::describe(Verdict v)
{
    switch (v) {
    case NoCode:
        return QStringLiteral("郵便番号がありません");
    case NotSevenDigits:
        return QStringLiteral("郵便番号が７桁ではありません（枠は空けて印刷します）");
    case NoSuchCode:
        return QStringLiteral("その郵便番号はありません");
    case Mismatch:
        return QStringLiteral("〒と住所が合いません");
    case Fits:
    case CannotTell:
        break;
    }
    return {};
}
