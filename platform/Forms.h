#pragma once

#include <QString>
#include <functional>

class Form;

// Opening and closing windows by name. Opening sets the normal window state and shows without
// blocking; a window not yet open is created and loaded first, one already open is only
// restored and brought forward. Closing runs the window's close handling; closing a window that
// is not open does nothing.
namespace Forms {

using Factory = std::function<Form*()>;
void registerFactory(const QString& name, Factory f);

Form* open(const QString& name);
// The same, without the window-state step.
Form* show(const QString& name);
// False when the window chose to stay open.
bool close(const QString& name);

} // namespace Forms
