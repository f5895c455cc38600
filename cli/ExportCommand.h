#pragma once

#include "cli/Command.h"

// nurabe export --format F [--key1 K] [--key2 K] FILE: addresses out as vCard or CSV.
class ExportCommand : public Command {
public:
    QString name() const override { return QStringLiteral("export"); }
    QString description() const override
    {
        return QStringLiteral("住所を vCard または CSV のファイルに書き出します。");
    }
    int run(const QStringList& args, Io& io) override;
};
