#pragma once

#include "cli/Command.h"

// nurabe print --kind K [--key1 K] [--key2 K] [--honorific H] (--pdf FILE | --printer NAME): what
// the report program prints, to PDF or a printer without a window, with the sender and offsets of
// its settings.
class PrintCommand : public Command {
public:
    QString name() const override { return QStringLiteral("print"); }
    QString description() const override
    {
        return QStringLiteral("はがき・封筒・ラベルの宛名や住所一覧を PDF に書き出すか、プリンターで印刷します。");
    }
    int run(const QStringList& args, Io& io) override;
};
