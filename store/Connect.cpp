#include "store/Connect.h"

namespace Connect {

bool password(const QString& connect, QString* password)
{
    const qsizetype at = connect.indexOf(QStringLiteral("PWD="), 0, Qt::CaseInsensitive);
    if (at < 0) {
        password->clear();
        return connect.isEmpty() || connect == QStringLiteral(";");
    }
    *password = connect.mid(at + 4);
    return true;
}

} // namespace Connect
