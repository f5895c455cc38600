#include "report/Keyring.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace Keyring {

namespace {

const QString kService = QStringLiteral("ぬ：住所録 CardDAV");

bool wait(QKeychain::Job& job)
{
    // Never a plain file when no keyring answers.
    job.setInsecureFallback(false);
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

} // namespace

bool read(const QString& account, QString* password)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(account);
    if (!wait(job))
        return false;
    *password = job.textData();
    return !password->isEmpty();
}

bool write(const QString& account, const QString& password)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(account);
    job.setTextData(password);
    return wait(job);
}

bool forget(const QString& account)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(account);
    return wait(job);
}

} // namespace Keyring
