// Printing on a printer, through a real cupsd in front of an IPP Everywhere printer that keeps
// every job (tests/printer/queue): the paper asked for, the marks where the PDF puts them, a
// missing paper said before anything prints. Skips when the queue cannot start here.
#include "GuiFixture.h"
#include "Skip.h"

#include "print/PrinterQueue.h"
#include "report/PostcardSetup.h"
#include "report/PrintPage.h"
#include "report/PrinterChoice.h"
#include "report/ReportWindow.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <cups/cups.h>

namespace {

const Rows kPeople{{"ｱｵｷ ｲﾁﾛｳ", "青木 一郎", "100-0001", "東京都千代田区千代田1-1"},
                   {"ｲﾄｳ ﾊﾅｺ", "伊藤 花子", "530-0001", "大阪府大阪市北区梅田3-1-1 ダイヤモンドビル12階"},
                   {"ｳｴﾀﾞ ｹﾝ", "上田 健", "060-0001", "北海道札幌市中央区北一条西2-1"}};

constexpr int kDpi = 300;
constexpr int kHalfMm = 6; // 0.5 mm at 300 dpi

// A raster job as the printer keeps it: Apple's URF or PWG raster, 8 bits of grey or 24 of
// colour, each line PackBits-coded with a repeat count in front.
struct Pages {
    QList<QImage> images;
    int dpi = 0;
};

Pages readRaster(const QString& path)
{
    QFile f(path);
    Pages out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray all = f.readAll();
    const auto* d = reinterpret_cast<const uchar*>(all.constData());
    const qsizetype size = all.size();
    const bool urf = all.startsWith("UNIRAST");
    qsizetype at = urf ? 12 : 4;
    while (at < size) {
        int width, height, bpp;
        if (urf) {
            if (at + 32 > size)
                break;
            bpp = d[at];
            width = int(qFromBigEndian<quint32>(d + at + 12));
            height = int(qFromBigEndian<quint32>(d + at + 16));
            out.dpi = int(qFromBigEndian<quint32>(d + at + 20));
            at += 32;
        } else {
            if (at + 1796 > size)
                break;
            out.dpi = int(qFromBigEndian<quint32>(d + at + 276));
            width = int(qFromBigEndian<quint32>(d + at + 372));
            height = int(qFromBigEndian<quint32>(d + at + 376));
            bpp = int(qFromBigEndian<quint32>(d + at + 388));
            at += 1796;
        }
        const int bytes = bpp / 8;
        QImage page(width, height, QImage::Format_Grayscale8);
        page.fill(255);
        QByteArray line(width * bytes, char(0xff));
        for (int y = 0; y < height && at < size;) {
            const int repeat = d[at++] + 1;
            line.fill(char(0xff));
            for (int x = 0; x < width && at < size;) {
                const int n = d[at++];
                if (n == 0x80) // the rest of the line is white
                    break;
                const int count = n < 0x80 ? n + 1 : 257 - n;
                for (int k = 0; k < count && x < width; ++k, ++x) {
                    memcpy(line.data() + x * bytes, d + at, bytes);
                    if (n > 0x80)
                        at += bytes;
                }
                if (n < 0x80)
                    at += bytes;
            }
            for (int r = 0; r < repeat && y < height; ++r, ++y)
                for (int x = 0; x < width; ++x) {
                    // Ink of any colour: the darkest of the channels (red boxes are dark in green).
                    uchar v = 255;
                    for (int c = 0; c < bytes; ++c)
                        v = std::min(v, uchar(line[x * bytes + c]));
                    page.scanLine(y)[x] = v;
                }
        }
        out.images << page;
    }
    return out;
}

QList<QImage> rasterise(const QString& pdf)
{
    QTemporaryDir dir;
    QProcess p;
    p.start("pdftoppm", {"-r", QString::number(kDpi), "-gray", "-png", pdf, dir.filePath("p")});
    p.waitForFinished(120000);
    QStringList names = QDir(dir.path()).entryList({"p*.png"}, QDir::Files, QDir::Name);
    QList<QImage> pages;
    for (const QString& n : names)
        pages << QImage(dir.filePath(n)).convertToFormat(QImage::Format_Grayscale8);
    return pages;
}

// Where the ink of a page lies, within `region` (the whole page when empty).
QRect inkBox(const QImage& page, QRect region = {})
{
    region = region.isEmpty() ? page.rect() : region & page.rect();
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const uchar* row = page.constScanLine(y);
        for (int x = region.left(); x <= region.right(); ++x)
            if (row[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QString said(const QRect& r)
{
    return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

} // namespace

class TestPrinter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void marksWhereThePdfPutsThem_data();
    void marksWhereThePdfPutsThem();
    void missingPaperSaidFirst();
    void printPageSendsOneJob();
    void everyKindFromThePrintPage_data();
    void everyKindFromThePrintPage();
    void cancelledJobNeverPrints();
    void killWhileDrawingLeavesNothing();

private:
    struct Ran {
        int code = -1;
        QString err;
    };
    Ran nurabe(const QStringList& args, const QString& config);
    QStringList kept(const QString& printer) const;
    // The job the printer kept after `before` of them, once the queue has sent it all.
    QString nextJob(const QString& printer, const QStringList& before) const;
    QSize mediaOfLastJob(const QString& printer) const; // in hundredths of a millimetre
    // What the job asked of the queue: its "media" and "print-scaling", as cupsd keeps them.
    QStringList askedFor(int job) const;

    QTemporaryDir m_dir;
    QString m_queue;
    bool m_running = false;
};

void TestPrinter::initTestCase()
{
    m_queue = qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/printer/queue";
    // cupsd's filters run as lp, and must reach the queue's folders inside this one.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QProcess start;
    start.start(m_queue, {"start", m_dir.filePath("queue")});
    QVERIFY(start.waitForFinished(120000));
    const QString out = QString::fromUtf8(start.readAllStandardOutput());
    if (start.exitCode() == 77)
        NU_SKIP(qPrintable("no printer queue here: " + QString::fromUtf8(start.readAllStandardError())));
    m_running = true;
    QVERIFY2(start.exitCode() == 0, start.readAllStandardError().constData());
    const QString server = out.section("CUPS_SERVER=", 1).trimmed();
    QVERIFY(!server.isEmpty());
    qputenv("CUPS_SERVER", server.toUtf8()); // for this process's own libcups, and the children's
}

void TestPrinter::cleanupTestCase()
{
    if (m_running)
        QProcess::execute(m_queue, {"stop", m_dir.filePath("queue")});
}

TestPrinter::Ran TestPrinter::nurabe(const QStringList& args, const QString& config)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", args);
    p.waitForFinished(180000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

QStringList TestPrinter::kept(const QString& printer) const
{
    return QDir(m_dir.filePath("queue/spool/" + printer)).entryList(QDir::Files, QDir::Name);
}

QString TestPrinter::nextJob(const QString& printer, const QStringList& before) const
{
    QString job;
    for (int i = 0; i < 600 && job.isEmpty(); ++i) {
        cups_job_t* jobs = nullptr;
        const int active =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(active, jobs);
        QStringList now = kept(printer);
        now.removeIf([&](const QString& name) { return before.contains(name); });
        if (active == 0 && !now.isEmpty())
            job = m_dir.filePath("queue/spool/" + printer + "/" + now.first());
        else
            QTest::qWait(100);
    }
    return job;
}

QSize TestPrinter::mediaOfLastJob(const QString& printer) const
{
    QFile portFile(m_dir.filePath("queue/" + printer + ".port"));
    portFile.open(QIODevice::ReadOnly);
    const int port = portFile.readAll().trimmed().toInt();
    http_t* http = httpConnect2("localhost", port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    const QByteArray uri = QStringLiteral("ipp://localhost:%1/ipp/print").arg(port).toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
    // Each job's attributes form a group of their own; the newest job's paper is wanted.
    QSize size, paper;
    int newest = 0, id = 0;
    const auto endOfJob = [&] {
        if (id > newest) {
            newest = id;
            size = paper;
        }
        id = 0;
        paper = QSize();
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (!name) {
            endOfJob();
        } else if (!strcmp(name, "job-id")) {
            id = ippGetInteger(a, 0);
        } else if (!strcmp(name, "media-col")) {
            ipp_t* col = ippGetCollection(a, 0);
            if (ipp_attribute_t* s = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
                ipp_t* dims = ippGetCollection(s, 0);
                paper = QSize(ippGetInteger(ippFindAttribute(dims, "x-dimension", IPP_TAG_INTEGER), 0),
                              ippGetInteger(ippFindAttribute(dims, "y-dimension", IPP_TAG_INTEGER), 0));
            }
        }
    }
    endOfJob();
    ippDelete(response);
    httpClose(http);
    return size;
}

QStringList TestPrinter::askedFor(int job) const
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = QStringLiteral("ipp://localhost/jobs/%1").arg(job).toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QStringList out;
    for (const char* name : {"media", "print-scaling"}) {
        ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
        out << (a ? QString::fromUtf8(ippGetString(a, 0, nullptr)) : QString());
    }
    ippDelete(response);
    return out;
}

void TestPrinter::marksWhereThePdfPutsThem_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QSize>("paper");    // mm
    QTest::addColumn<QPointF>("offset"); // mm, the printer's own adjustment of the kind
    QTest::addColumn<int>("pages");
    QTest::newRow("postcards, adjusted") << "postcard"
                                         << "jpn_hagaki_100x148mm" << QSize(100, 148) << QPointF(1.5, -1) << 3;
    QTest::newRow("長形3号") << "envelope3"
                             << "jpn_chou3_120x235mm" << QSize(120, 235) << QPointF() << 3;
    QTest::newRow("長形4号, adjusted") << "envelope4"
                                       << "jpn_chou4_90x205mm" << QSize(90, 205) << QPointF(-2, 2.5) << 3;
    QTest::newRow("角形2号") << "kaku2"
                             << "jpn_kaku2_240x332mm" << QSize(240, 332) << QPointF() << 3;
    QTest::newRow("labels") << "labels12"
                            << "iso_a4_210x297mm" << QSize(210, 297) << QPointF() << 1;
    QTest::newRow("list") << "list"
                          << "iso_a4_210x297mm" << QSize(210, 297) << QPointF() << 1;
}

void TestPrinter::marksWhereThePdfPutsThem()
{
    QFETCH(QString, kind);
    QFETCH(QString, media);
    QFETCH(QSize, paper);
    QFETCH(QPointF, offset);
    QFETCH(int, pages);
    Book book(kPeople);
    QTemporaryDir config;
    Settings settings(config.path() + "/NURABE");
    // The printer's adjustment for the kind; the PDF's stays at none, so the job must be the PDF
    // moved by the adjustment exactly once.
    const QString key = QString::fromLatin1(QByteArray("hagaki").toHex()) + (kind == "postcard"            ? QString()
                                                                             : kind.startsWith("envelope") ? "-" + kind
                                                                                                           : QString());
    settings.save("NURABERP", "Offsets", key, QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y()));
    settings.save("NURABERP", "Sender", "Name", "山田 太郎");
    settings.save("NURABERP", "Sender", "Address", "東京都港区芝公園4-2-8");
    const QString pdf = config.filePath("cards.pdf");
    const Ran toPdf = nurabe({"print", "--book", book.path, "--kind", kind, "--pdf", pdf}, config.path());
    QVERIFY2(toPdf.code == 0, qPrintable(toPdf.err));
    const QStringList before = kept("hagaki");
    const Ran printed = nurabe({"print", "--book", book.path, "--kind", kind, "--printer", "hagaki"}, config.path());
    QVERIFY2(printed.code == 0, qPrintable(printed.err));
    QVERIFY2(printed.err.contains("プリンター「hagaki」に送りました"), qPrintable(printed.err));
    const QString job = nextJob("hagaki", before);
    QVERIFY2(!job.isEmpty(), "the printer kept no job");

    // The paper asked for by its standard name, nothing to be scaled; at the printer by its size,
    // upright: never A4 or Letter for a card.
    static const QRegularExpression number("ジョブ (\\d+)");
    QCOMPARE(askedFor(number.match(printed.err).captured(1).toInt()), (QStringList{media, "none"}));
    QCOMPARE(mediaOfLastJob("hagaki"), paper * 100);
    const Pages sent = readRaster(job);
    const QList<QImage> drawn = rasterise(pdf);
    QCOMPARE(sent.dpi, kDpi);
    QCOMPARE(sent.images.size(), pages); // one job, every page
    QCOMPARE(drawn.size(), pages);
    const QPoint shift = (offset * kDpi / 25.4).toPoint();
    for (int i = 0; i < pages; ++i) {
        const QImage& page = sent.images[i];
        QVERIFY(qAbs(page.width() - paper.width() * kDpi / 25.4) <= 1);
        QVERIFY(qAbs(page.height() - paper.height() * kDpi / 25.4) <= 1);
        // A page set across (the list) lies on the upright sheet turned a quarter clockwise.
        const QImage pdfPage = drawn[i].width() > drawn[i].height() && page.width() < page.height()
                                   ? drawn[i].transformed(QTransform().rotate(90))
                                   : drawn[i];
        // The whole of the ink, and the top 30 mm alone (the postal digits' boxes on a card),
        // each where the PDF has it, moved by the printer's adjustment: within half a millimetre.
        for (const QRect& region : {QRect(), QRect(0, 0, page.width(), 30 * kDpi / 25.4)}) {
            const QRect want = inkBox(pdfPage, region).translated(shift);
            const QRect got = inkBox(page, region.isEmpty() ? QRect() : region.translated(shift));
            QCOMPARE(got.isEmpty(), want.isEmpty());
            const bool near = qAbs(got.left() - want.left()) <= kHalfMm && qAbs(got.top() - want.top()) <= kHalfMm &&
                              qAbs(got.right() - want.right()) <= kHalfMm &&
                              qAbs(got.bottom() - want.bottom()) <= kHalfMm;
            QVERIFY2(near, qPrintable(QStringLiteral("page %1: printed %2, the PDF moved by the adjustment %3")
                                          .arg(i + 1)
                                          .arg(said(got), said(want))));
        }
    }
}

void TestPrinter::missingPaperSaidFirst()
{
    // An office printer with A4 alone: the cards are not printed on A4, and nothing reaches it.
    Book book(kPeople);
    QTemporaryDir config;
    const Ran ran = nurabe({"print", "--book", book.path, "--printer", "a4only"}, config.path());
    QCOMPARE(ran.code, 1);
    QVERIFY2(ran.err.contains("このプリンターには、はがきの用紙がありません"), qPrintable(ran.err));
    const Ran envelope =
        nurabe({"print", "--book", book.path, "--kind", "envelope3", "--printer", "a4only"}, config.path());
    QVERIFY2(envelope.err.contains("このプリンターには、長形3号封筒の用紙がありません"), qPrintable(envelope.err));
    const Ran unknown = nurabe({"print", "--book", book.path, "--printer", "nowhere"}, config.path());
    QCOMPARE(unknown.code, 1);
    QVERIFY2(unknown.err.contains("プリンター「nowhere」が見つかりません"), qPrintable(unknown.err));
    // A name of any length is said back in a line.
    const Ran huge = nurabe({"print", "--book", book.path, "--printer", QString(10000, 'p')}, config.path());
    QCOMPARE(huge.code, 1);
    QVERIFY2(huge.err.contains("が見つかりません") && huge.err.size() < 400, qPrintable(huge.err.left(400)));
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "a4only", 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    QCOMPARE(count, 0);
    QVERIFY(kept("a4only").isEmpty());

    // The 印刷 page says the same before anything is drawn.
    Gui gui(kPeople);
    Settings(gui.conf.path()).save("NURABERP", "Print", "Printer", "a4only");
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    QCOMPARE(w.findChild<QComboBox*>("Printer")->currentText(), QString("a4only"));
    MsgBox::shown().clear();
    w.findChild<QPushButton*>("Print")->click();
    QCOMPARE(MsgBox::shown().size(), 1);
    QVERIFY(MsgBox::shown().last().text.contains("このプリンターには、はがきの用紙がありません"));
    QVERIFY(kept("a4only").isEmpty());
}

void TestPrinter::printPageSendsOneJob()
{
    // Chosen on the 印刷 page, kept for the next time; the cards go as one job, the test page by
    // the same path, each with the chosen printer's adjustment.
    Gui gui(kPeople);
    {
        ReportWindow w(gui.book.path, QString(), gui.conf.path());
        auto* printer = w.findChild<QComboBox*>("Printer");
        QVERIFY(printer->findText("hagaki") >= 0);
        printer->setCurrentIndex(printer->findText("a4only"));
        printer->setCurrentIndex(printer->findText("hagaki"));
        w.findChild<QDoubleSpinBox*>("OffsetX")->setValue(2);
    }
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    QCOMPARE(w.findChild<QComboBox*>("Printer")->currentText(), QString("hagaki"));
    QCOMPARE(w.printPage().postcardOptions("hagaki").offset, QPointF(2, 0));
    QCOMPARE(w.findChild<QDoubleSpinBox*>("OffsetX")->value(), 2.0);
    QStringList before = kept("hagaki");
    MsgBox::shown().clear();
    w.findChild<QPushButton*>("Print")->click();
    const QString job = nextJob("hagaki", before);
    QVERIFY2(!job.isEmpty(), "the printer kept no job");
    QCOMPARE(readRaster(job).images.size(), int(kPeople.size()));
    for (const Message& m : MsgBox::shown())
        QVERIFY2(!m.text.contains("できませんでした"), qPrintable(m.text));

    before = kept("hagaki");
    w.findChild<QPushButton*>("TestPage")->click();
    const QString test = nextJob("hagaki", before);
    QVERIFY2(!test.isEmpty(), "the test page was not kept");
    const Pages page = readRaster(test);
    QCOMPARE(page.images.size(), 1);
    // The postal digits' first box, 2 mm to the right of where the PDF's test page has it.
    QTemporaryDir dir;
    {
        QPdfWriter writer(dir.filePath("test.pdf"));
        writer.setResolution(600);
        Postcard::setUpPage(&writer, Postcard::Card);
        QVERIFY(Postcard::renderTestPage(&writer, Postcard::Options()));
    }
    const QRect want = inkBox(rasterise(dir.filePath("test.pdf")).value(0)).translated(int(2 * kDpi / 25.4), 0);
    const QRect got = inkBox(page.images[0]);
    QVERIFY2(qAbs(got.left() - want.left()) <= kHalfMm && qAbs(got.top() - want.top()) <= kHalfMm,
             qPrintable(said(got) + " " + said(want)));
}

void TestPrinter::everyKindFromThePrintPage_data()
{
    QTest::addColumn<QString>("choice"); // the kind's radio button, and the index of its box beside it
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("paper"); // mm
    QTest::newRow("長形3号") << "Envelopes" << 0 << QSize(120, 235);
    QTest::newRow("長形4号") << "Envelopes" << 1 << QSize(90, 205);
    QTest::newRow("角形2号") << "Envelopes" << 2 << QSize(240, 332);
    QTest::newRow("24-up labels") << "Labels" << 3 << QSize(210, 297);
    QTest::newRow("list") << "List" << -1 << QSize(210, 297);
}

void TestPrinter::everyKindFromThePrintPage()
{
    QFETCH(QString, choice);
    QFETCH(int, index);
    QFETCH(QSize, paper);
    Gui gui(kPeople);
    Settings(gui.conf.path()).save("NURABERP", "Print", "Printer", "hagaki");
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    w.findChild<QRadioButton*>(choice)->setChecked(true);
    if (index >= 0)
        w.findChild<QComboBox*>(choice + "Kind")->setCurrentIndex(index);
    const QStringList before = kept("hagaki");
    w.findChild<QPushButton*>("Print")->click();
    const QString job = nextJob("hagaki", before);
    QVERIFY2(!job.isEmpty(), "the printer kept no job");
    QCOMPARE(mediaOfLastJob("hagaki"), paper * 100);
    const Pages pages = readRaster(job);
    QVERIFY(!pages.images.isEmpty());
    QVERIFY(qAbs(pages.images[0].width() - paper.width() * kDpi / 25.4) <= 1);
}

void TestPrinter::cancelledJobNeverPrints()
{
    // キャンセル while the cards are drawn, then while they are sent: nothing prints at all.
    const QList<Record> records = [] {
        QList<Record> r;
        for (int i = 0; i < 40; ++i)
            r << Record::fromRow(
                {QString::number(i + 1), "ｱ", QStringLiteral("青木 %1").arg(i), "100-0001", "東京都千代田区千代田1-1"});
        return r;
    }();
    const auto nothingPrinted = [&](const QStringList& before) {
        QTest::qWait(3000); // time enough for a job that should not be there to arrive
        cups_job_t* jobs = nullptr;
        const int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "hagaki", 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(active, jobs);
        return active == 0 && kept("hagaki") == before;
    };
    for (const auto stop : {PrinterQueue::Progress::Drawing, PrinterQueue::Progress::Sending}) {
        const QStringList before = kept("hagaki");
        const PrinterQueue::Progress progress{[&](PrinterQueue::Progress::Stage stage, qint64 done, qint64) {
            return !(stage == stop && done >= (stop == PrinterQueue::Progress::Drawing ? 5 : 1));
        }};
        QString why;
        QCOMPARE(PrinterQueue::print("hagaki", PrintJob::Card, records, Postcard::Options(), nullptr, progress, &why),
                 PrinterQueue::Cancelled);
        QVERIFY(nothingPrinted(before));
    }

    // From the 印刷 page: the progress window's キャンセル, pressed while the cards are drawn.
    Rows rows;
    for (const Record& r : records)
        rows << r.row().mid(1, 4);
    Gui gui(rows);
    Settings(gui.conf.path()).save("NURABERP", "Print", "Printer", "hagaki");
    ReportWindow w(gui.book.path, QString(), gui.conf.path());
    w.show();
    const QStringList before = kept("hagaki");
    bool pressed = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* progress = w.findChild<QProgressDialog*>("PrintProgress");
        if (!pressed && progress && progress->isVisible() && progress->value() > 0) {
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
            pressed = true;
        }
    });
    poll.start(1);
    MsgBox::shown().clear();
    w.findChild<QPushButton*>("Print")->click();
    poll.stop();
    QVERIFY(pressed);
    QVERIFY(MsgBox::shown().isEmpty()); // cancelled is no failure to report
    QVERIFY(nothingPrinted(before));
}

void TestPrinter::killWhileDrawingLeavesNothing()
{
    // The job is drawn into a file with no name: a kill in the middle of drawing leaves no file of
    // addresses in the temporary folder (it left the whole PDF drawn so far).
    Rows many;
    for (int i = 0; i < 3000; ++i)
        many << QStringList{kPeople[i % 3][0], kPeople[i % 3][1] + QString::number(i), kPeople[i % 3][2],
                            kPeople[i % 3][3]};
    Book book(many);
    QTemporaryDir config, temp;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("TMPDIR", temp.path());
    p.setProcessEnvironment(env);
    const QStringList before = kept("hagaki");
    p.start(qEnvironmentVariable("NURABE_APP_DIR") + "/nurabe", {"print", "--book", book.path, "--printer", "hagaki"});
    QVERIFY(p.waitForStarted());
    // Drawing: the job's file is open, named in the folder or not.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(p.processId());
    const bool drawing = QTest::qWaitFor(
        [&] {
            if (!QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
                return true;
            for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::Files))
                if (fd.symLinkTarget().contains("memfd:nurabe-print") || fd.symLinkTarget().startsWith(temp.path()))
                    return true;
            return p.state() == QProcess::NotRunning;
        },
        120000);
    QVERIFY(drawing && p.state() == QProcess::Running);
    ::kill(pid_t(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished());
    QVERIFY2(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty(),
             qPrintable(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).join(' ')));
    QTest::qWait(1000);
    QCOMPARE(kept("hagaki"), before); // nothing of it printed
}

QTEST_MAIN(TestPrinter)
#include "tst_printer.moc"
