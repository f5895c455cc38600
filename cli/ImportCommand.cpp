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

struct ImportCommand::Options {
    QCommandLineOption dryRun{QStringLiteral("dry-run"), QStringLiteral("読むだけで、住所録には何も書きません。")};
    QCommandLineOption addLookAlikes{
        QStringLiteral("add-duplicates"),
        QStringLiteral(
            "住所録にすでにあるらしい住所（氏名と住所、またはｼﾒｲと電話番号が同じ）も追加します。既定は飛ばします。")};
    QCommandLineOption fillPostal{
        QStringLiteral("fill-postal"),
        QStringLiteral("郵便番号のない住所に、町名で一つに決まる郵便番号を入れます（日本郵便のデータ）。")};
    QCommandLineOption postalData{
        QStringLiteral("postal-data"),
        QStringLiteral("郵便番号データのファイル（省略時はプログラムと同じフォルダーの postal.db）。"),
        QStringLiteral("PATH")};
    QCommandLineOption encoding{QStringLiteral("encoding"),
                                QStringLiteral("ファイルの文字コード（%1）。省略時はファイルの中身から決めます。")
                                    .arg(Exchange::encodingNames().join(QStringLiteral("、"))),
                                QStringLiteral("NAME")};
};

// What the file held, counted as it is read.
struct ImportCommand::Tally {
    int contacts = 0, lookAlikes = 0, extras = 0, skipped = 0, filled = 0;
    QMap<QString, int> unmapped; // the values no field takes, by what the file called them
};

int ImportCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    const Options o;
    parser.addOptions({o.dryRun, o.addLookAlikes, o.fillPostal, o.postalData, o.encoding});
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QStringLiteral("ファイル（- は標準入力）")))
        return exit;
    QFile f;
    QIODevice* in = nullptr;
    std::unique_ptr<PostalData> postal;
    if (!opened(parser, o, io, &f, &in, &exit) || !postalFor(parser, o, io, &postal, &exit))
        return exit;
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    // One pass over the file, each card or row added as it is read, all in one transaction: a
    // file of any length takes the memory of one record, and a failure part-way adds nothing.
    const BookExchange::LookAlikes alike(*db);
    const bool dry = parser.isSet(o.dryRun);
    std::optional<BookExchange::Importer> importer;
    if (!dry)
        importer.emplace(*db);
    Tally t;
    const bool addAlike = parser.isSet(o.addLookAlikes);
    const ReadResult r = Exchange::read(
        *in,
        [&](Contact&& c) {
            ++t.contacts;
            t.extras += int(c.extras.size());
            for (const auto& extra : c.extras)
                ++t.unmapped[extra.first];
            if (t.contacts % 10000 == 0)
                io.say(QStringLiteral("%1 件…").arg(t.contacts));
            if (alike.of(c)) {
                ++t.lookAlikes;
                if (!addAlike) {
                    ++t.skipped;
                    return;
                }
            }
            if (postal && c[Contact::Postal].trimmed().isEmpty())
                if (const QString code = postal->onlyCodeOf(c[Contact::Address]); !code.isEmpty()) {
                    c[Contact::Postal] = code;
                    ++t.filled;
                }
            if (importer)
                importer->add(c);
        },
        parser.value(o.encoding));
    if (!said(r, t, bool(postal), io))
        return ExitCode::Failed;
    if (dry) {
        io.print(QStringLiteral("追加 %1 件、飛ばした %2 件、読めなかった %3 件（試しに読んだだけです）")
                     .arg(t.contacts - t.skipped)
                     .arg(t.skipped)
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
                 .arg(t.skipped)
                 .arg(r.unreadable));
    return t.skipped || r.unreadable ? ExitCode::Skipped : ExitCode::Done;
}

bool ImportCommand::opened(const QCommandLineParser& parser, const Options& o, Io& io, QFile* f, QIODevice** in,
                           int* exit) const
{
    if (parser.positionalArguments().size() != 1) {
        io.say(QStringLiteral("nurabe import: ファイルを一つ指定してください。"));
        *exit = ExitCode::Usage;
        return false;
    }
    if (!Exchange::encodingNamed(parser.value(o.encoding))) {
        io.say(QStringLiteral("nurabe import: 文字コード %1 は使えません。使えるもの：%2")
                   .arg(parser.value(o.encoding), Exchange::encodingNames().join(QStringLiteral("、"))));
        *exit = ExitCode::Usage;
        return false;
    }
    const QString file = parser.positionalArguments().first();
    *in = &io.in;
    if (file == QLatin1String("-"))
        return true;
    f->setFileName(file);
    if (!readable(file, io, exit))
        return false;
    if (!f->open(QIODevice::ReadOnly)) {
        io.say(QStringLiteral("nurabe import: %1 を開けません。").arg(file));
        *exit = ExitCode::Failed;
        return false;
    }
    *in = f;
    return true;
}

bool ImportCommand::postalFor(const QCommandLineParser& parser, const Options& o, Io& io,
                              std::unique_ptr<PostalData>* postal, int* exit) const
{
    if (!parser.isSet(o.fillPostal))
        return true;
    *postal = std::make_unique<PostalData>(parser.isSet(o.postalData) ? parser.value(o.postalData)
                                                                      : PostalData::installedPath());
    if ((*postal)->available())
        return true;
    io.say(QStringLiteral("nurabe import: ") + (*postal)->unavailable() +
           QStringLiteral("--fill-postal は使えません。"));
    *exit = ExitCode::Failed;
    return false;
}

bool ImportCommand::said(const ReadResult& r, const Tally& t, bool filling, Io& io) const
{
    for (const Issue& i : r.issues)
        io.say(QStringLiteral("nurabe import: ") + i.message);
    for (const QString& remark : r.remarks())
        io.say(QStringLiteral("nurabe import: ") + remark);
    if (r.fatal) {
        io.say(QStringLiteral("nurabe import: 何も取り込んでいません。"));
        return false;
    }
    io.say(QStringLiteral(
               "%1、%2：%3 件（読めなかったもの %4 件、住所録にすでにあるらしいもの %5 件、項目のない値 %6 個）")
               .arg(r.format, r.encoding)
               .arg(t.contacts)
               .arg(r.unreadable)
               .arg(t.lookAlikes)
               .arg(t.extras));
    if (!t.unmapped.isEmpty()) {
        QStringList named;
        for (auto it = t.unmapped.cbegin(); it != t.unmapped.cend(); ++it)
            named << QStringLiteral("%1 %2 個").arg(it.key()).arg(it.value());
        io.say(QStringLiteral("項目のない値（取り込みません）：") + named.join(QStringLiteral("、")));
    }
    if (filling)
        io.say(QStringLiteral("郵便番号を住所から入れたもの %1 件").arg(t.filled));
    return true;
}
