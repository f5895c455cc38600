#pragma once

// The test functions of a suite but those named, for a run to which they do not apply (a server
// that has no users or no TLS of its own): left out of that run rather than skipped in it.
#include <QMetaMethod>
#include <QObject>
#include <QSet>
#include <QStringList>

inline QStringList casesExcept(const QObject& suite, const QSet<QByteArray>& left)
{
    static const QSet<QByteArray> fixtures{"initTestCase", "cleanupTestCase", "init", "cleanup"};
    QStringList out;
    const QMetaObject* mo = suite.metaObject();
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        const QByteArray name = m.name();
        if (m.methodType() == QMetaMethod::Slot && m.access() == QMetaMethod::Private && m.parameterCount() == 0 &&
            !name.endsWith("_data") && !fixtures.contains(name) && !left.contains(name))
            out << QString::fromLatin1(name);
    }
    return out;
}
