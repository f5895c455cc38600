#include "cli/ImportCommand.h"

#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "exchange/Exchange.h"
#include "store/BookExchange.h"

#include <QFile>

int ImportCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("読むだけで、住所録には何も書きません。"));
    const QCommandLineOption addLookAlikes(
        QStringLiteral("add-duplicates"),
        QStringLiteral(
            "住所録にすでにあるらしい住所（氏名と住所、またはｼﾒｲと電話番号が同じ）も追加します。既定は飛ばします。"));
    parser.addOptions({dryRun, addLookAlikes});
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QStringLiteral("ファイル（- は標準入力）")))
        return exit;
    if (parser.positionalArguments().size() != 1) {
        io.say(QStringLiteral("nurabe import: ファイルを一つ指定して下さい。"));
        return ExitCode::Usage;
    }
    const QString file = parser.positionalArguments().first();
    QByteArray bytes;
    if (file == QLatin1String("-")) {
        bytes = io.in.readAll();
    } else {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            io.say(QStringLiteral("nurabe import: %1 を開けません。").arg(file));
            return ExitCode::Failed;
        }
        bytes = f.readAll();
    }
    const ReadResult r = Exchange::read(bytes);
    for (const Issue& i : r.issues)
        io.say(QStringLiteral("nurabe import: ") + i.message);
    if (r.fatal) {
        io.say(QStringLiteral("nurabe import: 何も取り込んでいません。"));
        return ExitCode::Failed;
    }
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    const QList<qint64> alike = BookExchange::lookAlikes(*db, r.contacts);
    QList<bool> take;
    int lookAlikes = 0, extras = 0;
    for (qsizetype i = 0; i < r.contacts.size(); ++i) {
        lookAlikes += alike[i] != 0;
        extras += int(r.contacts[i].extras.size());
        take << (alike[i] == 0 || parser.isSet(addLookAlikes));
    }
    io.say(QStringLiteral(
               "%1、%2：%3 件（読めなかったもの %4 件、住所録にすでにあるらしいもの %5 件、項目のない値 %6 個）")
               .arg(r.format, r.encoding)
               .arg(r.contacts.size())
               .arg(r.unreadable)
               .arg(lookAlikes)
               .arg(extras));
    const int skipped = int(std::count(take.begin(), take.end(), false));
    if (parser.isSet(dryRun)) {
        io.print(QStringLiteral("追加 %1 件、スキップ %2 件、読めなかった %3 件（試しに読んだだけです）")
                     .arg(r.contacts.size() - skipped)
                     .arg(skipped)
                     .arg(r.unreadable));
        return ExitCode::Done;
    }
    const BookExchange::ImportOutcome o = BookExchange::add(*db, r.contacts, take, [&io, &r](int done) {
        if (r.contacts.size() >= 5000 && done % 5000 == 0 && done > 0)
            io.say(QStringLiteral("%1 / %2 件").arg(done).arg(r.contacts.size()));
        return true;
    });
    if (!o.error.isEmpty()) {
        io.say(QStringLiteral("nurabe import: 取り込めませんでした。住所録は元のままです。"));
        return ExitCode::Failed;
    }
    io.print(
        QStringLiteral("追加 %1 件、スキップ %2 件、読めなかった %3 件").arg(o.added).arg(skipped).arg(r.unreadable));
    return skipped || r.unreadable ? ExitCode::Skipped : ExitCode::Done;
}
