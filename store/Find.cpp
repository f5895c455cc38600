/*
 * Turns the searched text and a record's fields into the same kind of comparison keys, and calls
 * it a match when a key of the record contains the text's. The constructor keys the text once;
 * keysOf() keys a record, and matches() tests the two sets part by part, stopping at the first
 * hit. in() runs this over the whole book.
 */
#include "store/Find.h"

#include "store/Duplicates.h"
#include "store/LookAlikeKeys.h"

namespace {

bool phoneLike(const QString& text)
{
    const QString t = text.normalized(QString::NormalizationForm_KC);
    return std::all_of(t.begin(), t.end(), [](QChar c) {
        return c.isDigit() || c.isSpace() || c == u'-' || c == u'(' || c == u')' || c == u'+' || c == u'.' ||
               c == QChar(0x30FC);
    });
}

} // namespace

Find::Find(const QString& text)
    : m_name(LookAlikeKeys::name(text).toCaseFolded()), m_reading(LookAlikeKeys::reading(text).toCaseFolded()),
      m_address(LookAlikeKeys::address(text)),
      // Digits alone are a telephone number's only when nothing else was typed: 池尻1 is an
      // address, not every number with a 1 in it.
      m_phone(phoneLike(text) ? LookAlikeKeys::phone(text) : QString()), m_mail(LookAlikeKeys::mail(text))
{
}

Find::Keys Find::keysOf(const Contact& c)
{
    Keys k{LookAlikeKeys::name(c[Contact::Name]).toCaseFolded(), LookAlikeKeys::reading(c[Contact::Reading]).toCaseFolded(),
           LookAlikeKeys::address(c[Contact::Address]), LookAlikeKeys::mail(c[Contact::Email]), {}, {}};
    // The company and its reading both go through the name key, so the typed name is sought in
    // either.
    for (const QString& company : {c.details.company, c.details.companyReading})
        if (!company.isEmpty())
            k.companies << LookAlikeKeys::name(company).toCaseFolded();
    for (Contact::Field f : {Contact::HomeTel, Contact::Mobile, Contact::HomeFax, Contact::WorkTel})
        k.phones << LookAlikeKeys::phone(c[f]);
    return k;
}

bool Find::matches(const Contact& c) const
{
    return matches(keysOf(c));
}

bool Find::matches(const Keys& k) const
{
    if (isEmpty())
        return false;
    // contains() is true for an empty string, so a key that can be empty by itself is tested
    // first: a lone dash keeps its name key, but its address key is chopped to nothing and would
    // match each record.
    if (k.name.contains(m_name) || k.reading.contains(m_reading) ||
        (!m_address.isEmpty() && k.address.contains(m_address)) || (!m_mail.isEmpty() && k.mail.contains(m_mail)))
        return true;
    for (const QString& company : k.companies)
        if (company.contains(m_name))
            return true;
    if (m_phone.isEmpty())
        return false;
    for (const QString& phone : k.phones)
        if (phone.contains(m_phone))
            return true;
    return false;
}

bool Find::in(Database& db, const QString& text, QList<Record>* found)
{
    const Find find(text);
    QList<Record> all;
    if (!Duplicates::readAll(db, &all))
        return false;
    // Matches are appended; what `found` already holds stays.
    for (Record& r : all)
        if (find.matches(r.contact))
            found->append(std::move(r));
    return true;
}
