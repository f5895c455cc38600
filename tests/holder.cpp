// A second process for the tests: holds the address book, or writes to it until killed.
#include "store/Connect.h"
#include "store/Database.h"
#include "store/PasswordChange.h"
#include "store/RecordSource.h"
#include "store/Statements.h"
#include "store/ValueBinding.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString password = qEnvironmentVariable("NURABE_TEST_PASSWORD");
    if (a.size() == 4 && a[1] == "hold") {
        auto db = Database::open(a[2], password, a[3] == "exclusive" ? Database::Exclusive : Database::Shared);
        std::printf(db ? "held\n" : "refused\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return db ? 0 : 1;
    }
    if (a.size() == 3 && a[1] == "probe") {
        // How the book opens for this process's user: the failure, and whether it may write.
        Database::Failure why = Database::None;
        auto db = Database::open(a[2], password, Database::Shared, &why);
        std::printf("%d %d\n", int(why), db && db->isReadOnly() ? 1 : 0);
        return 0;
    }
    if (a.size() == 3 && a[1] == "writes") {
        RecordSource src;
        ValueBinding reading(QStringLiteral("シメイ")), name(QStringLiteral("氏名"));
        src.bind(&reading);
        src.bind(&name);
        src.setConnect(Connect::source(password));
        src.setDatabaseName(a[2]);
        src.setRecordSource(Statements::allRecordsEntry());
        if (!src.refresh())
            return 1;
        for (int i = 0;; ++i) {
            qint64 id = 0;
            const QString v = QStringLiteral("値%1").arg(i).repeated(50);
            if (!src.addNew() || !src.update() || !src.moveLast() || !src.field0(&id))
                return 1;
            reading.type(v);
            name.type(v);
            if (!src.updateRecord())
                return 1;
            std::printf("%lld\n", id);
            std::fflush(stdout);
        }
    }
    if ((a.size() == 5 || a.size() == 6) && a[1] == "rekeys") {
        // Changes the password back and forth between two until killed, with the backups in the
        // folder given after them, as the password window does.
        QString from = a[3], to = a[4];
        auto db = Database::open(a[2], from, Database::Exclusive);
        if (!db)
            return 1;
        for (;;) {
            QString err;
            const QString backDir = a.size() == 6 ? a[5] : QString();
            if (PasswordChange::run(
                    *db, backDir, from, to, [] { return true; }, &err) != PasswordChange::Changed)
                return 1;
            std::swap(from, to);
            std::printf("changed\n");
            std::fflush(stdout);
        }
    }
    return 2;
}
