#pragma once

#include <QString>

// A control bound to one field of a record source's current row. The source shows values
// through it and, on a store, writes back only the bindings the user changed.
class Binding {
public:
    virtual ~Binding() = default;
    virtual QString dataField() const = 0;
    // Shows a stored value; afterwards the control counts as unchanged.
    virtual void showValue(const QString& value) = 0;
    virtual QString editedValue() const = 0;
    virtual bool isChanged() const = 0;
    virtual void setChanged(bool changed) = 0;
};
