#include "reading/NameReading.h"

#include "exchange/Kana.h"
#include "model/Corporate.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <mecab.h>
#include <optional>
#include <tuple>

namespace NameReading {

namespace {

// Where Debian puts the UTF-8 IPAdic, then the system's chosen dictionary (whose charset is
// checked: the EUC-JP build would read every name as unknown).
const char* const kDictionaries[] = {"/var/lib/mecab/dic/ipadic-utf8", "/var/lib/mecab/dic/debian"};

class Tagger {
public:
    Tagger()
    {
        for (const char* dir : kDictionaries) {
            // No rc file: the user's ~/.mecabrc or a changed /etc/mecabrc must not pick another
            // dictionary or output format under us.
            // Lattice level 1: the analyses after the best one are kept, to look for a name among them.
            const QByteArray args = QByteArrayLiteral("-l 1 -r /dev/null -d ") + dir;
            mecab_t* m = mecab_new2(args.constData());
            if (!m)
                continue;
            const mecab_dictionary_info_t* info = mecab_dictionary_info(m);
            const QByteArray charset = info && info->charset ? QByteArray(info->charset).toLower() : QByteArray();
            if (charset == "utf-8" || charset == "utf8") {
                m_mecab = m;
                return;
            }
            mecab_destroy(m);
        }
    }
    ~Tagger()
    {
        if (m_mecab)
            mecab_destroy(m_mecab);
    }
    Tagger(const Tagger&) = delete;
    Tagger& operator=(const Tagger&) = delete;

    bool available() const { return m_mecab; }
    mecab_t* get() const { return m_mecab; }
    QMutex& lock() { return m_lock; }

private:
    mecab_t* m_mecab = nullptr;
    QMutex m_lock; // a tagger parses one text at a time
};

Tagger& tagger()
{
    static Tagger t;
    return t;
}

enum class Role { Family, Given, FullName, Company };

// Old and variant forms that the dictionary holds under the common one, read alike (髙橋 as
// 高橋, 𠮷田 as 吉田); variation selectors say how to draw a character, not how to read it.
QString commonForms(const QString& word)
{
    static const QHash<char32_t, char32_t> variants{
        {U'髙', U'高'}, {U'𠮷', U'吉'}, {U'﨑', U'崎'}, {U'邊', U'辺'}, {U'邉', U'辺'}, {U'濵', U'浜'},
        {U'濱', U'浜'}, {U'澤', U'沢'}, {U'齋', U'斎'}, {U'齊', U'斉'}, {U'廣', U'広'}, {U'德', U'徳'},
        {U'惠', U'恵'}, {U'櫻', U'桜'}, {U'國', U'国'}, {U'眞', U'真'}, {U'冨', U'富'}, {U'嶋', U'島'},
        {U'籠', U'篭'}, {U'瀨', U'瀬'}, {U'實', U'実'}, {U'壽', U'寿'}, {U'榮', U'栄'}, {U'髮', U'髪'}};
    QString out;
    for (char32_t c : word.toUcs4()) {
        if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF))
            continue;
        c = variants.value(c, c);
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

struct Token {
    QString reading;
    int length = 0; // characters of the name it reads
    QString kind; // 姓, 名, or empty for anything but a name
};

// How well one analysis fits the part of the name it reads, compared in order: the most of it
// read as the name expected there (姓 first, 名 after), then as any name, then in the fewest
// pieces (菅原 as one family name, not 菅 + 原).
struct Fit {
    int wanted = 0, named = 0, pieces = 0;
    bool operator>(const Fit& o) const
    {
        return std::tie(wanted, named, o.pieces) > std::tie(o.wanted, o.named, pieces);
    }
};

Fit fit(const QList<Token>& tokens, Role role)
{
    Fit f;
    f.pieces = int(tokens.size());
    for (int i = 0; i < tokens.size(); ++i) {
        const QString& kind = tokens[i].kind;
        if (kind.isEmpty())
            continue;
        const bool wanted = (role == Role::Family && kind == u"姓") || (role == Role::Given && kind == u"名") ||
                            (role == Role::FullName && (i == 0 ? kind == u"姓" : kind == u"名"));
        (wanted ? f.wanted : f.named) += tokens[i].length;
    }
    return f;
}

QString readWord(const QString& word, Role role)
{
    if (isKana(word))
        return fromKana(word);
    Tagger& t = tagger();
    if (!t.available())
        return {};
    const QByteArray text = commonForms(word).toUtf8();
    QMutexLocker hold(&t.lock());
    if (!mecab_nbest_init2(t.get(), text.constData(), size_t(text.size())))
        return {};
    // A company's name is read as the dictionary reads it first; a person's from the first few
    // analyses, for the one that reads it as a name.
    const int paths = role == Role::Company ? 1 : 12;
    QString best;
    std::optional<Fit> bestFit;
    for (int p = 0; p < paths; ++p) {
        const mecab_node_t* node = mecab_nbest_next_tonode(t.get());
        if (!node)
            break;
        QList<Token> tokens;
        bool readable = true;
        for (; node && readable; node = node->next) {
            if (node->stat != MECAB_NOR_NODE && node->stat != MECAB_UNK_NODE)
                continue;
            const QString surface = QString::fromUtf8(node->surface, node->length);
            const QStringList features = QString::fromUtf8(node->feature).split(QLatin1Char(','));
            Token token;
            token.length = int(surface.size());
            if (features.size() > 7 && features[7] != QLatin1String("*"))
                token.reading = features[7];
            else if (isKana(surface))
                token.reading = surface;
            else
                readable = false;
            if (features.size() > 3 && features[1] == u"固有名詞" && features[2] == u"人名")
                token.kind = features[3];
            tokens << token;
        }
        if (!readable || tokens.isEmpty())
            continue;
        if (const Fit f = fit(tokens, role); !bestFit || f > *bestFit) {
            bestFit = f;
            best.clear();
            for (const Token& token : tokens)
                best += token.reading;
        }
    }
    return best.isEmpty() ? QString() : fromKana(best);
}

const QRegularExpression& blanks()
{
    static const QRegularExpression re(QStringLiteral("[\\s\u3000]+"));
    return re;
}

bool katakana(QChar c)
{
    return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA) || c.unicode() == 0x30FC ||
           (c.unicode() >= 0xFF66 && c.unicode() <= 0xFF9F);
}

} // namespace

bool available(QString* why)
{
    const bool there = tagger().available();
    if (!there && why)
        *why = QStringLiteral("読みを推定する辞書（MeCab の IPAdic、Debian のパッケージ mecab-ipadic-utf8）が"
                              "ありません。");
    return there;
}

bool isKana(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 0x3041 && u <= 0x3096) || (u >= 0x309B && u <= 0x309E) || (u >= 0x30A1 && u <= 0x30FE) ||
              (u >= 0xFF65 && u <= 0xFF9F)))
            return false;
    }
    return true;
}

QString fromKana(const QString& kana)
{
    return Kana::toHalfWidth(kana);
}

QString readPart(const QString& name)
{
    static const QRegularExpression honorific(
        QStringLiteral("[\\s\u3000]*(ご家族様|御家族様|ご家族|御家族|ご一同様|御一同様|御一同|様方|様|御中|殿|さま)$"));
    QString part = name.trimmed();
    for (QString before; before != part;) {
        before = part;
        part.remove(honorific);
    }
    // The household's dot after the first member; between katakana it is a foreign name's own.
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c != QChar(0x30FB) && c != QChar(0xFF65) && c != QChar(0x00B7))
            continue;
        if (i > 0 && i + 1 < part.size() && katakana(part[i - 1]) && katakana(part[i + 1]))
            continue;
        part.truncate(i);
        break;
    }
    return part.trimmed();
}

QString suggest(const QString& name)
{
    QString part = readPart(name);
    const bool company = PrintMarks::looksCorporate(name);
    if (company) {
        // Companies are filed by their own name, not by 株式会社.
        part.replace(PrintMarks::legalForms(), QStringLiteral(" "));
    }
    const QStringList words = part.split(blanks(), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    QStringList read;
    for (int i = 0; i < words.size(); ++i) {
        const Role role = company              ? Role::Company
                          : words.size() == 1 ? Role::FullName
                          : i == 0            ? Role::Family
                                              : Role::Given;
        const QString r = readWord(words[i], role);
        if (r.isEmpty())
            return {};
        read << r;
    }
    return read.join(QLatin1Char(' '));
}

} // namespace NameReading
