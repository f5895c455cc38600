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
// and stays exactly as typed unless the combo completes from its list (a search's combos do).
class BoundCombo : public BoundControl<QComboBox> {
public:
    explicit BoundCombo(QWidget* parent);
    void setRowSource(RecordSource* source, const QString& listField);
    // As each character is typed, the first listed value that begins with the text takes its
    // place, the rest of it selected so that typing on replaces it. Readings are compared in one
    // kana form, so やまだ, ヤマダ and ﾔﾏﾀﾞ all find ﾔﾏﾀﾞ ﾀﾛｳ.
    void setCompletesFromList(bool on) { m_completes = on; }
    void showValue(const QString& v) override;
    QString editedValue() const override { return currentText(); }
    // The values listed so far (a long list is read as it is scrolled).
    QStringList items() const;

private:
    void complete(const QString& typed);

    RecordSourceModel* m_list = nullptr;
    QString m_textBeforeReload;
    QString m_typed;
    bool m_loading = false;
    bool m_completes = false;
    bool m_completing = false;
};
