#include "store/Table.h"

#include "base/Secret.h"

#include "base/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace Table {

const QStringList& fields()
{
    static const QStringList f = {
        IdField,
        QStringLiteral("シメイ"),
        QStringLiteral("氏名"),
        QStringLiteral("郵便番号"),
        QStringLiteral("住所"),
        QStringLiteral("E-Mail"),
        QStringLiteral("自宅TEL"),
        QStringLiteral("携帯TEL"),
        QStringLiteral("自宅FAX"),
        QStringLiteral("会社直通TEL"),
        QStringLiteral("会社内線番号"),
        QStringLiteral("予備１"),
        QStringLiteral("予備２"),
        QStringLiteral("予備３"),
        QStringLiteral("検索キー１"),
        QStringLiteral("検索キー２"),
    };
    return f;
}

bool isField(const QString& name)
{
    return fields().contains(name);
}

QString createSql()
{
    // AUTOINCREMENT so that an identifier, once given, is never handed out again.
    QString sql = QStringLiteral("CREATE TABLE \"%1\" (\"%2\" INTEGER PRIMARY KEY AUTOINCREMENT").arg(Name, IdField);
    for (qsizetype i = 1; i < fields().size(); ++i)
        sql += QStringLiteral(", \"%1\" TEXT DEFAULT ''").arg(fields()[i]);
    sql += QStringLiteral(");\n");
    for (const QString& f : {QStringLiteral("シメイ"), QStringLiteral("検索キー１"), QStringLiteral("検索キー２")})
        sql += QStringLiteral("CREATE INDEX \"idx_%1\" ON \"%2\"(\"%1\");\n").arg(f, Name);
    return sql;
}

bool createEmpty(const QString& path, QString* error, const QString& password)
{
    if (QFileInfo::exists(path)) {
        *error = QStringLiteral("already exists");
        return false;
    }
    // Private from the first byte: the file will hold addresses.
    if (!FileOps::createPrivate(path)) {
        *error = QStringLiteral("cannot create the file");
        return false;
    }
    sqlite3* db = nullptr;
    const QByteArray p = path.toUtf8();
    int rc = sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK && !password.isEmpty()) {
        const Secret::Utf8 k(password);
        rc = sqlite3_key(db, k.bytes().constData(), int(k.bytes().size()));
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, ("BEGIN;" + createSql() + "COMMIT;").toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        QFile::remove(path);
    return rc == SQLITE_OK;
}

} // namespace Table
