#include "cli/ConvertCommand.h"

#include "base/Secret.h"
#include "cli/ExitCode.h"
#include "cli/PasswordSource.h"
#include "legacy/JetHeader.h"
#include "legacy/LegacyConverter.h"
#include "store/Table.h"

#include <QFileInfo>

int ConvertCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    const QCommandLineOption fd(QStringLiteral("password-fd"),
                                QStringLiteral("古い住所録のパスワードを端末でなく、このファイル記述子から読みます。"),
                                QStringLiteral("N"));
    parser.addOption(fd);
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QStringLiteral("古いファイル 新しいファイル")))
        return exit;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 2) {
        io.say(QStringLiteral("nurabe convert: 古いファイルと新しいファイルを指定してください。"));
        return ExitCode::Usage;
    }
    const QString& from = files[0];
    const QString& to = files[1];
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        io.say(QStringLiteral("nurabe convert: %1 はすでにあります。上書きはしません。").arg(to));
        return ExitCode::Failed;
    }
    if (!readable(from, io, &exit))
        return exit;
    JetReader::Outcome why = JetReader::Read;
    QString where;
    switch (LegacyConverter::probe(from, &why, &where)) {
    case LegacyConverter::NotJetFile:
        io.say(QStringLiteral("nurabe convert: %1 は以前の形式の住所録ではありません。").arg(from));
        return ExitCode::Failed;
    case LegacyConverter::UnreadableJet:
        io.say(QStringLiteral("nurabe convert: 古い住所録を読めませんでした（%1）。%2 はそのままです。")
                   .arg(JetReader::reason(why, where), from));
        return ExitCode::Failed;
    case LegacyConverter::Convertible:
        break;
    }
    const JetHeader header = JetHeader::read(from);
    QString password;
    if (!header.password.isEmpty()) {
        const int passwordFd = parser.isSet(fd) ? parser.value(fd).toInt() : io.passwordFd;
        if (!PasswordSource::read(passwordFd, QStringLiteral("%1 のパスワード: ").arg(from), &password)) {
            io.say(QStringLiteral("nurabe convert: パスワードを読めませんでした。"));
            return ExitCode::Failed;
        }
    }
    LegacyConverter::Report report;
    QString error;
    switch (LegacyConverter::convert(from, to, password, &report, &error)) {
    case LegacyConverter::Converted:
        break;
    case LegacyConverter::WrongPassword:
        io.say(QStringLiteral("nurabe convert: パスワードが違います。"));
        return ExitCode::Failed;
    case LegacyConverter::Unreadable:
        io.say(
            QStringLiteral("nurabe convert: 古い住所録を読めませんでした（%1）。%2 はそのままです。").arg(error, from));
        return ExitCode::Failed;
    default:
        io.say(QStringLiteral("nurabe convert: 変換できませんでした（%1）。%2 はそのままです。").arg(error, from));
        return ExitCode::Failed;
    }
    io.print(QStringLiteral("変換しました。%1 件の住所を移しました。").arg(report.records));
    io.print(QStringLiteral("新しい住所録: %1（%2）")
                 .arg(to, header.password.isEmpty() ? QStringLiteral("パスワードなし")
                                                    : QStringLiteral("元と同じパスワードで暗号化")));
    for (const QString& t : report.unknownTables)
        io.print(QStringLiteral("移していない表: %1").arg(t));
    for (const QString& c : report.unknownColumns)
        io.print(QStringLiteral("移していない列: %1の%2").arg(Table::Name, c));
    Secret::wipe(password);
    return ExitCode::Done;
}
