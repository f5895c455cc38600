#pragma once

#include "platform/RecordSourceModel.h"

#include <QPointer>
#include <QTableView>

class RecordSource;

class BoundGrid : public QTableView {
    Q_OBJECT
public:
    explicit BoundGrid(QWidget* parent);
    void setSource(RecordSource* source);
    QString columnDataField(int column) const;
    // Widths in pixels; they, or what the user makes of them, survive every refresh.
    void setColumnWidths(const QList<int>& widths);
    RecordSourceModel* recordModel() const { return m_model; }

signals:
    void headClick(int column);

protected:
    void changeEvent(QEvent* e) override;

private:
    QPointer<RecordSource> m_source;
    RecordSourceModel* m_model = nullptr;
    QList<int> m_widths;
};
