#include "cli/Command.h"

#include "base/FileOps.h"
#include "cli/AddresseeCommand.h"
#include "cli/ConvertCommand.h"
#include "cli/DuplicatesCommand.h"
#include "cli/ExitCode.h"
#include "cli/ExportCommand.h"
#include "cli/FindCommand.h"
#include "cli/ImportCommand.h"
#include "cli/PostalCommand.h"
#include "cli/PrintCommand.h"
#include "cli/ReadingsCommand.h"
#include "cli/SyncCommand.h"

#include <QFileInfo>

std::vector<std::unique_ptr<Command>> Command::all()
{
    std::vector<std::unique_ptr<Command>> c;
    c.push_back(std::make_unique<AddresseeCommand>());
    c.push_back(std::make_unique<CheckCommand>());
    c.push_back(std::make_unique<ConvertCommand>());
    c.push_back(std::make_unique<DuplicatesCommand>());
    c.push_back(std::make_unique<ExportCommand>());
    c.push_back(std::make_unique<FindCommand>());
    c.push_back(std::make_unique<ImportCommand>());
    c.push_back(std::make_unique<PostalCommand>());
    c.push_back(std::make_unique<PrintCommand>());
    c.push_back(std::make_unique<ReadingsCommand>());
    c.push_back(std::make_unique<SyncCommand>());
    return c;
}

int Command::main(const QStringList& args, Io& io)
{
    const auto commands = all();
    auto usage = [&](QIODevice& to) {
        QString text = QStringLiteral("使い方: nurabe <コマンド> [オプション] ...\n\nコマンド:\n");
        qsizetype width = 0;
        for (const auto& c : commands)
            width = std::max(width, c->name().size());
        for (const auto& c : commands)
            text += QStringLiteral("  %1  %2\n").arg(c->name(), -int(width)).arg(c->description());
        text += QStringLiteral("\n各コマンドの説明: nurabe <コマンド> --help\n"
                               "\n終了コード:\n"
                               "  0  完了\n"
                               "  1  失敗\n"
                               "  2  使い方の誤り\n"
                               "  3  飛ばした記録あり、または探した記録なし（find）\n"
                               "  4  印刷の前に確かめたいものあり（読める大きさで収まらない宛名、郵便番号）\n"
                               "  5  削除が多すぎて中止\n"
                               "  6  住所録のパスワードが違う\n");
        to.write(text.toUtf8());
    };
    if (args.isEmpty()) {
        usage(io.err);
        return ExitCode::Usage;
    }
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        usage(io.out);
        return ExitCode::Done;
    }
    for (const auto& c : commands)
        if (c->name() == args[0])
            return c->run(args, io);
    io.say(QStringLiteral("nurabe: 不明なコマンドです: %1").arg(args[0]));
    usage(io.err);
    return ExitCode::Usage;
}

bool Command::parse(QCommandLineParser& parser, const QStringList& args, Io& io, int* exit, const QString& positional)
{
    parser.setApplicationDescription(description());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("この説明を表示します。"));
    parser.addOption(help);
    QStringList withProgram = args;
    withProgram[0] = QStringLiteral("nurabe ") + args[0];
    if (!parser.parse(withProgram)) {
        io.say(QStringLiteral("nurabe %1: %2").arg(name(), parser.errorText()));
        *exit = ExitCode::Usage;
        return false;
    }
    // A descriptor that is not a number would read standard input instead, silently.
    if (parser.optionNames().contains(QStringLiteral("password-fd"))) {
        bool number = false;
        const int fd = parser.value(QStringLiteral("password-fd")).toInt(&number);
        if (!number || fd < 0) {
            io.say(QStringLiteral(
                       "nurabe %1: --password-fd には 0 以上の整数（ファイル記述子の番号）を指定してください: %2")
                       .arg(name(), parser.value(QStringLiteral("password-fd"))));
            *exit = ExitCode::Usage;
            return false;
        }
    }
    if (parser.isSet(help)) {
        io.print(QStringLiteral("使い方: nurabe %1 [オプション] %2\n%3\n").arg(name(), positional, description()) +
                 parser.helpText().section(QLatin1Char('\n'), 3));
        *exit = ExitCode::Done;
        return false;
    }
    return true;
}

bool Command::chosen(const QCommandLineParser& parser, std::initializer_list<Choice> choices, Io& io, int* exit) const
{
    for (const Choice& c : choices) {
        if (!parser.isSet(c.option) || c.accepted.contains(parser.value(c.option)))
            continue;
        return refuse(QStringLiteral("--%1 に %2 は使えません（%3）。")
                          .arg(c.option, parser.value(c.option), c.accepted.join(QStringLiteral("、"))),
                      io, exit);
    }
    return true;
}

bool Command::refuse(const QString& why, Io& io, int* exit) const
{
    io.say(QStringLiteral("nurabe %1: %2").arg(name(), why));
    *exit = ExitCode::Usage;
    return false;
}

bool Command::readable(const QString& file, Io& io, int* exit) const
{
    if (FileOps::isRegular(file))
        return true;
    io.say(QStringLiteral("nurabe %1: %2")
               .arg(name(), QFileInfo::exists(file) ? QStringLiteral("%1 は普通のファイルではありません。").arg(file)
                                                    : QStringLiteral("%1 が見つかりません。").arg(file)));
    *exit = ExitCode::Failed;
    return false;
}

bool Command::noneLeft(const QCommandLineParser& parser, Io& io, int* exit) const
{
    if (parser.positionalArguments().isEmpty())
        return true;
    return refuse(QStringLiteral("余分な引数があります: %1").arg(parser.positionalArguments().join(QLatin1Char(' '))),
                  io, exit);
}
