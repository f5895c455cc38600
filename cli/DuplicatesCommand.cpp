#include "cli/DuplicatesCommand.h"

#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "store/Duplicates.h"

int DuplicatesCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    const QCommandLineOption merge(
        QStringLiteral("merge"),
        QStringLiteral("同じ人らしい記録を組ごとに、いちばん古い記録（ID の小さいもの）に統合します。"
                       "ほかの記録は削除します。すべて一度に行い、失敗すれば何も変えません。"));
    const QCommandLineOption keep(
        QStringLiteral("keep"),
        QStringLiteral("--merge で項目ごとに残す値：oldest（古い記録から順に、最初の空でない値。既定）、"
                       "newest（新しい記録の空でない値）。"),
        QStringLiteral("RULE"), QStringLiteral("oldest"));
    const QCommandLineOption keepExtra(
        QStringLiteral("keep-extra"),
        QStringLiteral("--merge で残らなかった値を、残る記録の空いている予備１～３に「項目名：値」で入れます。"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("--merge でどうなるかを表示するだけで、住所録は変えません。"));
    parser.addOptions({merge, keep, keepExtra, dryRun});
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QString()))
        return exit;
    if (!parser.positionalArguments().isEmpty()) {
        io.say(
            QStringLiteral("nurabe duplicates: 余分な引数があります: %1").arg(parser.positionalArguments().join(' ')));
        return ExitCode::Usage;
    }
    if (!chosen(parser, {{QStringLiteral("keep"), {QStringLiteral("oldest"), QStringLiteral("newest")}}}, io, &exit))
        return exit;
    const QString rule = parser.value(keep);
    if (!parser.isSet(merge) && (parser.isSet(keep) || parser.isSet(keepExtra) || parser.isSet(dryRun))) {
        refuse(QStringLiteral("--keep、--keep-extra、--dry-run は --merge と使います。"), io, &exit);
        return exit;
    }
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    QList<QList<Record>> groups;
    if (!Duplicates::find(*db, &groups)) {
        io.say(QStringLiteral("nurabe duplicates: 住所録を読めませんでした。"));
        return ExitCode::Failed;
    }
    QString out;
    int records = 0;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        out += QStringLiteral("%1 組目（%2 件）\n").arg(g + 1).arg(groups[g].size());
        for (const Record& r : groups[g])
            out += QStringLiteral("  ") + Duplicates::describe(r) + QLatin1Char('\n');
        records += int(groups[g].size());
    }
    if (!out.isEmpty())
        io.print(out.chopped(1));
    if (groups.isEmpty()) {
        io.say(QStringLiteral("同じ人らしい記録はありません。"));
        return ExitCode::Done;
    }
    if (parser.isSet(merge)) {
        QList<Duplicates::Merge> merges;
        QString result;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const QList<Duplicates::Merge> group = Duplicates::mergesOf(
                groups[g], rule == QLatin1String("newest") ? Duplicates::Newest : Duplicates::Oldest,
                parser.isSet(keepExtra));
            Record after = group.last().survivor;
            after.contact = Duplicates::mergedValues(group.last());
            QStringList away;
            for (const Duplicates::Merge& m : group)
                away << QStringLiteral("ID %1").arg(m.mergedAway.id);
            result += QStringLiteral("%1 組目：%2 を削除し、残る記録は\n  %3\n")
                          .arg(g + 1)
                          .arg(away.join(QStringLiteral("、")), Duplicates::describe(after));
            merges += group;
        }
        io.print(result.chopped(1));
        if (parser.isSet(dryRun)) {
            io.say(QStringLiteral("%1 組を統合し、%2 件を削除します（試しに見ただけです）。")
                       .arg(groups.size())
                       .arg(merges.size()));
            return ExitCode::Done;
        }
        QString error;
        if (!Duplicates::merge(*db, merges, &error)) {
            io.say(QStringLiteral("nurabe duplicates: 統合できませんでした。住所録は元のままです。") + error);
            return ExitCode::Failed;
        }
        io.say(QStringLiteral(
                   "%1 組を統合し、%2 件を削除しました。同期すると、削除した記録のカードはサーバーからも削除されます。")
                   .arg(groups.size())
                   .arg(merges.size()));
        return ExitCode::Done;
    }
    io.say(QStringLiteral(
               "同じ人らしい記録が %1 組（%2 "
               "件）あります。「ぬ：住所録　印刷・書き出し・取り込み・同期」の「取り込み」か --merge で統合できます。")
               .arg(groups.size())
               .arg(records));
    return ExitCode::Skipped;
}
