#include "exchange/VCard.h"

#include "exchange/VCardLines.h"
#include "exchange/VCardSyntax.h"

#include <QBuffer>

namespace VCard {

using namespace detail;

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
