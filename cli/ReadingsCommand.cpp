/*
 * Suggests a reading, taken from the name, for records that have none, and stores the suggestions
 * in the book when asked to. run() takes the arguments, the reading engine and the book in that
 * order, and a failure at one ends the run. The list from ReadingFill::missing() then feeds the
 * printed lines, the counts and ReadingFill::write().
 */
#include "cli/ReadingsCommand.h"

#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "reading/NameReading.h"
#include "store/ReadingFill.h"

int ReadingsCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    const QCommandLineOption fill(QStringLiteral("fill"), QStringLiteral("推定した読みをｼﾒｲに入れます。"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("--fill で入れる読みを表示するだけで、住所録は変えません。"));
    parser.addOptions({fill, dryRun});
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QString()) || !noneLeft(parser, io, &exit))
        return exit;
    QString why;
    // Asked before the book is opened, so a run that can suggest nothing ends without touching it.
    if (!NameReading::available(&why)) {
        io.say(QStringLiteral("nurabe readings: ") + why);
        return ExitCode::Failed;
    }
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    QList<ReadingFill::Suggestion> found;
    QString error;
    if (!ReadingFill::missing(*db, NameReading::suggest, &found, &error)) {
        io.say(QStringLiteral("nurabe readings: 住所録を読めませんでした（%1）。").arg(error));
        return ExitCode::Failed;
    }
    // What is (or would be) written, a line a record, for the user to look over.
    QString out;
    int read = 0;
    for (const ReadingFill::Suggestion& s : found)
        if (!s.reading.isEmpty()) {
            // Name and reading go in through one arg() call, so a name that itself contains %3 is
            // not filled with the reading.
            out += QStringLiteral("%1\t%2\t%3\n").arg(s.id).arg(s.name, s.reading);
            ++read;
        }
    if (!out.isEmpty())
        io.print(out.chopped(1));
    // Entries without a reading stay in found: 10 found with 7 read leaves 3.
    const int unread = int(found.size()) - read;
    // --dry-run wins when both options are given.
    const bool writing = parser.isSet(fill) && !parser.isSet(dryRun);
    if (!writing) {
        io.say(QStringLiteral("ｼﾒｲのない記録 %1 件：読みを推定できたもの %2 件、できなかったもの %3 件。%4")
                   .arg(found.size())
                   .arg(read)
                   .arg(unread)
                   .arg(read > 0 ? QStringLiteral("住所録は変えていません（--fill で入れます）。") : QString()));
        return ExitCode::Done;
    }
    // A negative count means the write failed; with no reading to store the call is skipped.
    const int written = read > 0 ? ReadingFill::write(*db, found, &error) : 0;
    if (written < 0) {
        io.say(QStringLiteral("nurabe readings: 書き込めませんでした（%1）。住所録は元のままです。").arg(error));
        return ExitCode::Failed;
    }
    io.say(QStringLiteral("ｼﾒｲのない記録 %1 件：読みを入れたもの %2 件、推定できなかったもの %3 件。")
               .arg(found.size())
               .arg(written)
               .arg(unread));
    return ExitCode::Done;
}
