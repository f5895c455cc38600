#pragma once

#include "cli/Command.h"

// nurabe import [--dry-run] FILE: addresses in from vCard or CSV, added in one transaction.
class ImportCommand : public Command {
public:
    QString name() const override { return QStringLiteral("import"); }
    QString description() const override
    {
        return QStringLiteral("vCard または CSV のファイルから住所を取り込みます。");
    }
    int run(const QStringList& args, Io& io) override;
};
