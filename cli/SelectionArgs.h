#pragma once

#include "store/Statements.h"

#include <QCommandLineParser>

// Which addresses a subcommand takes, and in which order, as the report program's 印刷 page
// chooses them: --key1 K, --key2 K, --order reading|id|postal.
class SelectionArgs {
public:
    void addTo(QCommandLineParser& parser);
    // The option whose value is one of a list, with its list.
    static QString orderOption() { return QStringLiteral("order"); }
    // The statement for the options given; false when --order names no order.
    bool statement(const QCommandLineParser& parser, Statement* select) const;

private:
    QCommandLineOption m_key1{QStringLiteral("key1"), QStringLiteral("検索キー１がこの値の住所だけ。"),
                              QStringLiteral("K")};
    QCommandLineOption m_key2{QStringLiteral("key2"), QStringLiteral("検索キー２がこの値の住所だけ。"),
                              QStringLiteral("K")};
    QCommandLineOption m_order{
        QStringLiteral("order"),
        QStringLiteral("reading（ｼﾒｲの五十音順、既定）、id（登録順）または postal（郵便番号順）。"),
        QStringLiteral("ORDER"), QStringLiteral("reading")};
};
