#include "platform/Forms.h"

#include "platform/Form.h"

#include <QHash>

namespace Forms {

namespace {

QHash<QString, Factory>& factories()
{
    static QHash<QString, Factory> f;
    return f;
}

Form* showForm(const QString& name, bool normalState)
{
    Form* f = Form::find(name);
    if (!f) {
        auto it = factories().constFind(name);
        if (it == factories().constEnd())
            return nullptr;
        f = (*it)();
        f->load();
        if (f->isUnloading())
            return nullptr; // its load closed it again
    }
    if (normalState)
        f->setWindowState(f->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    f->show();
    f->bringForward();
    return f;
}

} // namespace

void registerFactory(const QString& name, Factory f)
{
    factories().insert(name, std::move(f));
}

Form* open(const QString& name)
{
    return showForm(name, true);
}

Form* show(const QString& name)
{
    return showForm(name, false);
}

bool close(const QString& name)
{
    Form* f = Form::find(name);
    return !f || f->close();
}

} // namespace Forms
