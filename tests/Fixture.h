/*
 * Creates an encrypted or plain SQLite book in a folder that goes when the fixture object does, so
 * paths taken from it must not outlive it. Table supplies only the empty file and the column
 * names. Each insert or read opens its own connection and closes it again, so nothing is held
 * between calls. Setup or SQL errors caught here abort the test program through qFatal.
 */
#pragma once

// A temporary address book for one test, filled and read back with plain SQL so that the checks
// do not depend on the record sources under test.
#include "store/Table.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

using Rows = QList<QStringList>;

// A file's permission bits as the shell shows them (0600).
inline unsigned modeOf(const QString& path)
{
    struct stat st;
    // The mask drops the file type: 0100600 becomes 0600. A failed stat gives 0xffff, which no
    // masked mode can equal.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0xffff;
}

struct Book {
    // Declared before path, whose initializer calls dir.path(); members are built in this order.
    QTemporaryDir dir;
    QString path;
    QString password;

    explicit Book(const QList<QStringList>& rows = {}, const QString& pw = QString())
        : path(dir.path() + QStringLiteral("/NDATA.mdb")), password(pw)
    {
        QString err;
        if (!Table::createEmpty(path, &err, pw))
            qFatal("cannot create fixture: %s", qPrintable(err));
        for (const QStringList& r : rows)
            insert(r);
    }

    sqlite3* connect() const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // The key has to be set before the first statement reads the file. The caller closes the
        // connection.
        if (!password.isEmpty())
            sqlite3_key(db, password.toUtf8().constData(), int(password.toUtf8().size()));
        return db;
    }

    // Values for fields 1.. in table order; missing ones stay empty.
    qint64 insert(const QStringList& values) const
    {
        sqlite3* db = connect();
        QString sql = QStringLiteral("INSERT INTO 個人住所録 (");
        QString marks;
        for (int i = 0; i < values.size(); ++i) {
            // Index 0 is the identifier, so value i belongs to field i + 1; two values give two
            // quoted columns and "?,?".
            sql += (i ? QStringLiteral(",") : QString()) + QLatin1Char('"') + Table::fields()[i + 1] + QLatin1Char('"');
            marks += i ? QStringLiteral(",?") : QStringLiteral("?");
        }
        sql += QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
        // SQLite rejects an empty column list, so a record without values needs this form.
        if (values.isEmpty())
            sql = QStringLiteral("INSERT INTO 個人住所録 DEFAULT VALUES");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray b = values[i].toUtf8();
            // Parameters count from 1, and SQLITE_TRANSIENT makes SQLite copy the bytes, since b
            // dies with each pass.
            sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("fixture insert failed: %s", sqlite3_errmsg(db));
        // An unfinalized statement would make sqlite3_close refuse with SQLITE_BUSY.
        sqlite3_finalize(st);
        const qint64 id = sqlite3_last_insert_rowid(db);
        sqlite3_close(db);
        return id;
    }

    // Every row, identifier first, in identifier order.
    QList<QStringList> rows(const QString& where = QString()) const
    {
        QList<QStringList> out;
        sqlite3* db = connect();
        sqlite3_stmt* st = nullptr;
        // The where text must bring its own WHERE keyword, as row() does.
        const QString sql = QStringLiteral("SELECT * FROM 個人住所録 ") + where + QStringLiteral(" ORDER BY 1");
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            qFatal("fixture read failed: %s", sqlite3_errmsg(db));
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList r;
            // A NULL column has no bytes and so reads back as an empty string.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                r << QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                       sqlite3_column_bytes(st, c));
            out << r;
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    QStringList row(qint64 id) const
    {
        const auto r = rows(QStringLiteral("WHERE 個人住所録ID = %1").arg(id));
        // An empty list means that no record has this identifier, as after a deletion.
        return r.isEmpty() ? QStringList() : r.first();
    }
};
