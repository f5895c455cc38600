#pragma once

// What the postcard programs' lists share, for the files that each read and write one of them.
#include "exchange/Address.h"
#include "exchange/CsvPostcard.h"

#include <QRegularExpression>
#include <functional>

namespace CsvPostcard {

// A row being read: its cells by their compared header names, each taken at most once, so that
// whatever no column of the program's took is kept under its column's name.
class Reader {
public:
    Reader(const QHash<QString, int>& at, const QStringList& header, const QStringList& row)
        : m_at(at), m_header(header), m_row(row)
    {
    }
    // The value of a column, which is then the contact's, not one to name as unmapped.
    QString take(const QString& name);
    void put(Contact& c, Contact::Field f, const QString& name);
    // Year columns (2026送…) into the marks, the latest year of each.
    void marks(Contact& c);
    // Whatever else the row held, under its column's name.
    void rest(Contact& c);

private:
    const QHash<QString, int>& m_at;
    const QStringList& m_header;
    const QStringList& m_row;
    QSet<int> m_taken;
};

// What every program's row is written from, worked out once for the contact.
struct Written {
    QString family, given;               // the person's; none for a company's own record
    QString read, readFamily, readGiven; // the reading in the form the program keeps
    QStringList members, honorifics;     // the household as written, and each one's honorific
    QString street, building;            // the address before its first blank, and after
    Address::Parts parts;                // the address in Japan Post's parts
    Kana::Form readings;                 // the form asked for
    // What the card would print: its own honorific, else 御中 for a company or office alone and
    // 様 for a person; each member's, else the card's.
    QString honorific;
    QStringList memberHonorifics;
    QString postal; // seven digits where the code is one, else as typed
    // What the list has no room for, named once for each value (連名の敬称, 予備２): an export
    // says what it could not carry.
    QList<QPair<QString, int>>* leftOut = nullptr;
    void leave(const QString& what, int count = 1) const
    {
        if (!leftOut || count <= 0)
            return;
        for (auto& [kind, n] : *leftOut)
            if (kind == what) {
                n += count;
                return;
            }
        leftOut->append({what, count});
    }
};

// One program's list: how its header is told, read, and written.
struct Format {
    Kind kind;
    const char* name;      // as shown to the user
    bool hiraganaReadings; // keeps readings in hiragana where the book's go out as they stand
    bool (*detects)(const std::function<bool(const char*)>& has);
    Contact (*read)(Reader& r, int season);
    QStringList (*header)(int season);
    QStringList (*row)(const Contact& c, const Written& w, int season);
};

const Format& atena();
const Format& kansei();
const Format& designKit();
const Format& kitamura();
const Format& nenga();
const Format& service();

// The columns a program has for a field as it is, both ways.
struct Plain {
    Contact::Field field;
    const char* column;
};

// Shared by the programs' readers and writers.
QStringList several(const QString& cell, bool keepEmpty = false);
void household(Contact& c, const QStringList& names, const QStringList& honorifics);
void member(Contact& c, const QString& family, const QString& given, const QString& whole, const QString& honorific);
void name(Contact& c, const QString& family, const QString& given);
QString reading(const QString& family, const QString& given);
QString departments(const Addressee::Details& d);
bool set(const QString& v);
const QRegularExpression& yearMark();
void markYear(Contact& c, const QRegularExpressionMatch& m);
QString& cell(QStringList& row, const QStringList& header, const QString& name);
// The fields of `fields` that hold a value, each named as left out of the list (by the book's
// own field names).
void leaveFields(const Contact& c, const Written& w, std::initializer_list<Contact::Field> fields);
// Household members past the `room` a list has.
void leaveMembers(const Contact& c, const Written& w, int room);

} // namespace CsvPostcard
