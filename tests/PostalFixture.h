#pragma once

#include <QProcess>
#include <QString>
#include <QtTest>

// Japan Post's data for a few places (tests/data/postal), converted as the build converts the
// whole, into `dir`/postal.db; its path, or empty when the conversion failed.
inline QString installPostalData(const QString& dir)
{
    const QString db = dir + QStringLiteral("/postal.db");
    QProcess convert;
    convert.start(qEnvironmentVariable("NURABE_POSTAL_CONVERT"),
                  {qEnvironmentVariable("NURABE_SOURCE_DIR") + QStringLiteral("/tests/data/postal/json"), db,
                   QStringLiteral("test")});
    if (!convert.waitForFinished(60000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0)
        return {};
    return db;
}
