#include "windows/PostalAssist.h"

#include "platform/Bound.h"
#include "postal/PlaceText.h"
#include "postal/PostalData.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

namespace {
const QString kNotACode = QStringLiteral("郵便番号は７桁の数字です（1000001 や 100-0001 のように）。");
} // namespace

PostalAssist::PostalAssist(BoundText* postal, BoundText* address, std::function<QString()> dataPath, QWidget* window)
    : QObject(window), m_postal(postal), m_address(address), m_dataPath(std::move(dataPath)), m_window(window)
{
    postal->installEventFilter(this);
    address->installEventFilter(this);
}

PostalData& PostalAssist::data() const
{
    return PostalData::at(m_dataPath());
}

bool PostalAssist::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() != QEvent::FocusOut)
        return false;
    // Leaving the box, not the window: a message box or another program taking the focus is not
    // the user moving on.
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    if (r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason || r == Qt::MenuBarFocusReason)
        return false;
    // After the focus has arrived where it goes (and the window has done what entering a box
    // does), so that the help is an edit of its own.
    m_postal->setToolTip(QString());
    const QString code = m_postal->text().trimmed();
    // What is not a postal code is named whatever 住所 holds, and kept as typed: the box holds text.
    if (o == m_postal && !code.isEmpty() && PlaceText::code(code).isEmpty())
        QTimer::singleShot(0, this, [this, typed = m_postal->text()] {
            if (m_postal->text() == typed && stillTyping())
                say(m_postal, kNotACode);
        });
    else if (o == m_postal && !code.isEmpty() && m_address->text().trimmed().isEmpty())
        QTimer::singleShot(0, this, [this, typed = m_postal->text()] { afterPostal(typed); });
    else if (o == m_address && m_postal->text().trimmed().isEmpty() && !m_address->text().trimmed().isEmpty())
        QTimer::singleShot(0, this, [this, typed = m_address->text()] { afterAddress(typed); });
    return false;
}

bool PostalAssist::stillTyping() const
{
    QWidget* f = QApplication::focusWidget();
    return f && m_window->isAncestorOf(f) && (qobject_cast<QLineEdit*>(f) || qobject_cast<QComboBox*>(f));
}

void PostalAssist::afterPostal(const QString& typed)
{
    // Gone to another record, to a button or away: the help would be an edit nobody asked for.
    if (m_postal->text() != typed || !m_address->text().trimmed().isEmpty() || !stillTyping())
        return;
    PostalData& d = data();
    if (!d.available()) {
        say(m_postal, d.unavailable() + QStringLiteral("郵便番号から住所は入りません。"));
        return;
    }

    const QList<PostalData::Place> places = d.byCode(typed);
    if (places.isEmpty()) {
        say(m_postal, QStringLiteral("〒%1 という郵便番号は、日本郵便のデータにありません。").arg(typed.trimmed()));
        return;
    }
    QStringList addresses;
    for (const PostalData::Place& p : places)
        if (!addresses.contains(p.address()))
            addresses << p.address();
    const int chosen = addresses.size() == 1 ? 0 : pick(addresses, m_address);
    if (chosen < 0)
        return;
    put(m_address, addresses[chosen]);
}

void PostalAssist::afterAddress(const QString& typed)
{
    if (m_address->text() != typed || !m_postal->text().trimmed().isEmpty() || !stillTyping())
        return;
    PostalData& d = data();
    if (!d.available())
        return;
    QStringList codes;
    for (const PostalData::Place& p : d.byAddress(typed))
        if (const QString c = p.code.left(3) + QLatin1Char('-') + p.code.mid(3); !codes.contains(c))
            codes << c;
    if (codes.isEmpty())
        return;
    QStringList offers;
    for (const QString& c : codes)
        offers << QStringLiteral("郵便番号に %1 を入れる").arg(c);
    // Below the address just typed: under 郵便番号 it covered the address.
    const int chosen = pick(offers, m_address);
    if (chosen >= 0)
        put(m_postal, codes[chosen]);
}

void PostalAssist::put(BoundText* box, const QString& value)
{
    // As if typed: the box counts as changed, and the cursor waits at the end.
    box->setFocus(Qt::OtherFocusReason);
    box->setText(value);
    box->setChanged(true);
    box->deselect();
    box->end(false);
}

void PostalAssist::say(QWidget* near, const QString& text)
{
    // Shown at once, and kept as the box's tip until the box is left again.
    near->setToolTip(text);
    QToolTip::showText(near->mapToGlobal(QPoint(0, near->height())), text, near);
}

int PostalAssist::pick(const QStringList& items, QWidget* under)
{
    QMenu menu(m_window);
    menu.setObjectName(QStringLiteral("PostalChoices"));
    for (const QString& item : items)
        menu.addAction(item);
    // Enter takes the first; Esc leaves everything as it was.
    menu.setActiveAction(menu.actions().first());
    QAction* chosen = menu.exec(under->mapToGlobal(QPoint(0, under->height())), menu.actions().first());
    return chosen ? int(menu.actions().indexOf(chosen)) : -1;
}
