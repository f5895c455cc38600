#include "exchange/Exchange.h"

#include "exchange/Csv.h"
#include "exchange/CsvDialect.h"
#include "exchange/TextCodec.h"
#include "exchange/VCard.h"

#include <QBuffer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Exchange {

namespace {

const std::pair<const char*, Format> kNames[] = {{"vcard3", VCard3},        {"vcard4", VCard4},
                                                 {"csv", OurCsv},           {"csv-cp932", OurCsvCp932},
                                                 {"csv-google", GoogleCsv}, {"csv-outlook", OutlookCsv}};

CsvDialect::Kind dialectOf(Format f)
{
    return f == GoogleCsv ? CsvDialect::Google : f == OutlookCsv ? CsvDialect::Outlook : CsvDialect::Ours;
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

ReadResult readHere(QIODevice& in, const std::function<void(Contact&&)>& take)
{
    // A vCard says so near its start; anything else is taken for CSV, unless it is no text.
    const QByteArray start = in.peek(4096);
    if (start.toUpper().contains("BEGIN:VCARD"))
        return VCard::read(in, take);
    if (start.contains('\0')) {
        ReadResult r;
        r.fatal = true;
        r.issues.append({0, 0, {}, Issue::Error, QStringLiteral("住所のファイル（vCard か CSV）ではありません。")});
        return r;
    }
    return CsvDialect::read(in, take);
}

// Batches of contacts handed from the thread that reads the file to the one that takes them;
// only a few are ever waiting, so memory stays that of a few hundred contacts whatever the file.
class Handover {
public:
    static constexpr size_t kBatch = 512;
    static constexpr size_t kWaiting = 2;

    // On the reading thread; false once the taking side has gone. The batches already taken
    // come back to be freed here: memory is freed fastest by the thread that allocated it.
    bool put(std::vector<Contact>&& batch)
    {
        std::deque<std::vector<Contact>> spent;
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_full.size() < kWaiting || m_stopped; });
        if (m_stopped)
            return false;
        m_full.push_back(std::move(batch));
        m_ready.notify_one();
        std::swap(spent, m_spent);
        lock.unlock();
        return true;
    }
    void finish()
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_one();
    }
    // On the taking thread; false when everything has been taken. `batch` holds the one taken
    // before, which goes back.
    bool get(std::vector<Contact>* batch)
    {
        std::unique_lock lock(m_mutex);
        if (!batch->empty())
            m_spent.push_back(std::exchange(*batch, {}));
        m_ready.wait(lock, [this] { return !m_full.empty() || m_finished; });
        if (m_full.empty())
            return false;
        *batch = std::move(m_full.front());
        m_full.pop_front();
        m_room.notify_one();
        return true;
    }
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_room.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_room, m_ready;
    std::deque<std::vector<Contact>> m_full, m_spent;
    bool m_finished = false;
    bool m_stopped = false;
};

} // namespace

ReadResult read(QIODevice& in, const std::function<void(Contact&&)>& take)
{
    // Reading a file takes about as long as storing what it holds, so the file is read on a
    // thread of its own, a few batches ahead of `take`, which runs on the caller's thread.
    Handover handover;
    ReadResult r;
    std::thread reader([&] {
        std::vector<Contact> batch;
        batch.reserve(Handover::kBatch);
        bool taking = true;
        r = readHere(in, [&](Contact&& c) {
            if (!taking)
                return;
            batch.push_back(std::move(c));
            if (batch.size() == Handover::kBatch) {
                taking = handover.put(std::move(batch));
                batch = {};
                batch.reserve(Handover::kBatch);
            }
        });
        if (taking && !batch.empty())
            handover.put(std::move(batch));
        handover.finish();
    });
    struct Join {
        Handover& h;
        std::thread& t;
        ~Join()
        {
            h.stop();
            t.join();
        }
    } join{handover, reader};
    std::vector<Contact> batch;
    while (handover.get(&batch))
        for (Contact& c : batch)
            take(std::move(c));
    return r;
}

ReadResult read(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QList<Contact> contacts;
    ReadResult r = readHere(buffer, [&contacts](Contact&& c) { contacts << std::move(c); });
    r.contacts = std::move(contacts);
    return r;
}

Writer::Writer(Format f, Kana::Form readings, bool utf8Instead)
    : m_format(f), m_readings(readings), m_cp932((f == OurCsvCp932 || f == OutlookCsv) && !utf8Instead)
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

bool Writer::add(const ContactBytes& c, qint64 id, int record, QByteArray* out, Issue* refused) const
{
    if (m_format == VCard3 || m_format == VCard4) {
        out->truncate(0);
        VCard::append(*out, c, {m_format == VCard4 ? 4 : 3, m_readings});
        return true;
    }
    return add(c.toContact(), id, record, out, refused);
}

bool Writer::add(const Contact& c, qint64 id, int record, QByteArray* out, Issue* refused) const
{
    if (m_format == VCard3 || m_format == VCard4) {
        // The caller's buffer kept and filled again: one card after another without allocating.
        out->truncate(0);
        VCard::append(*out, c, {m_format == VCard4 ? 4 : 3, m_readings});
        return true;
    }
    const QString line = Csv::line(CsvDialect::row(dialectOf(m_format), c, id, m_readings));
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
