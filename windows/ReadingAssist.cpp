#include "windows/ReadingAssist.h"

#include "reading/NameReading.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool blank(const QString& s)
{
    return !s.isEmpty() && s.trimmed().isEmpty();
}

// Keys that change the text otherwise than by typing at its end. Moving the cursor does not; text
// typed somewhere else than after the rest shows when the pieces are put together again.
bool editing(const QKeyEvent& k)
{
    return k.key() == Qt::Key_Backspace || k.key() == Qt::Key_Delete ||
           ((k.modifiers() & Qt::ControlModifier) && k.key() != Qt::Key_Control);
}

} // namespace

ReadingAssist::ReadingAssist(QLineEdit* name, std::function<bool()> empty, std::function<void(const QString&)> put,
                             QObject* parent)
    : QObject(parent), m_name(name), m_empty(std::move(empty)), m_put(std::move(put))
{
    name->installEventFilter(this);
}

void ReadingAssist::forget()
{
    m_typed.clear();
    m_kana.clear();
    m_known = m_name->text().isEmpty();
}

QString ReadingAssist::typedText() const
{
    QString all;
    for (const Piece& p : m_typed)
        all += p.text;
    return all;
}

QString ReadingAssist::typedReading() const
{
    const QString text = m_name->text();
    if (!m_known || typedText() != text)
        return {};
    // Only the part a reading reads (no honorific, the first of a household), piece by piece.
    const qsizetype wanted = NameReading::readPart(text).size();
    if (wanted == 0)
        return {};
    QString kana;
    qsizetype at = 0;
    for (const Piece& p : m_typed) {
        if (at >= wanted)
            break;
        if (at + p.text.size() > wanted && !blank(p.text))
            return {}; // the household's or the honorific's kana came in one with the name's
        if (blank(p.text))
            kana += QLatin1Char(' ');
        else if (p.kana.isEmpty())
            return {};
        else
            kana += p.kana;
        at += p.text.size();
    }
    return NameReading::fromKana(kana.simplified());
}

bool ReadingAssist::eventFilter(QObject* o, QEvent* e)
{
    if (o != m_name)
        return QObject::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::FocusIn:
        if (typedText() != m_name->text())
            forget();
        break;
    case QEvent::InputMethod: {
        const auto* im = static_cast<QInputMethodEvent*>(e);
        if (im->replacementLength() != 0)
            m_known = false; // a conversion of text already in the box
        const QString preedit = im->preeditString();
        if (!im->commitString().isEmpty()) {
            const QString commit = im->commitString();
            QString kana = NameReading::isKana(commit) || blank(commit) ? commit : m_kana;
            // Part of the composition committed, the rest still being typed: the rest's kana is
            // not this part's.
            if (!preedit.isEmpty() && kana == m_kana) {
                if (NameReading::isKana(preedit) && kana.endsWith(preedit) && kana.size() > preedit.size())
                    kana.chop(preedit.size());
                else
                    kana.clear();
            }
            m_typed << Piece{commit, kana};
            m_kana = NameReading::isKana(preedit) ? preedit : QString();
        } else if (NameReading::isKana(preedit)) {
            m_kana = preedit;
        } else if (preedit.isEmpty()) {
            m_kana.clear(); // the composition was cancelled
        }
        break;
    }
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        if (!t.isEmpty() && t.at(0).isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            m_typed << Piece{t, NameReading::isKana(t) || blank(t) ? t : QString()};
        else if (editing(*k))
            m_known = false; // a deletion, a cut, an undo: the pieces no longer say what the box holds
        break;
    }
    case QEvent::FocusOut: {
        // Only a name the user typed in this visit, and only when the user moves on: focus
        // leaving with the window or for a menu is not leaving the box.
        const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
        if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason || r == Qt::MenuBarFocusReason)
            break;
        if (m_name->isModified() && !m_name->text().trimmed().isEmpty() && m_empty()) {
            QString reading = typedReading();
            if (reading.isEmpty())
                reading = NameReading::suggest(m_name->text());
            if (!reading.isEmpty())
                m_put(reading);
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(o, e);
}
