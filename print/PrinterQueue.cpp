#include "print/PrinterQueue.h"

#include "print/PdfPaper.h"
#include "print/PdfText.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>

#include <cups/cups.h>

#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace PrinterQueue {

namespace {

// Tells of each page begun, and stops the drawing when the user has cancelled.
class CountingWriter : public QPdfWriter {
public:
    CountingWriter(QIODevice* device, const Progress& progress, qint64 total)
        : QPdfWriter(device), m_progress(progress), m_total(total)
    {
    }
    bool newPage() override { return tell(++m_done) && QPdfWriter::newPage(); }
    bool tell(qint64 done)
    {
        m_stopped = m_stopped || (m_progress.report && !m_progress.report(Progress::Drawing, done, m_total));
        return !m_stopped;
    }
    bool stopped() const { return m_stopped; }

private:
    const Progress& m_progress;
    qint64 m_total;
    qint64 m_done = 0;
    bool m_stopped = false;
};

struct Destinations {
    ~Destinations() { cupsFreeDests(count, list); }
    int count = 0;
    cups_dest_t* list = nullptr;
};

// A printer's name as said back: whatever length it came in, a line of a message.
QString shown(const QString& printer)
{
    constexpr qsizetype kLongest = 60;
    return printer.size() <= kLongest ? printer : printer.left(kLongest) + QStringLiteral("…");
}

// One printer, its connection and what it can do, for as long as a job needs them.
class Queue {
public:
    bool open(const QString& printer, QString* why)
    {
        m_dests.count = cupsGetDests2(CUPS_HTTP_DEFAULT, &m_dests.list);
        m_dest = cupsGetDest(printer.toUtf8().constData(), nullptr, m_dests.count, m_dests.list);
        if (!m_dest) {
            *why = QStringLiteral("プリンター「%1」が見つかりません。").arg(shown(printer));
            return false;
        }
        // Through the desktop's own scheduler (CUPS_SERVER where set), which keeps the queue.
        m_info = cupsCopyDestInfo(m_http, m_dest);
        if (!m_info) {
            *why = QStringLiteral("プリンター「%1」に接続できません（%2）。")
                       .arg(shown(printer), QString::fromUtf8(cupsLastErrorString()));
            return false;
        }
        return true;
    }
    ~Queue()
    {
        if (m_info)
            cupsFreeDestInfo(m_info);
    }
    // Whether the printer has the paper of `kind`; when not, which is missing, as said to the user.
    bool offers(PrintJob::Kind kind, QString* why) const
    {
        cups_size_t size;
        if (cupsGetDestMediaByName(m_http, m_dest, m_info, mediaOf(kind).toUtf8().constData(), CUPS_MEDIA_FLAGS_DEFAULT,
                                   &size) == 1)
            return true;
        *why = QStringLiteral("このプリンターには、%1の用紙がありません。").arg(paperOf(kind));
        return false;
    }
    Result send(QFile& pdf, const QString& title, const QString& media, const Progress& progress, QString* why,
                int* jobId)
    {
        cups_option_t* options = nullptr;
        int count = 0;
        // The page is the paper: the printer's margins must neither shrink nor move it.
        count = cupsAddOption("media", media.toUtf8().constData(), count, &options);
        count = cupsAddOption("print-scaling", "none", count, &options);
        count = cupsAddOption("orientation-requested", "3", count, &options);
        int job = 0;
        const QByteArray name = title.toUtf8();
        const ipp_status_t created = cupsCreateDestJob(m_http, m_dest, m_info, &job, name.constData(), count, options);
        cupsFreeOptions(count, options);
        if (created > IPP_STATUS_OK_CONFLICTING || job <= 0)
            return failed(why);
        if (jobId)
            *jobId = job;
        if (cupsStartDestDocument(m_http, m_dest, m_info, job, name.constData(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
            HTTP_STATUS_CONTINUE)
            return withdraw(job, failed(why));
        const qint64 total = pdf.size();
        qint64 sent = 0;
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        for (qint64 n; (n = pdf.read(chunk.data(), chunk.size())) > 0;) {
            if (cupsWriteRequestData(m_http, chunk.constData(), size_t(n)) != HTTP_STATUS_CONTINUE)
                return withdraw(job, failed(why));
            sent += n;
            if (progress.report && !progress.report(Progress::Sending, sent, total))
                return withdraw(job, Cancelled);
        }
        if (cupsFinishDestDocument(m_http, m_dest, m_info) > IPP_STATUS_OK_CONFLICTING)
            return withdraw(job, failed(why));
        return Printed;
    }

private:
    static Result failed(QString* why)
    {
        *why = QStringLiteral("プリンターに送れませんでした（%1）。").arg(QString::fromUtf8(cupsLastErrorString()));
        return Failed;
    }
    Result withdraw(int job, Result result)
    {
        // Half a job must not print: what reached the queue is taken back.
        cupsCancelDestJob(m_http, m_dest, job);
        return result;
    }

    Destinations m_dests;
    cups_dest_t* m_dest = nullptr;
    http_t* m_http = CUPS_HTTP_DEFAULT;
    cups_dinfo_t* m_info = nullptr;
};

PrintJob::Kind kindOf(Postcard::Kind card)
{
    return card == Postcard::Envelope3   ? PrintJob::Envelope3
           : card == Postcard::Envelope4 ? PrintJob::Envelope4
                                         : PrintJob::Card;
}

qint64 pagesOf(PrintJob::Kind kind, qsizetype records, const Postcard::Options& options)
{
    if (kind == PrintJob::List)
        return 0; // as many as the lines need: not known before they are set
    const int per = PrintJob::labelsPerSheet(kind);
    const qint64 places = records + (per > 1 ? options.firstLabel : 0);
    return (places + per - 1) / per;
}

// In memory where the kernel offers it, else an unnamed file in the temporary folder.
bool openUnnamed(QFile* file)
{
    int fd = int(::memfd_create("nurabe-print", MFD_CLOEXEC));
    if (fd < 0)
        fd = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

template <class Draw>
Result printDrawn(const QString& printer, PrintJob::Kind kind, qint64 pages, const Progress& progress, QString* why,
                  int* jobId, Draw draw)
{
    Queue queue;
    if (!queue.open(printer, why) || !queue.offers(kind, why))
        return Failed;
    // Drawn into a file that has no name: every address is in it, and whatever ends the process
    // (a kill in the middle of drawing) it leaves nothing behind in the temporary folder.
    QFile pdf;
    if (!openUnnamed(&pdf)) {
        *why = QStringLiteral("印刷するものを一時ファイルに書けません。");
        return Failed;
    }
    bool drawn;
    bool stopped = false;
    PdfPaper::Paper paper;
    {
        CountingWriter writer(&pdf, progress, pages);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("ぬ：住所録"));
        writer.setTitle(PrintJob::titleOf(kind));
        PrintJob::setUpPage(&writer, kind);
        paper = PdfPaper::paperOf(&writer);
        drawn = writer.tell(0) && draw(&writer);
        stopped = writer.stopped();
    }
    if (stopped)
        return Cancelled;
    if (drawn && pdf.flush() && PdfPaper::exact(pdf, paper))
        PdfText::nameGlyphs(pdf); // nothing to name is no failure
    if (!drawn || !pdf.flush() || !pdf.seek(0)) {
        *why = QStringLiteral("印刷するものを作れませんでした。");
        return Failed;
    }
    if (progress.report && !progress.report(Progress::Drawing, pages, pages))
        return Cancelled;
    return queue.send(pdf, PrintJob::titleOf(kind), mediaOf(kind), progress, why, jobId);
}

} // namespace

Printers printers()
{
    Destinations dests;
    dests.count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests.list);
    Printers out;
    for (int i = 0; i < dests.count; ++i) {
        const cups_dest_t& d = dests.list[i];
        if (d.instance)
            continue; // an instance is a queue's saved options, not another printer
        out.names << QString::fromUtf8(d.name);
        if (d.is_default)
            out.defaultName = out.names.last();
    }
    return out;
}

QString mediaOf(PrintJob::Kind kind)
{
    switch (kind) {
    case PrintJob::Card:
        return QStringLiteral("jpn_hagaki_100x148mm");
    case PrintJob::Envelope3:
        return QStringLiteral("jpn_chou3_120x235mm");
    case PrintJob::Envelope4:
        return QStringLiteral("jpn_chou4_90x205mm");
    case PrintJob::Kaku2:
        return QStringLiteral("jpn_kaku2_240x332mm");
    default:
        return QStringLiteral("iso_a4_210x297mm");
    }
}

QString paperOf(PrintJob::Kind kind)
{
    switch (kind) {
    case PrintJob::Card:
        return QStringLiteral("はがき");
    case PrintJob::Envelope3:
    case PrintJob::Envelope4:
    case PrintJob::Kaku2:
        return PrintJob::titleOf(kind);
    default:
        return QStringLiteral("A4");
    }
}

bool offers(const QString& printer, PrintJob::Kind kind, QString* why)
{
    Queue queue;
    return queue.open(printer, why) && queue.offers(kind, why);
}

Result print(const QString& printer, PrintJob::Kind kind, const QList<Record>& records,
             const Postcard::Options& options, const Settings* settings, const Progress& progress, QString* why,
             int* jobId)
{
    return printDrawn(
        printer, kind, pagesOf(kind, records.size(), options), progress, why, jobId,
        [&](QPagedPaintDevice* device) { return PrintJob::render(device, kind, records, options, settings); });
}

Result printTestPage(const QString& printer, const Postcard::Options& options, QString* why, int* jobId)
{
    return printDrawn(printer, kindOf(options.kind), 1, Progress(), why, jobId,
                      [&](QPagedPaintDevice* device) { return Postcard::renderTestPage(device, options); });
}

} // namespace PrinterQueue
