#pragma once

#include "cli/Command.h"

// nurabe addressee --id N [--company C] [--department D]… [--title T] [--address company|home]
// [--member GIVEN[,FAMILY[,HONORIFIC]]]… [--clear]: who a record's card is for beyond its 氏名,
// set for scripts as the report program sets it; without a value to set, what is kept is shown.
class AddresseeCommand : public Command {
public:
    QString name() const override { return QStringLiteral("addressee"); }
    QString description() const override
    {
        return QStringLiteral("宛名の詳細（会社名・部署・役職・連名の家族）を設定するか、表示します。");
    }
    int run(const QStringList& args, Io& io) override;
};
