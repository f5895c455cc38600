#include "cli/ExportCommand.h"

#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "cli/SelectionArgs.h"
#include "transfer/BookExchange.h"

#include <QFile>
#include <QSaveFile>

int ExportCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    SelectionArgs which;
    which.addTo(parser);
    const QCommandLineOption format(
        QStringLiteral("format"),
        // Blanks between the names: the help is wrapped only at blanks, and broke csv-designkit in two.
        QStringLiteral(
            "vcard3（既定）, vcard4, csv, csv-cp932, csv-google, csv-outlook, csv-atena（宛名職人）, "
            "csv-kansei（完成はがき）, csv-nenga（年賀状の宛名印刷）, csv-designkit（はがきデザインキット）, "
            "csv-kitamura（カメラのキタムラ）。"),
        QStringLiteral("F"), QStringLiteral("vcard3"));
    const QCommandLineOption readings(QStringLiteral("readings"),
                                      QStringLiteral("ふりがなを stored（そのまま、既定）、katakana、hiragana で。"),
                                      QStringLiteral("FORM"), QStringLiteral("stored"));
    const QCommandLineOption utf8(QStringLiteral("utf8"),
                                  QStringLiteral("Shift_JIS で書けない文字があっても、UTF-8 で書き出します。"));
    parser.addOptions({format, readings, utf8});
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QStringLiteral("ファイル（- は標準出力）")))
        return exit;
    if (parser.positionalArguments().size() != 1) {
        refuse(QStringLiteral("書き出すファイルを一つ指定してください（- は標準出力）。"), io, &exit);
        return exit;
    }
    if (!chosen(parser,
                {{QStringLiteral("format"), Exchange::formatNames()},
                 {QStringLiteral("readings"),
                  {QStringLiteral("stored"), QStringLiteral("katakana"), QStringLiteral("hiragana")}},
                 {SelectionArgs::orderOption(), BookExchange::orderNames()}},
                io, &exit))
        return exit;
    Exchange::Format f;
    Statement select;
    const QString form = parser.value(readings);
    Exchange::formatNamed(parser.value(format), &f);
    which.statement(parser, &select);
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    const Kana::Form kana = form == QLatin1String("katakana")   ? Kana::Katakana
                            : form == QLatin1String("hiragana") ? Kana::Hiragana
                                                                : Kana::AsStored;
    Exchange::Writer writer(f, kana, parser.isSet(utf8));
    writer.splitAddressesBy(BookExchange::postalSplitter());
    const QString file = parser.positionalArguments().first();
    auto progress = [&io](int done, int) {
        if (done % 10000 == 0 && done > 0)
            io.say(QStringLiteral("%1 件…").arg(done));
        return true;
    };
    BookExchange::ExportOutcome o;
    if (file == QLatin1String("-")) {
        o = BookExchange::write(book.path(), book.password(), select, writer, io.out, progress);
    } else {
        // Written whole or not at all, private to its owner from the start.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            io.say(QStringLiteral("nurabe export: %1 に書けません。").arg(file));
            return ExitCode::Failed;
        }
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        o = BookExchange::write(book.path(), book.password(), select, writer, out, progress);
        if (o.kind == BookExchange::ExportOutcome::Exported && !out.commit())
            o.kind = BookExchange::ExportOutcome::Failed;
        else if (o.kind != BookExchange::ExportOutcome::Exported)
            out.cancelWriting();
    }
    switch (o.kind) {
    case BookExchange::ExportOutcome::Exported:
        io.say(QStringLiteral("%1 件の住所を書き出しました。").arg(o.records) +
               (o.blank ? QStringLiteral("（何も書かれていない %1 件は書き出していません）").arg(o.blank) : QString()));
        if (const QString left = o.leftOutSaid(); !left.isEmpty())
            io.say(left);
        return ExitCode::Done;
    case BookExchange::ExportOutcome::Refused:
        io.say(
            QStringLiteral("nurabe export: %1 何も書き出していません。UTF-8 で書き出すには --utf8 を付けてください。")
                .arg(o.refused.message));
        return ExitCode::Failed;
    default:
        io.say(QStringLiteral("nurabe export: 書き出せませんでした。"));
        return ExitCode::Failed;
    }
}
