#pragma once

#include "store/Find.h"

#include "model/Record.h"
#include "store/Addressee.h"
#include "store/PrintMarks.h"

#include <QDialog>
#include <QSet>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class Settings;

// Whom to print, one by one: the selected addresses with tick boxes, searched by reading (in any
// kana) or name, shown by this season's 年賀状 (not yet sent, received, 喪中), all, none or only
// those shown at a time. What is left out is kept in the settings, by record, until the user
// ticks it again. The honorific of each and its 年賀状 are marked here too, on every address
// selected at once, and kept in the book.
class Recipients : public QDialog {
    Q_OBJECT
public:
    Recipients(const QList<Record>& records, const QSet<qint64>& excluded,
               const QHash<qint64, PrintMarks::Mark>& marks = {}, QWidget* parent = nullptr,
               const QHash<qint64, Addressee::Details>& details = {});
    // The records left out: those of this list unticked, and those left out before that this
    // list did not show.
    QSet<qint64> excluded() const;
    // The marks of the records listed, as they now stand.
    QHash<qint64, PrintMarks::Mark> marks() const { return m_marks; }
    // The 宛名の詳細 changed here, by record (emptied ones included, to be removed).
    QHash<qint64, Addressee::Details> changedDetails() const { return m_changed; }

private:
    void filter();
    void tickShown(bool on);
    void tickOnlyShown();
    void updateCount();
    void showMarks(); // of the address selected first, in the boxes below the list
    void markSelected(const std::function<void(PrintMarks::Mark&)>& change); // onto every address selected
    void label(qint64 id, int row); // the list's line for the record: its name, address and marks
    void editDetails();             // of the address selected first

    QSet<qint64> m_elsewhere;
    QHash<qint64, PrintMarks::Mark> m_marks;
    QHash<qint64, Addressee::Details> m_details, m_changed;
    QList<Record> m_records;
    Find::Keys keysOf(qsizetype record) const;
    QList<Find::Keys> m_keys; // each record's, with its details, for the search box
    bool m_showing = false;
    QLineEdit* m_search;
    QComboBox* m_show;
    QListWidget* m_list;
    QLabel* m_count;
    QComboBox* m_honorific;
    QCheckBox* m_sent;
    QCheckBox* m_received;
    QCheckBox* m_mourning;
    class QPushButton* m_detailsButton;
};
