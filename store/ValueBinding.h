#pragma once

#include "store/Binding.h"

// A binding without a control: holds one field's value in memory. Programs without windows
// (tools, tests) edit records through it as a window's text box would.
class ValueBinding : public Binding {
public:
    explicit ValueBinding(const QString& field) : m_field(field) {}
    QString dataField() const override { return m_field; }
    void showValue(const QString& v) override { m_text = v, m_changed = false; }
    QString editedValue() const override { return m_text; }
    bool isChanged() const override { return m_changed; }
    void setChanged(bool c) override { m_changed = c; }

    // What the user would do: type a new value.
    void type(const QString& v) { m_text = v, m_changed = true; }
    QString text() const { return m_text; }

private:
    QString m_field;
    QString m_text;
    bool m_changed = false;
};
