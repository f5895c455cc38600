#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QLineEdit;

// A reading for a name as it is typed, put where the reading is still empty when the name's box
// is left: the kana the input method showed before converting (what the user said the name is),
// and where there is none — pasted, typed before this visit, edited since — the dictionary's.
class ReadingAssist : public QObject {
public:
    // `empty` says whether the reading's box is still empty; `put` fills it.
    ReadingAssist(QLineEdit* name, std::function<bool()> empty, std::function<void(const QString&)> put,
                  QObject* parent);

    // The reading of the name's text as typed in this visit, or empty when it cannot tell.
    QString typedReading() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct Piece {
        QString text, kana; // what went into the box, and the kana it was typed as (empty: unknown)
    };
    void forget();
    QString typedText() const;

    QLineEdit* m_name;
    std::function<bool()> m_empty;
    std::function<void(const QString&)> m_put;
    QList<Piece> m_typed;
    QString m_kana;       // the latest all-kana text of the composition in progress
    bool m_known = true;  // the box holds only what m_typed says
};
