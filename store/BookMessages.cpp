#include "store/BookMessages.h"

#include "store/RecordSource.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace BookMessages {

namespace {

QString damagedLine(Database::Failure why)
{
    return why == Database::Damaged ? QStringLiteral("住所録が壊れています。")
                                    : QStringLiteral("NDATA.mdb は住所録のファイルではありません。");
}

} // namespace

Message damaged(Database::Failure why)
{
    return {damagedLine(why), Message::Warning, Message::Ok, Message::appTitle()};
}

Message offerRestore(Database::Failure why, const QDateTime& takenAt, int passedOver)
{
    QStringList lines{damagedLine(why)};
    const QString when = takenAt.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    if (passedOver > 0)
        lines << QStringLiteral("それより新しいバックアップ %1 個も壊れていました。").arg(passedOver)
              << QStringLiteral("壊れていない最新のバックアップ（%1）から復元しますか？").arg(when);
    else
        lines << QStringLiteral("最新のバックアップ（%1）から復元しますか？").arg(when);
    lines << QStringLiteral("今のファイルは消さずに「Back Up」フォルダーに残します。");
    Message m{Message::lines(lines), Message::Warning, Message::YesNo, Message::appTitle()};
    // Replacing the book is never what a stray Enter does.
    m.defaultNo = true;
    return m;
}

Message inUse()
{
    return {
        Message::lines({QStringLiteral("住所録は他のプログラムが使用中です。"),
                        QStringLiteral("パスワード設定の画面が開いていれば閉じてから、もう一度起動してください。")}),
        Message::Warning, Message::Ok, Message::appTitle()};
}

Message unreadable(const QString& path)
{
    return {Message::lines({QStringLiteral("住所録を読み込む権限がありません。"), path}), Message::Warning, Message::Ok,
            Message::appTitle()};
}

Message readOnly()
{
    return {Message::lines({QStringLiteral("住所録に書き込めません（読み取り専用）。"),
                            QStringLiteral("住所の表示と印刷はできますが、入力や変更は保存されません。")}),
            Message::Information, Message::Ok, Message::appTitle()};
}

Message restored(const QString& keptAs, const QDateTime& takenAt)
{
    return {Message::lines(
                {QStringLiteral("%1 のバックアップから復元しました。")
                     .arg(takenAt.toString(QStringLiteral("yyyy/MM/dd HH:mm"))),
                 QStringLiteral("元のファイルは「%1」として残してあります。").arg(QFileInfo(keptAs).fileName())}),
            Message::Information, Message::Ok, Message::appTitle()};
}

Message restoreFailed(const QString& keptAs)
{
    QStringList lines{QStringLiteral("バックアップから復元できませんでした。")};
    if (!keptAs.isEmpty())
        lines << QStringLiteral("元のファイルは「%1」として残してあります。").arg(QFileInfo(keptAs).fileName());
    return {Message::lines(lines), Message::Warning, Message::Ok, Message::appTitle()};
}

Message backupFailed()
{
    return {Message::lines({QStringLiteral("バックアップを作成できませんでした。"),
                            QStringLiteral("前回までのバックアップはそのまま残っています。")}),
            Message::Warning, Message::Ok, Message::appTitle()};
}

Message wrongPassword()
{
    return {QStringLiteral("パスワードが違います。"), Message::Warning, Message::Ok, QStringLiteral("エラー")};
}

Message oldBookQuestion()
{
    return {QStringLiteral("以前の形式の住所録です。新しい形式に変換しますか？"), Message::Question, Message::YesNo,
            Message::appTitle()};
}

Message oldBookKept()
{
    return {
        Message::lines({QStringLiteral("以前の形式の住所録は、そのまま残してあります。"),
                        QStringLiteral("変換するには、もう一度起動して「はい」を選ぶか、"),
                        QStringLiteral("コマンド「nurabe convert 古いファイル 新しいファイル」を使ってください。")}),
        Message::Information, Message::Ok, Message::appTitle()};
}

Message oldBookConverted(int records, const QStringList& notMoved, const QString& keptAs)
{
    QStringList lines{QStringLiteral("変換しました。%1 件の住所を移しました。").arg(records)};
    lines << QStringLiteral("元のファイルは「Back Up」フォルダーの「%1」に残してあります。")
                 .arg(QFileInfo(keptAs).fileName());
    if (!notMoved.isEmpty())
        lines << QStringLiteral("次の表と列は住所録にないため移していません（元のファイルに残っています）：")
              << notMoved.join(QStringLiteral("、"));
    return {Message::lines(lines), Message::Information, Message::Ok, Message::appTitle()};
}

Message oldBookUnreadable(const QString& why)
{
    return {Message::lines({QStringLiteral("古い住所録を読めませんでした（%1）。").arg(why),
                            QStringLiteral("ファイルはそのまま残してあります。")}),
            Message::Warning, Message::Ok, Message::appTitle()};
}

Message oldBookNotConverted(const QString& why)
{
    QStringList lines{QStringLiteral("変換できませんでした。以前の形式の住所録はそのまま残っています。")};
    if (!why.isEmpty())
        lines << why;
    return {Message::lines(lines), Message::Warning, Message::Ok, Message::appTitle()};
}

QString storeCause(int code)
{
    if (code == RecordSource::ChangedElsewhere)
        return QStringLiteral(
            "（この住所は、ほかのウィンドウかプログラムで変更されていました。今の内容を表示しています。"
            "入力した値は残してあるので、よければもう一度保存してください。）");
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("（住所録が他のプログラムで使用中です。）");
    case SQLITE_READONLY:
        return QStringLiteral("（住所録が読み取り専用です。）");
    case SQLITE_FULL:
        return QStringLiteral("（ディスクの空き容量が足りません。）");
    default:
        return {};
    }
}

QString importFailed(int sqliteCode, const QString& engine)
{
    QString cause = storeCause(sqliteCode);
    if (cause.isEmpty() && !engine.isEmpty())
        cause = QStringLiteral("（住所録に書き込めませんでした：%1）").arg(engine);
    return QStringLiteral("取り込めませんでした%1。住所録は元のままです。").arg(cause);
}

} // namespace BookMessages
