#pragma once

#include "cli/Command.h"

// nurabe sync [--book PATH] [--url URL --user NAME] [--password-fd N]: the book and an address
// book on a CardDAV server, both ways.
class SyncCommand : public Command {
public:
    QString name() const override { return QStringLiteral("sync"); }
    QString description() const override
    {
        return QStringLiteral("住所録を CardDAV サーバーのアドレス帳と同期します（両方向）。");
    }
    int run(const QStringList& args, Io& io) override;
};
