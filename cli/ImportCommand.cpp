#include "cli/ImportCommand.h"

#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "exchange/Exchange.h"
#include "postal/PostalData.h"
#include "store/BookMessages.h"
#include "transfer/BookExchange.h"

#include <QFile>
#include <QMap>
#include <optional>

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
    const QCommandLineOption fillPostal(
        QStringLiteral("fill-postal"),
        QStringLiteral("郵便番号のない住所に、町名で一つに決まる郵便番号を入れます（日本郵便のデータ）。"));
    const QCommandLineOption postalData(
        QStringLiteral("postal-data"),
        QStringLiteral("郵便番号データのファイル（省略時はプログラムと同じフォルダーの postal.db）。"),
        QStringLiteral("PATH"));
    const QCommandLineOption encoding(QStringLiteral("encoding"),
                                      QStringLiteral("ファイルの文字コード（%1）。省略時はファイルの中身から決めます。")
                                          .arg(Exchange::encodingNames().join(QStringLiteral("、"))),
                                      QStringLiteral("NAME"));
    parser.addOptions({dryRun, addLookAlikes, fillPostal, postalData, encoding});
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QStringLiteral("ファイル（- は標準入力）")))
        return exit;
    if (parser.positionalArguments().size() != 1) {
        io.say(QStringLiteral("nurabe import: ファイルを一つ指定してください。"));
        return ExitCode::Usage;
    }
    if (!Exchange::encodingNamed(parser.value(encoding))) {
        io.say(QStringLiteral("nurabe import: 文字コード %1 は使えません。使えるもの：%2")
                   .arg(parser.value(encoding), Exchange::encodingNames().join(QStringLiteral("、"))));
        return ExitCode::Usage;
    }
    const QString file = parser.positionalArguments().first();
    QFile f;
    QIODevice* in = &io.in;
    if (file != QLatin1String("-")) {
        f.setFileName(file);
        if (!readable(file, io, &exit))
            return exit;
        if (!f.open(QIODevice::ReadOnly)) {
            io.say(QStringLiteral("nurabe import: %1 を開けません。").arg(file));
            return ExitCode::Failed;
        }
        in = &f;
    }
    std::unique_ptr<PostalData> postal;
    if (parser.isSet(fillPostal)) {
        postal = std::make_unique<PostalData>(parser.isSet(postalData) ? parser.value(postalData)
                                                                       : PostalData::installedPath());
        if (!postal->available()) {
            io.say(QStringLiteral("nurabe import: ") + postal->unavailable() +
                   QStringLiteral("--fill-postal は使えません。"));
            return ExitCode::Failed;
        }
    }
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    // One pass over the file, each card or row added as it is read, all in one transaction: a
    // file of any length takes the memory of one record, and a failure part-way adds nothing.
    const BookExchange::LookAlikes alike(*db);
    const bool dry = parser.isSet(dryRun);
    std::optional<BookExchange::Importer> importer;
    if (!dry)
        importer.emplace(*db);
    int contacts = 0, lookAlikes = 0, extras = 0, skipped = 0, filled = 0;
    QMap<QString, int> unmapped; // the values no field takes, by what the file called them
    const bool addAlike = parser.isSet(addLookAlikes);
    const ReadResult r = Exchange::read(
        *in,
        [&](Contact&& c) {
            ++contacts;
            extras += int(c.extras.size());
            for (const auto& extra : c.extras)
                ++unmapped[extra.first];
            if (contacts % 10000 == 0)
                io.say(QStringLiteral("%1 件…").arg(contacts));
            if (alike.of(c)) {
                ++lookAlikes;
                if (!addAlike) {
                    ++skipped;
                    return;
                }
            }
            if (postal && c[Contact::Postal].trimmed().isEmpty())
                if (const QString code = postal->onlyCodeOf(c[Contact::Address]); !code.isEmpty()) {
                    c[Contact::Postal] = code;
                    ++filled;
                }
            if (importer)
                importer->add(c);
        },
        parser.value(encoding));
    for (const Issue& i : r.issues)
        io.say(QStringLiteral("nurabe import: ") + i.message);
    for (const QString& remark : r.remarks())
        io.say(QStringLiteral("nurabe import: ") + remark);
    if (r.fatal) {
        io.say(QStringLiteral("nurabe import: 何も取り込んでいません。"));
        return ExitCode::Failed;
    }
    io.say(QStringLiteral(
               "%1、%2：%3 件（読めなかったもの %4 件、住所録にすでにあるらしいもの %5 件、項目のない値 %6 個）")
               .arg(r.format, r.encoding)
               .arg(contacts)
               .arg(r.unreadable)
               .arg(lookAlikes)
               .arg(extras));
    if (!unmapped.isEmpty()) {
        QStringList named;
        for (auto it = unmapped.cbegin(); it != unmapped.cend(); ++it)
            named << QStringLiteral("%1 %2 個").arg(it.key()).arg(it.value());
        io.say(QStringLiteral("項目のない値（取り込みません）：") + named.join(QStringLiteral("、")));
    }
    if (postal)
        io.say(QStringLiteral("郵便番号を住所から入れたもの %1 件").arg(filled));
    if (dry) {
        io.print(QStringLiteral("追加 %1 件、飛ばした %2 件、読めなかった %3 件（試しに読んだだけです）")
                     .arg(contacts - skipped)
                     .arg(skipped)
                     .arg(r.unreadable));
        return ExitCode::Done;
    }
    if (!importer->commit()) {
        io.say(QStringLiteral("nurabe import: ") +
               BookMessages::importFailed(importer->errorCode(), importer->error()));
        return ExitCode::Failed;
    }
    io.print(QStringLiteral("追加 %1 件、飛ばした %2 件、読めなかった %3 件")
                 .arg(importer->added())
                 .arg(skipped)
                 .arg(r.unreadable));
    return skipped || r.unreadable ? ExitCode::Skipped : ExitCode::Done;
}
