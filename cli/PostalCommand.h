#pragma once

#include "cli/Command.h"

// nurabe postal CODE|ADDRESS: the address of a postal code, or the codes of an address.
class PostalCommand : public Command {
public:
    QString name() const override { return QStringLiteral("postal"); }
    QString description() const override
    {
        return QStringLiteral("郵便番号から住所を、住所から郵便番号を調べます（日本郵便のデータ）。");
    }
    int run(const QStringList& args, Io& io) override;
};

// nurabe check [--book PATH]: the records whose postal code does not fit their address.
class CheckCommand : public Command {
public:
    QString name() const override { return QStringLiteral("check"); }
    QString description() const override
    {
        return QStringLiteral("郵便番号がない・７桁でない・存在しない・住所と合わない記録を一覧します。");
    }
    int run(const QStringList& args, Io& io) override;
};
