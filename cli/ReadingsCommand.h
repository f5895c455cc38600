#pragma once

#include "cli/Command.h"

// nurabe readings [--fill] [--dry-run] [--book PATH]: readings for the records that have none.
class ReadingsCommand : public Command {
public:
    QString name() const override { return QStringLiteral("readings"); }
    QString description() const override
    {
        return QStringLiteral("ｼﾒｲのない記録に、氏名から推定した読みを表示します（--fill で入れます）。");
    }
    int run(const QStringList& args, Io& io) override;
};
