#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>

class RecordSource;

// Every row and column of a record source, read-only, with rows read as they scroll into view
// (as far as the source reads on in one step) and only the rows on screen kept in memory: the
// grid shows it whole, a bound combo lists one of its columns.
class RecordSourceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordSourceModel(RecordSource* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the value on one line, cut past a screen's width; EditRole: the value itself.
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
