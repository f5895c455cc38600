#pragma once

#include "exchange/ReadResult.h"
#include "exchange/TextCodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <utility>
#include <vector>

// The pieces the vCard reader, writer and merge share: a property line taken apart and put
// together again.
namespace VCard::detail {

// Our own properties: the fields no other program has, and any value a standard property would
// not give back exactly.
extern const char* const kOwn[Contact::FieldCount];
// The field our own property carries, or -1.
int ownFieldOf(QByteArrayView name);
// The bits of WriteOptions::fields and of a property's feeds for each part of 宛名の詳細: a change
// to one rewrites only its own lines, and the phone's lines of the others stay as it wrote them.
constexpr quint32 kOrgBit = 1u << Contact::FieldCount;              // ORG: the company, its departments
constexpr quint32 kOrgReadingBit = 1u << (Contact::FieldCount + 1); // X-PHONETIC-ORG
constexpr quint32 kTitleBit = 1u << (Contact::FieldCount + 2);      // TITLE
constexpr quint32 kOrgCardBit = 1u << (Contact::FieldCount + 3);    // KIND:org, X-ABShowAs:COMPANY
constexpr quint32 kHouseholdBit = 1u << (Contact::FieldCount + 4);  // RELATED, X-ABRELATEDNAMES, ours
constexpr quint32 kDetailsBits = kOrgBit | kOrgReadingBit | kTitleBit | kOrgCardBit | kHouseholdBit;

// The properties the reader looks at, found once per line: a card's properties are compared
// against these many times over.
enum class Kind : quint8 {
    Other,
    Own,
    Version,
    Fn,
    N,
    PhoneticLast,
    PhoneticFirst,
    SortString,
    Sound,
    Adr,
    AdrLabel, // a formatted address (vCard 2.1 and 3.0's LABEL)
    Email,
    Tel,
    Categories,
    Bday,
    Note,
    Org,
    Title,
    Url,
    Nickname,
    Uid,
    Label,        // Apple's X-ABLabel: names the kind of the line of its group (item1.TEL with item1.X-ABLabel)
    PhoneticOrg,  // Apple's X-PHONETIC-ORG: the company's reading
    Related,      // 4.0's RELATED
    RelatedNames, // Apple's X-ABRELATEDNAMES, with its X-ABLabel
    CardKind,     // 4.0's KIND: org for a company's own card
    ShowAs,       // Apple's X-ABShowAs:COMPANY, the same
    Household     // ours: one member sharing the card, given;family;honorific
};

Kind kindOf(QByteArrayView name, int* own);

// A property as it stands in its line: every part a view into the line, which is kept for as
// long as the card is read, so that reading a card copies nothing but its values.
struct Property {
    QByteArrayView name;  // upper case, without its group
    QByteArrayView group; // upper case: "ITEM1" of item1.TEL, empty when there is none
    Kind kind = Kind::Other;
    int own = -1; // the field of our own property
    // Names upper case; 2.1's bare values as TYPE (or ENCODING), upper case.
    QVarLengthArray<std::pair<QByteArrayView, QByteArrayView>, 4> params;
    QByteArrayView raw;
    int line = 0;
    // What the ENCODING and CHARSET parameters say, found once while the line is parsed.
    enum Transfer { Plain, QuotedPrintable, Base64 } transfer = Plain;
    enum Charset { FileCharset, Cp932, Utf8 } charset = FileCharset;

    QByteArrayView param(const char* n) const
    {
        for (const auto& [k, v] : params)
            if (k == n)
                return v;
        return {};
    }
    bool hasParam(const char* n) const
    {
        return std::any_of(params.begin(), params.end(), [n](const auto& p) { return p.first == n; });
    }
    bool hasType(const char* t) const
    {
        const QByteArrayView wanted(t);
        for (const auto& [k, v] : params) {
            if (k != "TYPE")
                continue;
            for (qsizetype from = 0; from <= v.size();) {
                qsizetype comma = v.indexOf(',', from);
                if (comma < 0)
                    comma = v.size();
                if (v.sliced(from, comma - from).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
                    return true;
                from = comma + 1;
            }
        }
        return false;
    }
};

// The line's name and parameter names are upper-cased where they stand: `line` must then stay
// as it is for as long as `p` is used.
bool parseLine(QByteArray& line, int lineNo, Property* p);

QByteArray fromQuotedPrintable(QByteArrayView in, bool* ok);
// Most values have no escape at all: those are given back as they came, without a copy. vCard
// 2.1 escapes only the semicolon; any other backslash there is the text's own.
QString unescape(QString s, bool v21 = false);
// Splits a structured value at unescaped separators, each part unescaped.
QStringList components(const QString& value, QChar sep = QLatin1Char(';'), bool v21 = false);

struct Decoder {
    TextCodec::FileEncoding* file;

    // The value as text, before any unescaping: transfer encoding, then character set.
    bool text(const Property& p, QString* out) const;
};

QString joinReading(const QString& family, const QString& given);
// Family and given name at the first half- or full-width space, in UTF-8.
std::pair<QByteArrayView, QByteArrayView> splitName(QByteArrayView s);
// The family and given parts of N for a name as the book holds it: a name of two words is split
// between them (family first in Japanese, given first in Latin letters); a company's name, or a
// name of one word or of several, goes whole into the family part.
std::pair<QByteArrayView, QByteArrayView> nameParts(QByteArrayView s);

// The card's properties as fields; `feeds`, when given, says for each property which fields
// (bit 1 << field) it gave a value to, so that a merge knows what to replace and what to keep.
bool toContact(const std::vector<Property>& props, const Decoder& d, Contact* c, QList<quint32>* feeds = nullptr);

// A text value as vCard writes it, from UTF-8: backslash, comma and semicolon escaped, a line
// break as "\\n" (a CR, which vCard cannot say, is carried by our own property instead). Written
// straight into the card, as this runs for every field of every card written.
void appendEscaped(QByteArray& out, QByteArrayView s);

// Text for a property's value, escaped as it is written; a plain string is written as it stands.
struct Text {
    QByteArrayView bytes;
};

// Appends one property line, folded at 75 octets, never inside a character.
void appendFolded(QByteArray& out, const char* line, qsizetype size);
void appendFolded(QByteArray& out, const QByteArray& line);

// A property written into the card where it ends: the line is ended, and folded when it is
// longer than 75 octets, once all of it is there.
class Line {
public:
    Line(QByteArray& out, const char* header) : m_out(out), m_start(out.size())
    {
        m_out += header;
        m_out += ':';
    }
    ~Line()
    {
        if (m_out.size() - m_start <= 75) {
            m_out += "\r\n";
            return;
        }
        thread_local QByteArray line;
        line.resize(0);
        line.append(m_out.constData() + m_start, m_out.size() - m_start);
        m_out.truncate(m_start);
        appendFolded(m_out, line.constData(), line.size());
    }
    Line& operator<<(Text text)
    {
        appendEscaped(m_out, text.bytes);
        return *this;
    }
    Line& operator<<(const char* raw)
    {
        m_out += raw;
        return *this;
    }

private:
    QByteArray& m_out;
    qsizetype m_start;
};

} // namespace VCard::detail
