#include "cli/PostalCommand.h"

#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "postal/PlaceText.h"
#include "postal/PostalCheck.h"
#include "transfer/BookExchange.h"

#include <QCoreApplication>
#include <memory>

namespace {

const QCommandLineOption
    kData(QStringLiteral("data"),
          QStringLiteral("郵便番号データのファイル（省略時はプログラムと同じフォルダーの postal.db）。"),
          QStringLiteral("PATH"));

std::unique_ptr<PostalData> openData(const QCommandLineParser& parser)
{
    return std::make_unique<PostalData>(parser.isSet(kData)
                                            ? parser.value(kData)
                                            : QCoreApplication::applicationDirPath() + QStringLiteral("/postal.db"));
}

QString shown(const PostalData::Place& p)
{
    QString line = QStringLiteral("〒%1-%2  %3").arg(p.code.left(3), p.code.mid(3), p.address());
    if (!p.business.isEmpty())
        line += QStringLiteral("  ") + p.business;
    if (const QString r = p.reading(); !r.isEmpty())
        line += QStringLiteral("（%1）").arg(r);
    return line;
}

// Only digits, dashes and 〒: meant as a postal code, whatever its length.
bool looksLikeCode(const QString& arg)
{
    const QString t = arg.normalized(QString::NormalizationForm_KC).trimmed();
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) {
        return c.isDigit() || c == u'-' || c == u'〒' || c == QChar(0x2212) || c == QChar(0x30FC);
    });
}

} // namespace

int PostalCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    parser.addOption(kData);
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QStringLiteral("郵便番号か住所")))
        return exit;
    if (parser.positionalArguments().size() != 1) {
        io.say(QStringLiteral("nurabe postal: 郵便番号か住所を一つ指定してください。"));
        return ExitCode::Usage;
    }
    const QString arg = parser.positionalArguments().first();
    const auto data = openData(parser);
    if (!data->available()) {
        io.say(QStringLiteral("nurabe postal: ") + data->unavailable() + QStringLiteral("郵便番号は調べられません。"));
        return ExitCode::Failed;
    }
    QList<PostalData::Place> found;
    if (looksLikeCode(arg)) {
        if (PlaceText::code(arg).isEmpty()) {
            io.say(QStringLiteral("nurabe postal: 郵便番号は７桁の数字です（1000001 や 100-0001 のように）。"));
            return ExitCode::Failed;
        }
        found = data->byCode(arg);
        if (found.isEmpty()) {
            io.say(QStringLiteral("nurabe postal: 〒%1 という郵便番号はありません。").arg(arg));
            return ExitCode::Failed;
        }
    } else {
        found = data->byAddress(arg);
        if (found.isEmpty()) {
            const PostalData::Match m = data->match(arg);
            io.say(m.found() ? QStringLiteral("nurabe postal: %1%2 の町名が分からないので、郵便番号を決められません。")
                                   .arg(m.pref, m.city)
                             : QStringLiteral("nurabe postal: 日本郵便のデータにない住所です: %1").arg(arg));
            return ExitCode::Failed;
        }
    }
    QStringList lines;
    for (const PostalData::Place& p : found)
        lines << shown(p);
    io.print(lines.join(QLatin1Char('\n')));
    return ExitCode::Done;
}

int CheckCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    parser.addOption(kData);
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QString()))
        return exit;
    if (!parser.positionalArguments().isEmpty()) {
        io.say(QStringLiteral("nurabe check: 余分な引数があります: %1").arg(parser.positionalArguments().join(' ')));
        return ExitCode::Usage;
    }
    const auto data = openData(parser);
    if (!data->available()) {
        io.say(QStringLiteral("nurabe check: ") + data->unavailable() + QStringLiteral("郵便番号は確かめられません。"));
        return ExitCode::Failed;
    }
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    QList<Record> records;
    if (!BookExchange::readAll(*db, BookExchange::selection({}, {}, BookExchange::ById), &records)) {
        io.say(QStringLiteral("nurabe check: 住所録を読めませんでした。"));
        return ExitCode::Failed;
    }
    const QList<PostalProblem> problems = postalProblems(*data, records);
    QStringList lines;
    for (const PostalProblem& p : problems)
        lines << p.describe();
    if (!lines.isEmpty())
        io.print(lines.join(QLatin1Char('\n')));
    io.say(QStringLiteral("%1 件のうち、郵便番号を確かめたい記録が %2 件あります。")
               .arg(records.size())
               .arg(problems.size()));
    return problems.isEmpty() ? ExitCode::Done : ExitCode::Skipped;
}
