#pragma once

#include "store/Duplicates.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;

// 重複の統合: the book's look-alike records in groups; two of a group shown side by side, field
// by field, the user choosing each value, then made one record.
class DuplicatesDialog : public QDialog {
    Q_OBJECT
public:
    DuplicatesDialog(const QString& bookPath, const QString& password, QWidget* parent = nullptr);

    // Reads the groups again; false when the book cannot be read.
    bool refresh();
    int groupCount() const { return int(m_groups.size()); }
    // Shows records `a` and `b` of group `group` side by side, `a` the one kept.
    void compare(int group, int a = 0, int b = 1);
    // Merges the two shown; says how it went. True when the book was changed.
    bool mergeNow();

signals:
    void merged();

private:
    void showNoPair();
    void swap();
    Duplicates::Merge chosen() const;

    QString m_bookPath, m_password;
    QList<QList<Record>> m_groups;
    Record m_keep, m_drop;
    QTreeWidget* m_list;
    QLabel* m_status;
    QTableWidget* m_fields;
    QButtonGroup* m_choices[Contact::FieldCount] = {};
    QCheckBox* m_leftovers;
    QPushButton* m_merge;
};
