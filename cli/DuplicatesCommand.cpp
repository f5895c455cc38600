#include "cli/DuplicatesCommand.h"

#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "store/Duplicates.h"

int DuplicatesCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QString()))
        return exit;
    if (!parser.positionalArguments().isEmpty()) {
        io.say(QStringLiteral("nurabe duplicates: 余分な引数があります: %1").arg(parser.positionalArguments().join(' ')));
        return ExitCode::Usage;
    }
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    QList<QList<Duplicates::Record>> groups;
    if (!Duplicates::find(*db, &groups)) {
        io.say(QStringLiteral("nurabe duplicates: 住所録を読めませんでした。"));
        return ExitCode::Failed;
    }
    QString out;
    int records = 0;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        out += QStringLiteral("%1 組目（%2 件）\n").arg(g + 1).arg(groups[g].size());
        for (const Duplicates::Record& r : groups[g])
            out += QStringLiteral("  ") + Duplicates::describe(r) + QLatin1Char('\n');
        records += int(groups[g].size());
    }
    if (!out.isEmpty())
        io.print(out.chopped(1));
    if (groups.isEmpty()) {
        io.say(QStringLiteral("同じ人らしい記録はありません。"));
        return ExitCode::Done;
    }
    io.say(QStringLiteral("同じ人らしい記録が %1 組（%2 件）あります。報告プログラムの「取り込み」で統合できます。")
               .arg(groups.size())
               .arg(records));
    return ExitCode::Skipped;
}
