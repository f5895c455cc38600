#pragma once

#include "cli/Command.h"

// nurabe print --kind K [--key1 K] [--key2 K] [--honorific H] --pdf FILE: what the report
// program prints, rendered to PDF without a window, with the sender and offsets of its settings.
class PrintCommand : public Command {
public:
    QString name() const override { return QStringLiteral("print"); }
    QString description() const override
    {
        return QStringLiteral("はがき・封筒・ラベルの宛名や住所一覧を PDF に書き出します。");
    }
    int run(const QStringList& args, Io& io) override;
};
