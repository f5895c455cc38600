#include "exchange/VCardSyntax.h"

#include <QStringDecoder>
#include <array>
#include <cstring>

namespace VCard::detail {

const char* const kOwn[Contact::FieldCount] = {
    "X-NURABE-READING", "X-NURABE-NAME",   "X-NURABE-POSTAL",  "X-NURABE-ADDRESS", "X-NURABE-EMAIL",
    "X-NURABE-HOMETEL", "X-NURABE-MOBILE", "X-NURABE-HOMEFAX", "X-NURABE-WORKTEL", "X-NURABE-EXTENSION",
    "X-NURABE-SPARE1",  "X-NURABE-SPARE2", "X-NURABE-SPARE3",  "X-NURABE-KEY1",    "X-NURABE-KEY2",
};

int ownFieldOf(QByteArrayView name)
{
    if (!name.startsWith("X-NURABE-"))
        return -1;
    for (int f = 0; f < Contact::FieldCount; ++f)
        if (name == kOwn[f])
            return f;
    return -1;
}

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
        {"LABEL", Kind::AdrLabel},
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
        {"X-ABLABEL", Kind::Label},
        {"X-PHONETIC-ORG", Kind::PhoneticOrg},
        {"RELATED", Kind::Related},
        {"X-ABRELATEDNAMES", Kind::RelatedNames},
        {"KIND", Kind::CardKind},
        {"X-ABSHOWAS", Kind::ShowAs},
        {"X-NURABE-HOUSEHOLD", Kind::Household},
    };
    if ((*own = ownFieldOf(name)) >= 0)
        return Kind::Own;
    for (const auto& [n, k] : names)
        if (n == name)
            return k;
    return Kind::Other;
}

namespace {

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

} // namespace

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
    p->group = {};
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0) { // itemN.TEL: its label is itemN.X-ABLabel
        p->group = name.first(dot);
        name = name.sliced(dot + 1);
    }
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

QString unescape(QString s, bool v21)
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

QStringList components(const QString& value, QChar sep, bool v21)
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

bool Decoder::text(const Property& p, QString* out) const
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

QString joinReading(const QString& family, const QString& given)
{
    if (family.isEmpty() || given.isEmpty())
        return family + given;
    return family + QLatin1Char(' ') + given;
}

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

std::pair<QByteArrayView, QByteArrayView> nameParts(QByteArrayView s)
{
    static const char* const organisations[] = {"株式会社", "有限会社", "合同会社", "合資会社", "合名会社", "法人",
                                                "(株)",     "（株）",   "㈱",       "(有)",     "（有）",   "㈲",
                                                "組合",     "協会",     "事務所",   "御中"};
    for (const char* o : organisations)
        if (s.contains(QByteArrayView(o)))
            return {s, {}};
    const auto [first, rest] = splitName(s);
    if (first.isEmpty() || rest.isEmpty() || splitName(rest).first.size() != rest.size())
        return {s, {}};
    // Latin script in UTF-8: ASCII, and the two-byte letters up to Latin Extended (U+024F).
    const bool latin = std::all_of(s.begin(), s.end(), [](char c) { return uchar(c) < 0xCA; });
    return latin ? std::pair{rest, first} : std::pair{first, rest};
}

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

} // namespace VCard::detail
