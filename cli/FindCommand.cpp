#include "cli/FindCommand.h"

#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "store/Find.h"

int FindCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QStringLiteral("TEXT")))
        return exit;
    const QStringList words = parser.positionalArguments();
    if (words.size() != 1) {
        refuse(words.isEmpty() ? QStringLiteral("探す文字を一つ指定してください。")
                               : QStringLiteral("探す文字は一つです（空白を含むときは引用符で囲みます）: %1")
                                     .arg(words.join(QLatin1Char(' '))),
               io, &exit);
        return exit;
    }
    if (Find(words[0]).isEmpty()) {
        refuse(QStringLiteral("探す文字が空です。"), io, &exit);
        return exit;
    }
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    QList<Record> found;
    if (!Find::in(*db, words[0], &found)) {
        io.say(QStringLiteral("nurabe find: 住所録を読めませんでした。"));
        return ExitCode::Failed;
    }
    if (found.isEmpty()) {
        io.say(QStringLiteral("「%1」に当たる記録はありません。").arg(words[0]));
        return ExitCode::NotFound;
    }
    QString out;
    for (const Record& r : found)
        out += QStringLiteral("%1\t%2\t%3\n").arg(r.id).arg(r[Contact::Name], r[Contact::Address]);
    io.print(out.chopped(1));
    return ExitCode::Done;
}
