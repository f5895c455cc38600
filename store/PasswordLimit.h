#pragma once

#include <QString>

// The password window takes 14 characters. Before it refused what is typed past them, a longer
// password typed there was kept as its first 14 while the typist saw every star: whoever types
// that password in full is let in with its first 14 where the whole one is refused.
namespace PasswordLimit {

constexpr int kCharacters = 14;

// The form to try once `typed` itself is refused; empty where there is none.
inline QString firstCharacters(const QString& typed)
{
    return typed.size() > kCharacters ? typed.left(kCharacters) : QString();
}

// Said once the first 14 opened the book.
inline QString note()
{
    return QStringLiteral("この住所録のパスワードは、入力されたパスワードの先頭１４文字です"
                          "（パスワードを設定したとき、１５文字目から後は登録されませんでした）。"
                          "次からは先頭の１４文字だけを入力しても開けます。");
}

} // namespace PasswordLimit
