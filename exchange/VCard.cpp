#include "exchange/VCard.h"

#include "exchange/Address.h"
#include "exchange/Collect.h"
#include "exchange/Stream.h"
#include "exchange/TextCodec.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <array>
#include <cstring>
#include <vector>

namespace VCard {

namespace {

// Our own properties: the fields no other program has, and any value a standard property would
// not give back exactly.
const char* const kOwn[Contact::FieldCount] = {
    "X-NURABE-READING", "X-NURABE-NAME",   "X-NURABE-POSTAL",  "X-NURABE-ADDRESS", "X-NURABE-EMAIL",
    "X-NURABE-HOMETEL", "X-NURABE-MOBILE", "X-NURABE-HOMEFAX", "X-NURABE-WORKTEL", "X-NURABE-EXTENSION",
    "X-NURABE-SPARE1",  "X-NURABE-SPARE2", "X-NURABE-SPARE3",  "X-NURABE-KEY1",    "X-NURABE-KEY2",
};

// The field our own property carries, or -1.
int ownFieldOf(QByteArrayView name)
{
    if (!name.startsWith("X-NURABE-"))
        return -1;
    for (int f = 0; f < Contact::FieldCount; ++f)
        if (name == kOwn[f])
            return f;
    return -1;
}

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
    Email,
    Tel,
    Categories,
    Bday,
    Note,
    Org,
    Title,
    Url,
    Nickname,
    Uid
};

Kind kindOf(QByteArrayView name, int* own)
{
    static const std::pair<QByteArrayView, Kind> names[] = {
        {"VERSION", Kind::Version},
        {"FN", Kind::Fn},
        {"N", Kind::N},
        {"X-PHONETIC-LAST-NAME", Kind::PhoneticLast},
        {"X-PHONETIC-FIRST-NAME", Kind::PhoneticFirst},
        {"SORT-STRING", Kind::SortString},
        {"SOUND", Kind::Sound},
        {"ADR", Kind::Adr},
        {"EMAIL", Kind::Email},
        {"TEL", Kind::Tel},
        {"CATEGORIES", Kind::Categories},
        {"BDAY", Kind::Bday},
        {"NOTE", Kind::Note},
        {"ORG", Kind::Org},
        {"TITLE", Kind::Title},
        {"URL", Kind::Url},
        {"NICKNAME", Kind::Nickname},
        {"UID", Kind::Uid},
    };
    if ((*own = ownFieldOf(name)) >= 0)
        return Kind::Own;
    for (const auto& [n, k] : names)
        if (n == name)
            return k;
    return Kind::Other;
}

// A property as it stands in its line: every part a view into the line, which is kept for as
// long as the card is read, so that reading a card copies nothing but its values.
struct Property {
    QByteArrayView name; // upper case, without its group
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

QByteArrayView unquote(QByteArrayView v)
{
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.sliced(1, v.size() - 2);
    return v;
}

void addParam(Property* p, QByteArrayView name, QByteArrayView value)
{
    if (name == "ENCODING") {
        p->transfer =
            value.compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0 ? Property::QuotedPrintable
            : value.compare("B", Qt::CaseInsensitive) == 0 || value.compare("BASE64", Qt::CaseInsensitive) == 0
                ? Property::Base64
                : Property::Plain;
    } else if (name == "CHARSET") {
        const auto is = [value](const char* n) { return value.compare(n, Qt::CaseInsensitive) == 0; };
        p->charset = is("SHIFT_JIS") || is("SJIS") || is("CP932") || is("WINDOWS-31J") ? Property::Cp932
                     : is("UTF-8")                                                     ? Property::Utf8
                                                                                       : Property::FileCharset;
    }
    p->params.append({name, value});
}

void upperInPlace(char* s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (s[i] >= 'a' && s[i] <= 'z')
            s[i] = char(s[i] - 'a' + 'A');
}

// The line's name and parameter names are upper-cased where they stand: `line` must then stay
// as it is for as long as `p` is used.
bool parseLine(QByteArray& line, int lineNo, Property* p)
{
    // The head (name and parameters) ends at the first colon outside double quotes; parameters
    // are split at semicolons outside them.
    int colon = -1;
    bool quoted = false;
    QVarLengthArray<int, 8> semis;
    const char* s = line.constData();
    for (int i = 0; i < line.size(); ++i) {
        const char c = s[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ';')
            semis.append(i);
        else if (!quoted && c == ':') {
            colon = i;
            break;
        }
    }
    if (colon <= 0)
        return false;
    semis.append(colon);
    char* d = line.data();
    const QByteArrayView all(d, line.size());
    QByteArrayView name = all.first(semis[0]).trimmed();
    upperInPlace(const_cast<char*>(name.data()), name.size());
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) // itemN.EMAIL: the group says nothing we keep
        name = name.sliced(dot + 1);
    p->name = name;
    p->kind = kindOf(name, &p->own);
    p->raw = all.sliced(colon + 1);
    p->line = lineNo;
    for (qsizetype i = 0; i + 1 < semis.size(); ++i) {
        const QByteArrayView param = all.sliced(semis[i] + 1, semis[i + 1] - semis[i] - 1);
        const qsizetype eq = param.indexOf('=');
        if (eq < 0) {
            const QByteArrayView bare = param.trimmed();
            upperInPlace(const_cast<char*>(bare.data()), bare.size());
            // vCard 2.1 writes some parameters bare: QUOTED-PRINTABLE, HOME, CELL...
            if (bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT")
                addParam(p, "ENCODING", bare);
            else
                addParam(p, "TYPE", bare);
        } else {
            const QByteArrayView key = param.first(eq).trimmed();
            upperInPlace(const_cast<char*>(key.data()), key.size());
            addParam(p, key, unquote(param.sliced(eq + 1).trimmed()));
        }
    }
    return true;
}

QByteArray fromQuotedPrintable(QByteArrayView in, bool* ok)
{
    QByteArray out;
    *ok = true;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '=') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) {
            *ok = i + 1 >= in.size(); // a last "=" is a soft break left over
            break;
        }
        bool hex = false;
        const int v = in.sliced(i + 1, 2).toByteArray().toInt(&hex, 16);
        if (!hex) {
            *ok = false;
            return out;
        }
        out += char(v);
        i += 2;
    }
    return out;
}

// Most values have no escape at all: those are given back as they came, without a copy. vCard
// 2.1 escapes only the semicolon; any other backslash there is the text's own.
QString unescape(QString s, bool v21 = false)
{
    qsizetype i = s.indexOf(QLatin1Char('\\'));
    if (i < 0)
        return s;
    QString out;
    out.reserve(s.size());
    out.append(QStringView(s).first(i));
    for (; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('\\') || i + 1 >= s.size() || (v21 && s[i + 1] != QLatin1Char(';'))) {
            out += s[i];
            continue;
        }
        const QChar next = s[++i];
        out += !v21 && (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
    }
    return out;
}

// Splits a structured value at unescaped separators, each part unescaped.
QStringList components(const QString& value, QChar sep = QLatin1Char(';'), bool v21 = false)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\'))
            ++i;
        else if (value[i] == sep) {
            parts << unescape(value.sliced(start, i - start), v21);
            start = i + 1;
        }
    }
    parts << unescape(value.sliced(std::min(start, value.size())), v21);
    return parts;
}

struct Decoder {
    TextCodec::FileEncoding* file;

    // The value as text, before any unescaping: transfer encoding, then character set.
    bool text(const Property& p, QString* out) const
    {
        // Our own value written into a 4.0 card as a data URI.
        if (p.kind == Kind::Own && p.raw.startsWith("data:") && p.param("VALUE").compare("uri", Qt::CaseInsensitive) == 0) {
            const qsizetype comma = p.raw.indexOf(',');
            if (comma < 0)
                return false;
            const QByteArrayView head = p.raw.first(comma);
            const QByteArray data = p.raw.sliced(comma + 1).toByteArray();
            if (!head.endsWith(";base64")) {
                *out = QString::fromUtf8(QByteArray::fromPercentEncoding(data));
                return true;
            }
            const auto decoded = QByteArray::fromBase64Encoding(data.trimmed());
            if (!decoded)
                return false;
            *out = QString::fromUtf8(*decoded);
            return true;
        }
        if (p.transfer == Property::Plain && p.charset == Property::FileCharset) {
            *out = file->decode(p.raw);
            return true;
        }
        QByteArray bytes = p.raw.toByteArray();
        if (p.transfer == Property::QuotedPrintable) {
            bool ok;
            bytes = fromQuotedPrintable(bytes, &ok);
            if (!ok)
                return false;
        } else if (p.transfer == Property::Base64) {
            const auto r = QByteArray::fromBase64Encoding(bytes.trimmed());
            if (!r)
                return false;
            bytes = *r;
        }
        if (p.charset == Property::Cp932) {
            file->declaredCp932();
            QStringDecoder cp932("windows-31j");
            *out = cp932(bytes);
        } else if (p.charset == Property::Utf8 || p.transfer == Property::Base64) {
            *out = QString::fromUtf8(bytes);
        } else {
            *out = file->decode(bytes);
        }
        return true;
    }
};

QString joinReading(const QString& family, const QString& given)
{
    if (family.isEmpty() || given.isEmpty())
        return family + given;
    return family + QLatin1Char(' ') + given;
}

// The card's properties as fields; `feeds`, when given, says for each property which fields
// (bit 1 << field) it gave a value to, so that a merge knows what to replace and what to keep.
bool toContact(const std::vector<Property>& props, const Decoder& d, Contact* c, QList<quint32>* feeds = nullptr)
{
    if (feeds)
        feeds->fill(0, props.size());
    auto use = [feeds](qsizetype i, std::initializer_list<Contact::Field> fields) {
        if (feeds)
            for (Contact::Field f : fields)
                (*feeds)[i] |= 1u << f;
    };
    qsizetype adrAt = -1;
    QString fn, nFamily, nGiven, phoneticLast, phoneticFirst, phoneticN, sortAs, irmc, sortString;
    bool haveOwn[Contact::FieldCount] = {};
    QString own[Contact::FieldCount];
    bool haveAdr = false, adrIsHome = false;
    QStringList categories;
    QString v;
    const bool v21 = std::any_of(props.begin(), props.end(), [](const Property& p) {
        return p.kind == Kind::Version && p.raw.trimmed() == "2.1";
    });
    for (qsizetype i = 0; i < qsizetype(props.size()); ++i) {
        const Property& p = props[i];
        // A photo or a sound of several megabytes is never decoded only to be passed over.
        if (p.kind == Kind::Other || p.kind == Kind::Version)
            continue;
        if (!d.text(p, &v))
            return false;
        const Kind n = p.kind;
        if (const int f = p.own; n == Kind::Own) {
            haveOwn[f] = true;
            // A value sent as base64 (or as a data URI) is the value itself, with nothing escaped.
            const bool whole = p.transfer == Property::Base64 || p.raw.startsWith("data:");
            own[f] = whole ? v : unescape(v, v21);
            use(i, {Contact::Field(f)});
            continue;
        }
        if (n == Kind::PhoneticLast || n == Kind::PhoneticFirst || n == Kind::SortString ||
            (n == Kind::Sound && p.hasType("X-IRMC-N")) || (n == Kind::N && p.hasParam("PHONETIC")))
            use(i, {Contact::Reading});
        else if (n == Kind::Fn || n == Kind::N)
            use(i, {Contact::Name});
        if (n == Kind::N && p.hasParam("SORT-AS"))
            use(i, {Contact::Reading});
        if (n == Kind::Categories)
            use(i, {Contact::Key1, Contact::Key2});
        if (n == Kind::Fn) {
            fn = unescape(v, v21);
        } else if (n == Kind::N) {
            const QStringList parts = components(v, QLatin1Char(';'), v21);
            if (p.hasParam("PHONETIC")) { // RFC 9554: the same name, as it sounds
                phoneticN = joinReading(parts.value(0), parts.value(1));
                continue;
            }
            nFamily = parts.value(0);
            nGiven = parts.value(1);
            if (p.hasParam("SORT-AS")) {
                QString as;
                Property raw = p;
                raw.raw = p.param("SORT-AS");
                d.text(raw, &as);
                // Some Android versions separate the parts with ";" rather than ",".
                const QStringList sorts = components(as, as.contains(QLatin1Char(',')) ? QLatin1Char(',') : QLatin1Char(';'));
                sortAs = joinReading(sorts.value(0), sorts.value(1));
            }
        } else if (n == Kind::PhoneticLast) {
            phoneticLast = unescape(v, v21);
        } else if (n == Kind::PhoneticFirst) {
            phoneticFirst = unescape(v, v21);
        } else if (n == Kind::Sound && p.hasType("X-IRMC-N")) {
            const QStringList parts = components(v, QLatin1Char(';'), v21);
            irmc = joinReading(parts.value(0), parts.value(1));
        } else if (n == Kind::SortString) {
            sortString = unescape(v, v21);
        } else if (n == Kind::Adr) {
            const QStringList a = components(v, QLatin1Char(';'), v21);
            const bool home = p.hasType("HOME");
            const QString address = Address::join({a.value(4), a.value(3), a.value(2), a.value(1)});
            if (!haveAdr || (home && !adrIsHome)) {
                if (haveAdr) {
                    c->extras.append(
                        {QStringLiteral("住所"), (*c)[Contact::Postal] + QLatin1Char(' ') + (*c)[Contact::Address]});
                    if (feeds)
                        (*feeds)[adrAt] = 0;
                }
                use(i, {Contact::Postal, Contact::Address});
                adrAt = i;
                (*c)[Contact::Postal] = a.value(5);
                (*c)[Contact::Address] = address;
                haveAdr = true;
                adrIsHome = home;
            } else {
                c->extras.append({QStringLiteral("住所"), (a.value(5) + QLatin1Char(' ') + address).trimmed()});
            }
        } else if (n == Kind::Email) {
            QString& email = (*c)[Contact::Email];
            if (email.isEmpty()) {
                email = unescape(v, v21);
                use(i, {Contact::Email});
            } else
                c->extras.append({QStringLiteral("E-Mail"), unescape(v, v21)});
        } else if (n == Kind::Tel) {
            QString number = unescape(v, v21);
            if (number.startsWith(QLatin1String("tel:")))
                number = number.mid(4);
            Contact::Field f = Contact::HomeTel;
            QString label = QStringLiteral("電話");
            if (p.hasType("FAX")) {
                f = p.hasType("WORK") ? Contact::FieldCount : Contact::HomeFax;
                label = QStringLiteral("FAX");
            } else if (p.hasType("CELL")) {
                f = Contact::Mobile;
                label = QStringLiteral("携帯電話");
            } else if (p.hasType("WORK")) {
                f = Contact::WorkTel;
                label = QStringLiteral("勤務先電話");
            }
            if (f != Contact::FieldCount && (*c)[f].isEmpty()) {
                (*c)[f] = number;
                use(i, {f});
            } else
                c->extras.append({label, number});
        } else if (n == Kind::Categories) {
            categories << components(v, QLatin1Char(','), v21);
        } else if (n == Kind::Bday) {
            c->extras.append({QStringLiteral("誕生日"), unescape(v, v21)});
        } else if (n == Kind::Note) {
            c->extras.append({QStringLiteral("メモ"), unescape(v, v21)});
        } else if (n == Kind::Org) {
            c->extras.append({QStringLiteral("会社"), components(v, QLatin1Char(';'), v21).join(QLatin1Char(' ')).trimmed()});
        } else if (n == Kind::Uid) {
            c->uid = unescape(v, v21).trimmed();
        } else if (n == Kind::Title || n == Kind::Url || n == Kind::Nickname) {
            c->extras.append({QString::fromLatin1(p.name), unescape(v, v21)});
        }
    }
    (*c)[Contact::Name] = !fn.isEmpty() ? fn : joinReading(nFamily, nGiven);
    const QString phonetic = joinReading(phoneticLast, phoneticFirst);
    // Readings come in any form (hiragana from iPhones, full-width katakana); the book's are
    // half-width, as ｼﾒｲ is typed and searched. Our own property gives back exactly what was stored.
    for (const QString& r : {phonetic, phoneticN, sortAs, irmc, sortString})
        if ((*c)[Contact::Reading].isEmpty())
            (*c)[Contact::Reading] = Kana::toHalfWidth(r);
    (*c)[Contact::Key1] = categories.value(0);
    (*c)[Contact::Key2] = categories.value(1);
    // Our own property gives back a value exactly, but only while the standard property still
    // says what we wrote with it: one that differs is the other program's edit, and wins.
    auto asWritten = [](Contact::Field f, QString v) {
        v.remove(QLatin1Char('\r')); // the standard property cannot carry a CR
        if (f != Contact::Reading)
            return v;
        for (qsizetype i = 0; i < v.size(); ++i)
            if (v[i] == QLatin1Char(' ') || v[i] == QChar(0x3000))
                return Kana::toHalfWidth(joinReading(v.left(i), v.mid(i + 1)));
        return Kana::toHalfWidth(v);
    };
    const bool keysOwn = haveOwn[Contact::Key1] || haveOwn[Contact::Key2];
    QStringList keys;
    for (Contact::Field k : {Contact::Key1, Contact::Key2})
        if (const QString v = asWritten(k, own[k]); !v.isEmpty())
            keys << v;
    const bool keysAsWritten =
        (*c)[Contact::Key1] == keys.value(0) && (*c)[Contact::Key2] == keys.value(1);
    for (int f = 0; f < Contact::FieldCount; ++f) {
        if (!haveOwn[f])
            continue;
        const auto field = Contact::Field(f);
        const bool onlyOurs = field == Contact::Extension || field == Contact::Spare1 || field == Contact::Spare2 ||
                              field == Contact::Spare3;
        const bool isKey = field == Contact::Key1 || field == Contact::Key2;
        if (onlyOurs || (isKey ? keysOwn && keysAsWritten : c->fields[f] == asWritten(field, own[f])))
            c->fields[f] = own[f];
    }
    return true;
}

// Logical lines, read from a device one at a time: folded lines joined at the byte level (a line
// break and one blank), and quoted-printable soft breaks ("=" at a line's end) joined before
// anything is decoded. A line ends at LF, CR LF, a CR alone (old Macs) or CR CR LF (iOS 5 and 6);
// NUL bytes, which no text holds, are taken out and counted.
class LineReader {
public:
    explicit LineReader(QIODevice& in) : m_in(in) {}

    // False at the end; *tooLong when a line, joined, is longer than any card's could be.
    bool next(QByteArray* line, int* lineNo, bool* tooLong)
    {
        if (!m_havePending && !physical(&m_pending))
            return false;
        std::swap(*line, m_pending);
        *lineNo = m_pendingNo;
        m_havePending = false;
        // Decided once from the line's head: looking again at every joined piece made a long
        // quoted-printable value cost the square of its length.
        const bool qp = quotedPrintable(*line);
        for (;;) {
            if (m_tooLong) {
                *tooLong = true;
                return true;
            }
            if (qp && line->endsWith('=')) {
                if (!physical(&m_more))
                    return true;
                line->chop(1);
                join(line, m_more, 0);
                continue;
            }
            if (!physical(&m_pending))
                return true;
            if (m_pending.startsWith(' ') || m_pending.startsWith('\t')) {
                join(line, m_pending, 1);
                continue;
            }
            m_havePending = true;
            return true;
        }
    }

    int nulsDropped() const { return m_nuls; }

private:
    static bool quotedPrintable(const QByteArray& line)
    {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArrayView head = QByteArrayView(line).first(colon);
        for (qsizetype i = 0; i + 16 <= head.size(); ++i)
            if (head.sliced(i, 16).compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    void join(QByteArray* line, const QByteArray& piece, qsizetype skip)
    {
        if (line->size() + piece.size() - skip > kMaxLine) {
            m_tooLong = true;
            return;
        }
        line->append(piece.constData() + skip, piece.size() - skip);
    }

    // The device is read in large pieces and cut into lines here: a line at a time through the
    // device would cost more than all the rest of reading a card.
    bool physical(QByteArray* l)
    {
        l->resize(0); // keeps the room it had
        bool any = false;
        for (;;) {
            if (m_pos == m_end && !more())
                break;
            any = true;
            const char* from = m_buf.constData() + m_pos;
            const size_t left = size_t(m_end - m_pos);
            const auto* nl = static_cast<const char*>(std::memchr(from, '\n', left));
            const auto* cr = static_cast<const char*>(std::memchr(from, '\r', nl ? size_t(nl - from) : left));
            const char* stop = cr ? cr : nl;
            const qsizetype take = stop ? stop - from : m_end - m_pos;
            // A piece at a time, so that a line of any length is refused without being held whole.
            if (l->size() + take > kMaxLine) {
                m_tooLong = true;
                break;
            }
            l->append(from, take);
            m_pos += take;
            if (stop) {
                skipBreak();
                break;
            }
        }
        if (!any)
            return false;
        ++m_no;
        m_pendingNo = m_no;
        if (const qsizetype nuls = l->count('\0')) {
            m_nuls += int(nuls);
            l->replace(QByteArrayView("\0", 1), QByteArrayView());
        }
        return true;
    }

    // At a CR or LF: past the whole line end.
    void skipBreak()
    {
        if (m_buf[m_pos++] == '\n')
            return;
        if (!available(1))
            return;
        if (m_buf[m_pos] == '\n') {
            ++m_pos;
        } else if (m_buf[m_pos] == '\r' && available(2) && m_buf[m_pos + 1] == '\n') {
            m_pos += 2;
        }
    }

    bool available(qsizetype n)
    {
        while (m_end - m_pos < n)
            if (!more())
                return false;
        return true;
    }

    // Reads more after what is left of the buffer.
    bool more()
    {
        const qsizetype keep = m_end - m_pos;
        if (keep > 0 && m_pos > 0)
            std::memmove(m_buf.data(), m_buf.constData() + m_pos, size_t(keep));
        m_pos = 0;
        m_end = keep;
        // No more room than a short card (a sync reads them one at a time) needs.
        const qint64 want = m_in.isSequential() ? kPiece : qBound<qint64>(1, m_in.bytesAvailable(), kPiece);
        m_buf.resize(keep + want);
        const qint64 n = Stream::readSome(m_in, m_buf.data() + keep, want);
        if (n > 0)
            m_end += n;
        return n > 0;
    }

    static constexpr qint64 kMaxLine = 16 * 1024 * 1024;
    static constexpr qint64 kPiece = 1 << 16;
    QIODevice& m_in;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    QByteArray m_pending;
    QByteArray m_more;
    bool m_havePending = false;
    bool m_tooLong = false;
    int m_no = 0;
    int m_pendingNo = 0;
    int m_nuls = 0;
};

// A text value as vCard writes it, from UTF-8: backslash, comma and semicolon escaped, a line
// break as "\\n" (a CR, which vCard cannot say, is carried by our own property instead). Written
// straight into the card, as this runs for every field of every card written.
void appendEscaped(QByteArray& out, QByteArrayView s)
{
    static constexpr auto special = [] {
        std::array<bool, 256> t{};
        for (const uchar c : {'\\', ',', ';', '\n', '\r'})
            t[c] = true;
        return t;
    }();
    // At most two bytes for each: written through a pointer, the size set after.
    const qsizetype start = out.size();
    out.resize(start + 2 * s.size());
    char* d = out.data() + start;
    const char* p = s.data();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Most values have nothing to escape: they are copied in runs.
        qsizetype j = i;
        while (j < n && !special[uchar(p[j])])
            ++j;
        std::memcpy(d, p + i, size_t(j - i));
        d += j - i;
        if (j == n)
            break;
        if (p[j] == '\n') {
            *d++ = '\\';
            *d++ = 'n';
        } else if (p[j] != '\r') {
            *d++ = '\\';
            *d++ = p[j];
        }
        i = j;
    }
    out.resize(d - out.constData());
}

// Text for a property's value, escaped as it is written; a plain string is written as it stands.
struct Text {
    QByteArrayView bytes;
};

// Appends one property line, folded at 75 octets, never inside a character.
void appendFolded(QByteArray& out, const char* line, qsizetype size)
{
    qsizetype pos = 0;
    qsizetype room = 75;
    while (size - pos > room) {
        qsizetype cut = pos + room;
        while (cut > pos && (uchar(line[cut]) & 0xC0) == 0x80)
            --cut;
        if (cut == pos) // no character starts here (bytes that are not UTF-8): cut where the room ends
            cut = pos + room;
        out.append(line + pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        room = 74; // the blank that starts a continuation counts
    }
    out.append(line + pos, size - pos);
    out += "\r\n";
}

void appendFolded(QByteArray& out, const QByteArray& line)
{
    appendFolded(out, line.constData(), line.size());
}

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

// What a card may hold: far past any real card (a phone's card with a photo is a few hundred
// kilobytes), near enough that a hostile file cannot make an import hold much more.
constexpr int kMaxProperties = 10000;
constexpr qsizetype kMaxCardBytes = 16 * 1024 * 1024; // a photo, say
constexpr qsizetype kMaxValueBytes = 4 * 1024 * 1024; // the properties read into fields and values

} // namespace

ReadResult read(QIODevice& in, const std::function<void(Contact&&)>& take)
{
    ReadResult r;
    TextCodec::FileEncoding encoding;
    encoding.skipBom(in);
    Decoder d{&encoding};
    LineReader lines(in);
    std::vector<Property> card;
    // The card's lines, which its properties point into; their room is kept from card to card.
    std::vector<QByteArray> cardLines;
    size_t used = 0;
    qsizetype cardBytes = 0, valueBytes = 0;
    bool inCard = false, tooBig = false;
    int number = 0, startLine = 0, read = 0;
    auto unreadable = [&](const QString& why) {
        ++r.unreadable;
        r.note(
            {number,
             startLine,
             {},
             Issue::Error,
             QStringLiteral("%1 件目（%2 行目から）を読めませんでした：%3").arg(number).arg(startLine).arg(why)});
    };
    QByteArray line;
    int lineNo = 0;
    bool tooLong = false;
    while (lines.next(&line, &lineNo, &tooLong)) {
        if (tooLong) {
            r.fatal = true;
            r.note({number,
                             lineNo,
                             {},
                             Issue::Error,
                             QStringLiteral("%1 行目が長すぎます。vCard として読めません。").arg(lineNo)});
            break;
        }
        const QByteArrayView trimmed = QByteArrayView(line).trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.size() == 11 && qstrnicmp(trimmed.data(), "BEGIN:VCARD", 11) == 0) {
            if (inCard)
                unreadable(QStringLiteral("END:VCARD がありません"));
            inCard = true;
            tooBig = false;
            card.clear();
            used = 0;
            cardBytes = valueBytes = 0;
            startLine = lineNo;
            ++number;
            continue;
        }
        if (!inCard)
            continue;
        if (trimmed.size() == 9 && qstrnicmp(trimmed.data(), "END:VCARD", 9) == 0) {
            inCard = false;
            Contact c;
            if (tooBig) {
                unreadable(QStringLiteral("大きすぎます（%1 項目、%2 MB、住所などの値は %3 MB まで）")
                               .arg(kMaxProperties)
                               .arg(kMaxCardBytes >> 20)
                               .arg(kMaxValueBytes >> 20));
            } else if (!toContact(card, d, &c)) {
                unreadable(QStringLiteral("書式が正しくありません"));
            } else if (std::all_of(card.begin(), card.end(), [](const Property& p) { return p.kind == Kind::Version; })) {
                // Nothing between BEGIN and END. A card with an empty FN is a blank record of a
                // book, which a round trip gives back as one.
                ++r.empty;
            } else {
                ++read;
                take(std::move(c));
            }
            continue;
        }
        // A card past any real one's size is only counted through to its end.
        cardBytes += line.size();
        if (tooBig || qsizetype(card.size()) >= kMaxProperties || cardBytes > kMaxCardBytes) {
            tooBig = true;
            continue;
        }
        if (used == cardLines.size())
            cardLines.emplace_back();
        QByteArray& kept = cardLines[used++];
        std::swap(kept, line);
        Property p;
        if (!parseLine(kept, lineNo, &p)) {
            // One line that is not a property costs that line, not the card.
            r.note({number, lineNo, {}, Issue::Warning,
                    QStringLiteral("%1 件目の %2 行目は vCard の項目として読めないので飛ばしました。").arg(number).arg(lineNo)});
            continue;
        }
        // What becomes the contact's values is held a few times over on its way into the book.
        if (p.kind != Kind::Other && (valueBytes += kept.size()) > kMaxValueBytes) {
            tooBig = true;
            continue;
        }
        if (p.kind == Kind::Version && r.format.isEmpty())
            r.format = QStringLiteral("vCard ") + QString::fromLatin1(p.raw.trimmed());
        card.push_back(std::move(p));
    }
    if (inCard && !r.fatal)
        unreadable(QStringLiteral("END:VCARD がないまま終わっています"));
    if (number == 0 && !r.fatal) {
        r.fatal = true;
        r.note({0, 0, {}, Issue::Error, QStringLiteral("vCard（BEGIN:VCARD）が見つかりません。")});
    }
    if (r.format.isEmpty())
        r.format = QStringLiteral("vCard");
    r.encoding = encoding.name();
    r.read = read;
    r.nulsDropped = lines.nulsDropped();
    r.invalidText = encoding.invalid();
    return r;
}

ReadResult read(const QByteArray& bytes)
{
    return collect(bytes, [](QIODevice& in, const std::function<void(Contact &&)>& take) { return read(in, take); });
}

QByteArray fold(const QByteArray& line)
{
    QByteArray out;
    appendFolded(out, line);
    return out;
}

namespace {

// Family and given name at the first half- or full-width space, in UTF-8.
std::pair<QByteArrayView, QByteArrayView> splitName(QByteArrayView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == ' ')
            return {s.first(i), s.sliced(i + 1)};
        if (uchar(s[i]) == 0xE3 && i + 2 < s.size() && uchar(s[i + 1]) == 0x80 && uchar(s[i + 2]) == 0x80)
            return {s.first(i), s.sliced(i + 3)};
    }
    return {s, {}};
}

// The card, from fields known to be valid UTF-8, with the reading as it is to be written.
void appendCard(QByteArray& out, const ContactBytes& c, QByteArrayView reading, const WriteOptions& o)
{
    const bool v4 = o.version == 4;
    // A field whose standard property would not give it back exactly goes in our own as well.
    auto own = [&](Contact::Field f) {
        const QByteArrayView v = c[f];
        if (v.isEmpty())
            return;
        if (v.contains('\r')) {
            // 4.0 has no ENCODING parameter: the value goes as a data URI there.
            const QByteArray line = v4 ? QByteArray(kOwn[f]) + ";VALUE=uri:data:text/plain;charset=utf-8;base64," +
                                             v.toByteArray().toBase64()
                                       : QByteArray(kOwn[f]) + ";ENCODING=b:" + v.toByteArray().toBase64();
            appendFolded(out, line);
        } else {
            Line(out, kOwn[f]) << Text{v};
        }
    };
    out += "BEGIN:VCARD\r\n";
    out += v4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";
    const QByteArrayView name = c[Contact::Name];
    const auto [family, given] = splitName(name);
    const auto [readFamily, readGiven] = splitName(reading);
    const auto has = [&o](Contact::Field f) { return (o.fields & (1u << f)) != 0; };
    if (has(Contact::Name))
        Line(out, "FN") << Text{name};
    if (!has(Contact::Name)) {
        // Left as the card has it.
    } else if (v4 && !reading.isEmpty()) {
        // The header holds text of its own (the readings), so the line is folded as a whole.
        const qsizetype start = out.size();
        out += "N;SORT-AS=\"";
        appendEscaped(out, readFamily);
        if (!readGiven.isEmpty()) {
            out += ',';
            appendEscaped(out, readGiven);
        }
        out += "\":";
        appendEscaped(out, family);
        out += ';';
        appendEscaped(out, given);
        out += ";;;";
        const QByteArray line = out.sliced(start);
        out.truncate(start);
        appendFolded(out, line);
    } else {
        Line(out, "N") << Text{family} << ";" << Text{given} << ";;;";
    }
    if (has(Contact::Reading) && !reading.isEmpty()) {
        Line(out, "X-PHONETIC-LAST-NAME") << Text{readFamily};
        if (!readGiven.isEmpty())
            Line(out, "X-PHONETIC-FIRST-NAME") << Text{readGiven};
    }
    if ((has(Contact::Postal) || has(Contact::Address)) &&
        (!c[Contact::Postal].isEmpty() || !c[Contact::Address].isEmpty()))
        Line(out, v4 ? "ADR;TYPE=home" : "ADR;TYPE=HOME")
            << ";;" << Text{c[Contact::Address]} << ";;;" << Text{c[Contact::Postal]} << ";";
    if (has(Contact::Email) && !c[Contact::Email].isEmpty())
        Line(out, v4 ? "EMAIL" : "EMAIL;TYPE=INTERNET") << Text{c[Contact::Email]};
    const std::tuple<Contact::Field, const char*, const char*> tels[] = {
        {Contact::HomeTel, "TEL;TYPE=HOME,VOICE", "TEL;TYPE=home,voice"},
        {Contact::Mobile, "TEL;TYPE=CELL", "TEL;TYPE=cell"},
        {Contact::HomeFax, "TEL;TYPE=HOME,FAX", "TEL;TYPE=home,fax"},
        {Contact::WorkTel, "TEL;TYPE=WORK,VOICE", "TEL;TYPE=work,voice"}};
    for (const auto& [f, v3header, v4header] : tels)
        if (has(f) && !c[f].isEmpty())
            Line(out, v4 ? v4header : v3header) << Text{c[f]};
    if ((has(Contact::Key1) || has(Contact::Key2)) && (!c[Contact::Key1].isEmpty() || !c[Contact::Key2].isEmpty())) {
        Line keys(out, "CATEGORIES");
        bool first = true;
        for (Contact::Field k : {Contact::Key1, Contact::Key2})
            if (!c[k].isEmpty()) {
                keys << (first ? "" : ",") << Text{c[k]};
                first = false;
            }
    }
    // What the standard properties above give back on reading; anything else is kept exactly.
    const QByteArrayView stored = c[Contact::Reading];
    const bool readingExact = readFamily.isEmpty() || readGiven.isEmpty()
                                  ? stored.size() == readFamily.size() + readGiven.size() &&
                                        stored.startsWith(readFamily) && stored.endsWith(readGiven)
                                  : stored.size() == readFamily.size() + 1 + readGiven.size() &&
                                        stored.startsWith(readFamily) && stored[readFamily.size()] == ' ' &&
                                        stored.endsWith(readGiven);
    for (int f = 0; f < Contact::FieldCount; ++f) {
        const auto field = Contact::Field(f);
        const bool ours = field == Contact::Extension || field == Contact::Spare1 || field == Contact::Spare2 ||
                          field == Contact::Spare3 || field == Contact::Key1 || field == Contact::Key2;
        const bool lossy = c[field].contains('\r') || (field == Contact::Reading && !readingExact);
        if ((ours || lossy) && has(field))
            own(field);
    }
    if (!o.uid.isEmpty())
        out += "UID:" + o.uid + "\r\n";
    out += "END:VCARD\r\n";
}

} // namespace

void append(QByteArray& out, const ContactBytes& c, const WriteOptions& o)
{
    // Bytes that are not UTF-8 go the way of text, which reads them as replacement characters.
    for (QByteArrayView v : c.fields)
        if (!v.isValidUtf8()) {
            append(out, c.toContact(), o);
            return;
        }
    if (o.readings == Kana::AsStored) {
        appendCard(out, c, c[Contact::Reading], o);
        return;
    }
    const QByteArray reading = Kana::convert(QString::fromUtf8(c[Contact::Reading]), o.readings).toUtf8();
    appendCard(out, c, reading, o);
}

void append(QByteArray& out, const Contact& c, const WriteOptions& o)
{
    QByteArray utf8[Contact::FieldCount];
    ContactBytes bytes;
    for (int f = 0; f < Contact::FieldCount; ++f) {
        utf8[f] = c.fields[f].toUtf8();
        bytes.fields[f] = utf8[f];
    }
    append(out, bytes, o);
}

QByteArray write(const Contact& c, const WriteOptions& o)
{
    QByteArray out;
    out.reserve(512);
    append(out, c, o);
    return out;
}

QByteArray merged(const QByteArray& server, const Contact& c, const WriteOptions& o)
{
    QByteArray copy = server;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    LineReader lines(buffer);
    QList<QByteArray> kept;
    QList<QByteArray> parsed; // upper-cased where the properties' names are
    std::vector<Property> props;
    WriteOptions w = o;
    w.uid.clear();
    QByteArray line;
    int lineNo = 0;
    bool tooLong = false;
    while (lines.next(&line, &lineNo, &tooLong) && !tooLong) {
        const QByteArrayView trimmed = QByteArrayView(line).trimmed();
        if (trimmed.isEmpty() || (trimmed.size() == 11 && qstrnicmp(trimmed.data(), "BEGIN:VCARD", 11) == 0))
            continue;
        if (trimmed.size() == 9 && qstrnicmp(trimmed.data(), "END:VCARD", 9) == 0)
            break;
        parsed << line;
        Property p;
        if (parseLine(parsed.last(), lineNo, &p) && p.kind == Kind::Version) {
            w.version = p.raw.trimmed().startsWith('4') ? 4 : 3;
            continue;
        }
        kept << line;
        props.push_back(std::move(p)); // a line that does not parse is kept as it stands
    }
    QList<quint32> feeds;
    TextCodec::FileEncoding encoding;
    Contact base;
    if (!toContact(props, Decoder{&encoding}, &base, &feeds))
        feeds.fill(0, props.size());
    // The fields that changed are written anew, with every property they came from dropped; a
    // dropped property takes the other fields it gave with it, until nothing more is touched.
    quint32 write = 0;
    for (int f = 0; f < Contact::FieldCount; ++f)
        if (c.fields[f] != base.fields[f])
            write |= 1u << f;
    for (quint32 before = ~write; before != write;) {
        before = write;
        for (quint32 fed : feeds)
            if (fed & write)
                write |= fed;
    }
    // Our properties first, in the card's own version; then everything else the card had (its
    // UID, a photo, a birthday, labels, further numbers) as it was.
    w.fields = write;
    const QByteArray ours = VCard::write(c, w);
    const qsizetype from = ours.indexOf("\r\n", ours.indexOf("VERSION:")) + 2;
    QByteArray out = w.version == 4 ? "BEGIN:VCARD\r\nVERSION:4.0\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    out += QByteArrayView(ours).sliced(from, ours.size() - from - qsizetype(sizeof "END:VCARD\r\n" - 1));
    for (qsizetype i = 0; i < kept.size(); ++i)
        if (!(feeds.value(i) & write))
            appendFolded(out, kept[i]);
    out += "END:VCARD\r\n";
    return out;
}

} // namespace VCard
