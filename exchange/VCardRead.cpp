#include "exchange/VCard.h"

#include "exchange/Collect.h"
#include "exchange/VCardLines.h"
#include "exchange/VCardSyntax.h"

namespace VCard {

using namespace detail;

namespace {

// What a card may hold: far past any real card (a phone's card with a photo is a few hundred
// kilobytes), near enough that a hostile file cannot make an import hold much more.
constexpr int kMaxProperties = 10000;
constexpr qsizetype kMaxCardBytes = 16 * 1024 * 1024; // a photo, say
constexpr qsizetype kMaxValueBytes = 4 * 1024 * 1024; // the properties read into fields and values

} // namespace

ReadResult read(QIODevice& in, const std::function<void(Contact&&)>& take, const QString& named)
{
    ReadResult r;
    TextCodec::FileEncoding encoding;
    encoding.force(named);
    encoding.skipBom(in);
    encoding.sample(in);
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
        r.note({number,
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
            } else if (std::all_of(card.begin(), card.end(), [](const Property& p) {
                           return p.kind == Kind::Version || p.kind == Kind::Other;
                       })) {
                // Nothing between BEGIN and END that the book holds (a photo alone, say): never an
                // empty record. A card with an empty FN is a blank record of a book, which a round
                // trip gives back as one.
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
            r.note({number,
                    lineNo,
                    {},
                    Issue::Warning,
                    QStringLiteral("%1 件目の %2 行目は vCard の項目として読めないので飛ばしました。")
                        .arg(number)
                        .arg(lineNo)});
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

} // namespace VCard
