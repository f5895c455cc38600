#pragma once

#include "cli/Command.h"

// nurabe find TEXT [--book PATH]: the records that some part of TEXT names.
class FindCommand : public Command {
public:
    QString name() const override { return QStringLiteral("find"); }
    QString description() const override
    {
        return QStringLiteral("氏名・ｼﾒｲ（かなの書き方は問いません）・住所・電話番号・E-Mail の一部で記録を探し、"
                              "ID、氏名、住所を表示します。");
    }
    int run(const QStringList& args, Io& io) override;
};
