#pragma once

#include <QDialog>
#include <QSet>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class Settings;

// Whom to print, one by one: the selected addresses with tick boxes, searched by reading (in any
// kana) or name, all or none at a time. What is left out is kept in the settings, by record,
// until the user ticks it again.
class Recipients : public QDialog {
    Q_OBJECT
public:
    Recipients(const QList<QStringList>& records, const QSet<qint64>& excluded, QWidget* parent = nullptr);
    // The records left out: those of this list unticked, and those left out before that this
    // list did not show.
    QSet<qint64> excluded() const;

    static QSet<qint64> load(const Settings& settings);
    static bool save(Settings& settings, const QSet<qint64>& excluded);

private:
    void filter(const QString& text);
    void tickShown(bool on);
    void updateCount();

    QSet<qint64> m_elsewhere;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_count;
};
