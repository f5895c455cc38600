#pragma once

#include "model/Contact.h"

#include <QList>
#include <QString>
#include <QStringList>

// Something a reader or writer has to say about one record.
struct Issue {
    enum Severity { Warning, Error };
    int record = 0; // 1-based; 0 for the file as a whole
    int line = 0;
    QString field;
    Severity severity = Warning;
    QString message;
};

struct ReadResult {
    QList<Contact> contacts;
    QList<Issue> issues;
    QString format;   // as shown to the user: "vCard 3.0", "Google CSV"...
    QString encoding; // "UTF-8", "UTF-8 (BOM)", "Shift_JIS (CP932)"
    int unreadable = 0;
    int read = 0;          // the contacts read, whether collected here or handed on one by one
    bool fatal = false;    // nothing can be taken from the file
    int empty = 0;         // cards with no value at all, left out
    int nulsDropped = 0;   // NUL bytes taken out of values
    int invalidText = 0;   // values with bytes that are not text in the file's encoding
    int issuesLeftOut = 0; // issues past the first kMaxIssues, counted only

    // A file of a million broken cards would otherwise keep (and print) a million issues.
    static constexpr int kMaxIssues = 300;
    void note(const Issue& i)
    {
        if (issues.size() < kMaxIssues)
            issues.append(i);
        else
            ++issuesLeftOut;
    }
    // What the counts above say, one sentence each, for the user.
    QStringList remarks() const
    {
        QStringList out;
        if (issuesLeftOut)
            out << QStringLiteral("ほかに %1 件の問題がありました（表示を省きました）。").arg(issuesLeftOut);
        if (empty)
            out << QStringLiteral("何も書かれていない %1 件は取り込みません。").arg(empty);
        if (nulsDropped)
            out << QStringLiteral("値の中の NUL 文字 %1 個を取り除きました。").arg(nulsDropped);
        if (invalidText)
            out << QStringLiteral("%1 個の値に %2 として読めないバイトがあり、置換文字（U+FFFD）に置き換えました。")
                       .arg(invalidText)
                       .arg(encoding);
        return out;
    }
};
