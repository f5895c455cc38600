#include "cli/BookArgs.h"

#include "base/Secret.h"
#include "cli/ExitCode.h"
#include "cli/PasswordSource.h"
#include "store/AppFolder.h"
#include "store/BookFile.h"
#include "store/PasswordLimit.h"

#include <QCoreApplication>

QString BookArgs::defaultBook()
{
    return AppFolder::dataOf(QCoreApplication::applicationDirPath(), false) + QStringLiteral("/NDATA.mdb");
}

void BookArgs::addTo(QCommandLineParser& parser)
{
    parser.addOption(m_book);
    parser.addOption(m_fd);
}

std::shared_ptr<Database> BookArgs::open(const QCommandLineParser& parser, Io& io, const QString& command, int* exit)
{
    *exit = ExitCode::Failed;
    m_path = parser.isSet(m_book) ? parser.value(m_book) : defaultBook();
    const QString who = QStringLiteral("nurabe %1: ").arg(command);
    if (BookFile::kindOf(m_path) == BookFile::Encrypted) {
        const int fd = parser.isSet(m_fd) ? parser.value(m_fd).toInt() : io.passwordFd;
        if (!PasswordSource::read(fd, QStringLiteral("%1 のパスワード: ").arg(m_path), &m_password)) {
            io.say(who + QStringLiteral("パスワードを読めませんでした。"));
            return nullptr;
        }
    }
    Database::Failure why = Database::None;
    auto db = Database::open(m_path, m_password, Database::Shared, &why);
    if (const QString first = PasswordLimit::firstCharacters(m_password);
        !db && why == Database::Password && !first.isEmpty()) {
        db = Database::open(m_path, first, Database::Shared, &why);
        if (db) {
            Secret::wipe(m_password);
            m_password = first;
            io.say(who + PasswordLimit::note());
        }
    }
    if (db)
        return db;
    switch (why) {
    case Database::NotFound:
        io.say(who + QStringLiteral("住所録が見つかりません: %1").arg(m_path));
        break;
    case Database::NotAFile:
        io.say(who + QStringLiteral("住所録が普通のファイルではありません: %1").arg(m_path));
        break;
    case Database::Password:
        io.say(who + QStringLiteral("パスワードが違います。"));
        *exit = ExitCode::WrongPassword;
        break;
    case Database::InUse:
        io.say(who + QStringLiteral("住所録は他のプログラム（パスワード設定の画面）が使用中です。"));
        break;
    case Database::Unreadable:
        io.say(who + QStringLiteral("住所録を読めません（権限がありません）: %1").arg(m_path));
        break;
    default:
        if (BookFile::kindOf(m_path) == BookFile::Jet)
            io.say(who + QStringLiteral(
                             "Windows 版の古い住所録です。先に nurabe convert %1 新しいファイル名 で変換してください。")
                             .arg(m_path));
        else
            io.say(who + QStringLiteral("住所録が壊れているか、住所録のファイルではありません: %1").arg(m_path));
    }
    return nullptr;
}
