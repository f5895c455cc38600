#pragma once

#include "cli/Command.h"

// nurabe convert OLD.mdb NEW.mdb: an old Jet address book written as the program's own.
class ConvertCommand : public Command {
public:
    QString name() const override { return QStringLiteral("convert"); }
    QString description() const override
    {
        return QStringLiteral("以前の形式（Jet）の住所録を新しい形式に変換します。");
    }
    int run(const QStringList& args, Io& io) override;
};
