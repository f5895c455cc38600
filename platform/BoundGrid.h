#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QTableView>

class RecordSource;

// Every row and column of a record source, read-only, with rows read as they scroll into view
// and only the rows on screen kept in memory.
class RecordSourceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordSourceModel(RecordSource* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void reset();

    QPointer<RecordSource> m_source;
    int m_rows = 0;
    mutable QHash<int, QStringList> m_cache;
};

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
