#include "cli/SyncCommand.h"

#include "base/Settings.h"
#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "cli/PasswordSource.h"
#include "sync/CardDav.h"
#include "sync/SyncSettings.h"
#include "sync/Syncer.h"

int SyncCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    const QCommandLineOption url(
        QStringLiteral("url"),
        QStringLiteral("サーバーかアドレス帳のアドレス（省略時は印刷の画面の「同期」で設定したもの）。"),
        QStringLiteral("URL"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("サーバーのユーザー名。"),
                                  QStringLiteral("NAME"));
    const QCommandLineOption deletions(QStringLiteral("allow-deletions"),
                                       QStringLiteral("どちらかの半分より多くを削除することになっても続けます。"));
    parser.addOptions({url, user, deletions});
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QString()))
        return exit;
    const Settings settings;
    SyncSettings::Account account = SyncSettings::load(settings);
    if (parser.isSet(url)) {
        account.url = QUrl(parser.value(url));
        account.collection = QUrl();
    }
    if (parser.isSet(user))
        account.user = parser.value(user);
    if (!noneLeft(parser, io, &exit))
        return exit;
    if (!account.url.isValid() || account.url.isEmpty()) {
        refuse(QStringLiteral(
                   "サーバーのアドレスを --url で指定してください（印刷の画面の「同期」で設定すると省けます）。"),
               io, &exit);
        return exit;
    }
    if (account.user.isEmpty()) {
        refuse(QStringLiteral("サーバーのユーザー名を --user で指定してください。"), io, &exit);
        return exit;
    }
    // Refused before any password is asked for.
    if (const QString why = DavClient(account.url, QString(), QString()).refusal(); !why.isEmpty()) {
        io.say(QStringLiteral("nurabe sync: ") + why);
        return ExitCode::Usage;
    }
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    const Syncer::Lock lock(db->path());
    if (!lock.held()) {
        io.say(QStringLiteral("nurabe sync: ") + lock.why());
        return ExitCode::Failed;
    }
    // After the book's: one line each, from the same descriptor or the terminal.
    QString password;
    const int fd = parser.isSet(QStringLiteral("password-fd")) ? parser.value(QStringLiteral("password-fd")).toInt()
                                                               : io.passwordFd;
    if (!PasswordSource::read(fd, QStringLiteral("%1 のパスワード: ").arg(account.user), &password)) {
        io.say(QStringLiteral("nurabe sync: サーバーのパスワードを読めませんでした。"));
        return ExitCode::Failed;
    }
    DavClient client(account.collection.isValid() ? account.collection : account.url, account.user, password);
    client.pinCertificate(account.pinnedCertificate);
    if (const QString why = client.refusal(); !why.isEmpty()) {
        io.say(QStringLiteral("nurabe sync: ") + why);
        return ExitCode::Usage;
    }
    QUrl collection = account.collection;
    if (!collection.isValid() || collection.isEmpty()) {
        QList<CardDav::AddressBook> books;
        QString error;
        if (!CardDav::discover(client, &books, &error)) {
            io.say(QStringLiteral("nurabe sync: ") + error);
            return ExitCode::Failed;
        }
        if (books.size() > 1) {
            QString list;
            for (const CardDav::AddressBook& b : books)
                list += QStringLiteral("\n  %1  %2").arg(b.url.toString(), b.name);
            io.say(QStringLiteral("nurabe sync: アドレス帳が複数あります。--url でどれかを指定してください:") + list);
            return ExitCode::Usage;
        }
        collection = books.first().url;
    }
    Syncer::Options o;
    o.collection = collection;
    o.allowMassDeletion = parser.isSet(deletions);
    const Syncer::Outcome out = Syncer::run(*db, client, o);
    switch (out.kind) {
    case Syncer::Outcome::Done:
        io.say(Syncer::summary(out));
        return ExitCode::Done;
    case Syncer::Outcome::AskDeletion:
        io.say(
            QStringLiteral("nurabe sync: この住所録の %1 件中 %2 件、サーバーの %3 件中 %4 件を削除することになります。"
                           "何も変えていません。続けるには --allow-deletions を付けてください。")
                .arg(out.sizeHere)
                .arg(out.deleteHere)
                .arg(out.sizeThere)
                .arg(out.deleteThere));
        return ExitCode::Stopped;
    case Syncer::Outcome::Failed:
        break;
    }
    io.say(QStringLiteral("nurabe sync: ") + out.error);
    return ExitCode::Failed;
}
