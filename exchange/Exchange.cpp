#include "exchange/Exchange.h"

#include "exchange/Collect.h"
#include "exchange/Csv.h"
#include "exchange/CsvDialect.h"
#include "exchange/Handover.h"
#include "exchange/Stream.h"
#include "exchange/TextCodec.h"
#include "exchange/VCard.h"

#include <vector>

namespace Exchange {

namespace {

const std::pair<const char*, Format> kNames[] = {{"vcard3", VCard3},
                                                 {"vcard4", VCard4},
                                                 {"csv", OurCsv},
                                                 {"csv-cp932", OurCsvCp932},
                                                 {"csv-google", GoogleCsv},
                                                 {"csv-outlook", OutlookCsv},
                                                 {"csv-atena", AtenaCsv},
                                                 {"csv-kansei", KanseiCsv},
                                                 {"csv-nenga", NengaCsv},
                                                 {"csv-designkit", DesignKitCsv},
                                                 {"csv-kitamura", KitamuraCsv}};

CsvDialect::Kind dialectOf(Format f)
{
    switch (f) {
    case GoogleCsv:
        return CsvDialect::Google;
    case OutlookCsv:
        return CsvDialect::Outlook;
    case AtenaCsv:
        return CsvDialect::Atena;
    case KanseiCsv:
        return CsvDialect::Kansei;
    case NengaCsv:
        return CsvDialect::Nenga;
    case DesignKitCsv:
        return CsvDialect::DesignKit;
    case KitamuraCsv:
        return CsvDialect::Kitamura;
    default:
        return CsvDialect::Ours;
    }
}

const char* const kFieldNames[Contact::FieldCount] = {"シメイ",  "氏名",    "郵便番号", "住所",        "E-Mail",
                                                      "自宅TEL", "携帯TEL", "自宅FAX",  "会社直通TEL", "会社内線番号",
                                                      "予備１",  "予備２",  "予備３",   "検索キー１",  "検索キー２"};

} // namespace

bool formatNamed(const QString& name, Format* f)
{
    for (const auto& [n, format] : kNames)
        if (name == QLatin1String(n)) {
            *f = format;
            return true;
        }
    return false;
}

QStringList formatNames()
{
    QStringList names;
    for (const auto& named : kNames)
        names << QLatin1String(named.first);
    return names;
}

QString nameOf(Format f)
{
    for (const auto& [n, format] : kNames)
        if (format == f)
            return QString::fromLatin1(n);
    return {};
}

QString suffixOf(Format f)
{
    return f == VCard3 || f == VCard4 ? QStringLiteral("vcf") : QStringLiteral("csv");
}

namespace {

// Control characters other than line ends and tabs are what binary files (and UTF-16) are full
// of; a text file may still hold a stray one, which the readers take out.
bool looksLikeText(QByteArrayView start)
{
    const qsizetype controls = std::count_if(start.begin(), start.end(), [](char c) {
        return uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\x1a';
    });
    return controls <= std::max<qsizetype>(8, start.size() / 100);
}

ReadResult readFrom(QIODevice& in, const QByteArray& start, const std::function<void(Contact&&)>& take,
                    const QString& encoding)
{
    // A vCard says so near its start; anything else is taken for CSV, unless it is no text.
    if (start.toUpper().contains("BEGIN:VCARD"))
        return VCard::read(in, take, encoding);
    if (!looksLikeText(start)) {
        ReadResult r;
        r.fatal = true;
        r.issues.append({0, 0, {}, Issue::Error, QStringLiteral("住所のファイル（vCard か CSV）ではありません。")});
        return r;
    }
    return CsvDialect::read(in, take, encoding);
}

constexpr qint64 kStart = 4096;

ReadResult readUtf16(QIODevice& in, bool bigEndian, const std::function<void(Contact&&)>& take)
{
    Stream::FromUtf16 utf8(in, bigEndian);
    const QByteArray start = Stream::readUpTo(utf8, kStart);
    Stream::Prefixed all(start, utf8);
    ReadResult r = readFrom(all, start, take, {});
    r.encoding = bigEndian ? QStringLiteral("UTF-16BE (BOM)") : QStringLiteral("UTF-16LE (BOM)");
    return r;
}

ReadResult readHere(QIODevice& in, const std::function<void(Contact&&)>& take, const QString& encoding = {})
{
    bool bigEndian = false;
    if (!in.isSequential()) {
        const QByteArray start = in.peek(kStart);
        return Stream::utf16Bom(start, &bigEndian) ? readUtf16(in, bigEndian, take)
                                                   : readFrom(in, start, take, encoding);
    }
    // A pipe may give the first bytes a few at a time: the format is decided on all of the
    // start (or the whole input, when shorter), never on what the first read happened to return.
    const QByteArray start = Stream::readUpTo(in, kStart);
    Stream::Prefixed all(start, in);
    return Stream::utf16Bom(start, &bigEndian) ? readUtf16(all, bigEndian, take) : readFrom(all, start, take, encoding);
}

} // namespace

ReadResult read(QIODevice& in, const std::function<void(Contact&&)>& take, const QString& encoding)
{
    // Reading a file takes about as long as storing what it holds, so the file is read on a
    // thread of its own, a few batches ahead of `take`, which runs on the caller's thread.
    constexpr size_t kBatch = 512;
    constexpr qsizetype kBatchBytes = 1024 * 1024;
    // What a text costs in memory beside its characters: a card of thousands of one-character
    // values is mostly this, and was counted as nearly nothing (batches of 80 MB).
    constexpr qsizetype kPerText = 64;
    ReadResult r;
    handOver<std::vector<Contact>>(
        [&](Handover<std::vector<Contact>>& handover) {
            std::vector<Contact> batch;
            batch.reserve(kBatch);
            qsizetype bytes = 0;
            bool taking = true;
            auto hand = [&] {
                taking = handover.put(std::move(batch), &batch);
                batch.clear();
                batch.reserve(kBatch);
                bytes = 0;
            };
            r = readHere(
                in,
                [&](Contact&& c) {
                    if (!taking)
                        return;
                    // A batch is handed on by its size as well as its count: a file of cards with
                    // long notes would otherwise hold a few batches of them at once.
                    for (const QString& f : c.fields)
                        bytes += 2 * f.size() + kPerText;
                    for (const auto& [label, value] : c.extras)
                        bytes += 2 * (label.size() + value.size()) + 2 * kPerText;
                    batch.push_back(std::move(c));
                    if (batch.size() == kBatch || bytes >= kBatchBytes)
                        hand();
                },
                encoding);
            if (taking && !batch.empty())
                hand();
        },
        [&](std::vector<Contact>& batch) {
            for (Contact& c : batch)
                take(std::move(c));
            return true;
        });
    return r;
}

ReadResult read(const QByteArray& bytes)
{
    return collect(bytes,
                   [](QIODevice& in, const std::function<void(Contact &&)>& take) { return readHere(in, take); });
}

QStringList encodingNames()
{
    return TextCodec::FileEncoding::names();
}

bool encodingNamed(const QString& name)
{
    TextCodec::FileEncoding e;
    return e.force(name);
}

Writer::Writer(Format f, Kana::Form readings, bool utf8Instead)
    : m_format(f), m_readings(readings),
      m_cp932((f == OurCsvCp932 || f == OutlookCsv || f == KanseiCsv || f == DesignKitCsv || f == KitamuraCsv) &&
              !utf8Instead)
{
}

QByteArray Writer::begin() const
{
    if (m_format == VCard3 || m_format == VCard4)
        return {};
    const QString header = Csv::line(CsvDialect::header(dialectOf(m_format)));
    if (m_cp932) {
        QByteArray out;
        TextCodec::toCp932(header, &out);
        return out;
    }
    return "\xEF\xBB\xBF" + header.toUtf8();
}

bool Writer::writesUids() const
{
    return m_format == VCard3 || m_format == VCard4;
}

bool Writer::add(const ContactBytes& c, qint64 id, int record, QByteArray* out, Issue* refused,
                 const QByteArray& uid) const
{
    if (m_format == VCard3 || m_format == VCard4) {
        out->truncate(0);
        VCard::append(*out, c, {m_format == VCard4 ? 4 : 3, m_readings, uid});
        return true;
    }
    const bool utf8 =
        std::all_of(std::begin(c.fields), std::end(c.fields), [](QByteArrayView v) { return v.isValidUtf8(); });
    if ((m_format == OurCsv || m_format == OurCsvCp932) && !m_cp932 && m_readings == Kana::AsStored && utf8) {
        // Our own CSV is the table's values as they stand: written from the bytes.
        out->truncate(0);
        *out += QByteArray::number(id);
        for (QByteArrayView v : c.fields) {
            *out += ',';
            Csv::appendField(*out, v);
        }
        for (const QString& v : CsvDialect::ourDetailCells(c.details ? *c.details : Addressee::Details(),
                                                           c.marks ? *c.marks : PrintMarks::Mark())) {
            *out += ',';
            Csv::appendField(*out, v.toUtf8());
        }
        *out += "\r\n";
        return true;
    }
    return add(c.toContact(), id, record, out, refused, uid);
}

bool Writer::add(const Contact& c, qint64 id, int record, QByteArray* out, Issue* refused, const QByteArray& uid) const
{
    if (m_format == VCard3 || m_format == VCard4) {
        // The caller's buffer kept and filled again: one card after another without allocating.
        out->truncate(0);
        VCard::append(*out, c, {m_format == VCard4 ? 4 : 3, m_readings, uid});
        return true;
    }
    const QString line = Csv::line(CsvDialect::row(dialectOf(m_format), c, id, m_readings, m_split, &m_leftOut));
    if (!m_cp932) {
        *out = line.toUtf8();
        return true;
    }
    if (TextCodec::toCp932(line, out))
        return true;
    // Which field holds the character, for the message.
    for (int f = 0; f < Contact::FieldCount; ++f) {
        QByteArray ignored;
        QString bad;
        if (!TextCodec::toCp932(c.fields[f], &ignored, &bad)) {
            *refused = {record, 0, QString::fromUtf8(kFieldNames[f]), Issue::Error,
                        QStringLiteral("%1 件目の「%2」に Shift_JIS（CP932）で書けない文字「%3」があります。")
                            .arg(record)
                            .arg(QString::fromUtf8(kFieldNames[f]), bad)};
            return false;
        }
    }
    *refused = {record,
                0,
                {},
                Issue::Error,
                QStringLiteral("%1 件目に Shift_JIS（CP932）で書けない文字があります。").arg(record)};
    return false;
}

} // namespace Exchange
