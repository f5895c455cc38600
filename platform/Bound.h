#pragma once

#include "store/Binding.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

class RecordSource;
class RecordSourceModel;

// The data-bound controls: each shows one field of its record source's current row and tells
// the source whether the user changed it since the source last showed a value.
template <class Base> class BoundControl : public Base, public Binding {
public:
    using Base::Base;
    ~BoundControl() override;
    void bindTo(RecordSource* source, const QString& field);
    QString dataField() const override { return m_field; }
    bool isChanged() const override { return m_changed; }
    void setChanged(bool c) override { m_changed = c; }

protected:
    QPointer<RecordSource> m_source;
    QString m_field;
    bool m_changed = false;
};

// A value longer than a box could ever show is shown cut; the rest stays with the box and goes
// back whole with any edit, so that a pasted document neither freezes the window nor is lost.
class BoundText : public BoundControl<QLineEdit> {
public:
    explicit BoundText(QWidget* parent);
    void showValue(const QString& v) override;
    QString editedValue() const override { return text() + m_hiddenTail; }

protected:
    // A value wider than its box (a long e-mail address or address at a large font) shows whole
    // on hover, unless the box has a tip of its own to give.
    bool event(QEvent* e) override;

private:
    QString m_hiddenTail;
};

class BoundLabel : public BoundControl<QLabel> {
public:
    using BoundControl<QLabel>::BoundControl;
    void showValue(const QString& v) override { setText(v); }
    QString editedValue() const override { return text(); }
};

// A combo whose text is bound to one field and whose list holds one field of every row of its
// row source, reloaded whenever that source is refreshed. Text may be typed as well as picked,
// and stays exactly as typed: the list only offers values, it never completes or changes one.
class BoundCombo : public BoundControl<QComboBox> {
public:
    explicit BoundCombo(QWidget* parent);
    void setRowSource(RecordSource* source, const QString& listField);
    void showValue(const QString& v) override;
    QString editedValue() const override { return currentText(); }
    // The values listed so far (a long list is read as it is scrolled).
    QStringList items() const;

private:
    RecordSourceModel* m_list = nullptr;
    QString m_textBeforeReload;
    bool m_loading = false;
};
