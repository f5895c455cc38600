#pragma once

#include "cli/Command.h"

// nurabe duplicates [--book PATH]: the groups of records that look like one another.
class DuplicatesCommand : public Command {
public:
    QString name() const override { return QStringLiteral("duplicates"); }
    QString description() const override
    {
        return QStringLiteral("同じ人らしい記録（氏名と住所、またはｼﾒｲと電話番号が同じ）をまとめて表示します。");
    }
    int run(const QStringList& args, Io& io) override;
};
