#include "cli/PrintCommand.h"

#include "base/Settings.h"
#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "cli/SelectionArgs.h"
#include "postal/PostalCheck.h"
#include "print/PdfPaper.h"
#include "print/PdfText.h"
#include "print/Typeface.h"
#include "print/PrintJob.h"
#include "print/PrintSettings.h"
#include "print/PrinterQueue.h"
#include "store/Addressee.h"
#include "store/PrintMarks.h"
#include "transfer/BookExchange.h"

#include <QFile>
#include <QBuffer>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

QStringList faceKeys()
{
    QStringList keys;
    for (const Typeface::Face& f : Typeface::all())
        keys << f.key;
    return keys;
}

} // namespace

struct PrintCommand::Options {
    QCommandLineOption kind{
        QStringLiteral("kind"),
        // Blanks between the names: the help is wrapped only at blanks, and broke labels18 in two.
        QStringLiteral("postcard（はがき、既定）, envelope3, envelope4, kaku2, labels12, labels18, labels21, "
                       "labels24 または list（住所一覧）。"),
        QStringLiteral("K"), QStringLiteral("postcard")};
    QCommandLineOption honorific{
        QStringLiteral("honorific"),
        QStringLiteral(
            "様、御中、殿、先生 または none（省略時は印刷の画面で選んだもの。宛先ごとに選んだ敬称はそのまま）。"),
        QStringLiteral("H")};
    QCommandLineOption picked{QStringLiteral("picked"), QStringLiteral("印刷の画面で外した宛先を除きます。")};
    QCommandLineOption boxes{QStringLiteral("boxes"), QStringLiteral("郵便番号の枠を赤で印刷します。")};
    QCommandLineOption pdf{QStringLiteral("pdf"), QStringLiteral("書き出す PDF のファイル。"), QStringLiteral("FILE")};
    QCommandLineOption printer{
        QStringLiteral("printer"),
        QStringLiteral(
            "このプリンターで印刷します（名前は lpstat -e で分かります。位置の調整はこのプリンターのもの）。"),
        QStringLiteral("NAME")};
    QCommandLineOption postalData{
        QStringLiteral("postal-data"),
        QStringLiteral("郵便番号を確かめるデータのファイル（省略時はプログラムと同じフォルダーの postal.db）。"),
        QStringLiteral("PATH")};
    QCommandLineOption firstLabel{
        QStringLiteral("first-label"),
        QStringLiteral("ラベルを、使いかけのシートのこの面から印刷します（横へ数えて 1 から）。"), QStringLiteral("N"),
        QStringLiteral("1")};
    QCommandLineOption only{
        QStringLiteral("only"),
        QStringLiteral("今年の年賀状の印で選んだ宛先だけ：not-sent（まだ出していない、喪中を除く）、received（来た）、"
                       "reply（来たのにまだ出していない：返礼）、mourning（喪中：寒中見舞いを出す）、"
                       "mourning-notice（前の年か今年に出した：喪中はがきを出す）。"),
        QStringLiteral("WHICH")};
    QCommandLineOption force{QStringLiteral("force"),
                             QStringLiteral("読める大きさの文字で収まらない宛名も印刷します（既定は印刷しません）。")};
    QCommandLineOption back{QStringLiteral("back"),
                            QStringLiteral("封筒（envelope3、envelope4、kaku2）の裏面に差出人を印刷します（宛先 1 件に 1 枚）。")};
    QCommandLineOption date{QStringLiteral("date"), QStringLiteral("--back で左上に入れる日付。"),
                            QStringLiteral("TEXT")};
    QCommandLineOption font{QStringLiteral("font"),
                            QStringLiteral("宛名の書体：mincho（明朝）、kyokasho（教科書体）、mouhitsu（毛筆・衡山毛筆）、"
                                           "kouzan（毛筆・青柳衡山）（省略時は印刷の画面で選んだもの）。"),
                            QStringLiteral("FACE")};
    QList<QCommandLineOption> all() const
    {
        return {kind, honorific, picked, boxes, pdf, printer, postalData, firstLabel, only, force, back, date, font};
    }
};

int PrintCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    SelectionArgs which;
    which.addTo(parser);
    const Options o;
    parser.addOptions(o.all());
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QString()))
        return exit;
    PrintJob::Kind k;
    int first = 1;
    if (!checked(parser, o, &k, &first, io, &exit))
        return exit;
    Statement select;
    which.statement(parser, &select);
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    // The honorific chosen for each record and this season's 年賀状, as the list of whom to print
    // marked them.
    const QHash<qint64, PrintMarks::Mark> marks = PrintMarks::load(*db);
    Settings settings;
    QList<Record> records;
    if (!chosenRecords(*db, select, parser, o, marks, settings, &records, io))
        return ExitCode::Failed;
    // The choices of the report program, with the offset of the printer (or of a PDF file).
    const QString on = parser.value(o.printer);
    QString why;
    if (!on.isEmpty() && !PrinterQueue::offers(on, k, &why)) {
        io.say(QStringLiteral("nurabe print: %1").arg(why));
        return ExitCode::Failed;
    }
    Postcard::Options options = PrintSettings::load(settings, on, PrintJob::cardOf(k));
    for (const QString& why : PrintSettings::unreadable(settings))
        io.say(QStringLiteral("nurabe print: %1").arg(settings.fileOf(QStringLiteral("NURABERP"))) +
               QStringLiteral(" の ") + why);
    if (parser.isSet(o.honorific))
        options.honorific = parser.value(o.honorific);
    options.drawBoxes = parser.isSet(o.boxes);
    if (parser.isSet(o.font)) {
        const Typeface::Face& face = Typeface::named(parser.value(o.font));
        if (!Typeface::installed(face)) {
            io.say(QStringLiteral("nurabe print: 書体「%1」がありません（Debian のパッケージ %2 を入れてください）。")
                       .arg(face.name, face.package));
            return ExitCode::Failed;
        }
        options.face = face.key;
    }
    if (parser.isSet(o.back)) {
        // The back's own adjustment on this printer, and its date.
        const QPointF front = options.offset;
        options.offset = PrintSettings::load(settings, on, PrintJob::cardOf(k), true).offset;
        if (k == PrintJob::Kaku2)
            options.offset = front;
        options.back = true;
        options.backDate = parser.value(o.date).trimmed();
    }
    options.firstLabel = first - 1;
    for (const auto& [id, mark] : marks.asKeyValueRange())
        if (!mark.honorific.isEmpty())
            options.honorifics.insert(id, mark.honorific);
    options.details = Addressee::load(*db);
    // Japan Post's data: the place names it knows are never broken, the codes it has are checked.
    PostalData data(parser.isSet(o.postalData) ? parser.value(o.postalData) : PostalData::installedPath());
    if (data.available())
        options.postal = &data;
    const int done = told(k, records, options, settings, data, io);
    // A card whose type would be too small to read is not printed unless asked for.
    if (!parser.isSet(o.force)) {
        const qsizetype before = records.size();
        records.removeIf([&](const Record& r) { return !PrintJob::readable(k, r, options, &settings); });
        if (records.size() < before)
            io.say(QStringLiteral("nurabe print: 読める大きさの文字で収まらない %1 件は印刷しません（--force で印刷します）。")
                       .arg(before - records.size()));
        if (records.isEmpty()) {
            io.say(QStringLiteral("nurabe print: 印刷する住所がありません。"));
            return ExitCode::Failed;
        }
    }
    if (!on.isEmpty())
        return toPrinter(on, k, records, options, settings, io) ? done : int(ExitCode::Failed);
    return toPdf(parser.value(o.pdf), k, records, options, settings, io) ? done : int(ExitCode::Failed);
}

bool PrintCommand::checked(const QCommandLineParser& parser, const Options& o, PrintJob::Kind* k, int* first, Io& io,
                           int* exit) const
{
    if (!noneLeft(parser, io, exit) ||
        !chosen(parser,
                {{QStringLiteral("kind"), PrintJob::kindNames()},
                 {QStringLiteral("font"), faceKeys()},
                 {QStringLiteral("honorific"), PrintSettings::honorifics()},
                 {SelectionArgs::orderOption(), BookExchange::orderNames()},
                 {QStringLiteral("only"),
                  {QStringLiteral("not-sent"), QStringLiteral("received"), QStringLiteral("reply"),
                   QStringLiteral("mourning"), QStringLiteral("mourning-notice")}}},
                io, exit))
        return false;
    bool numbered = false;
    *first = parser.value(o.firstLabel).toInt(&numbered);
    if (!numbered || *first < 1)
        return refuse(
            QStringLiteral("--first-label には 1 以上の面の番号を指定してください: %1").arg(parser.value(o.firstLabel)),
            io, exit);
    if (parser.isSet(o.pdf) == parser.isSet(o.printer))
        return refuse(QStringLiteral("書き出す PDF のファイルを --pdf で、または印刷するプリンターを --printer で指定"
                                     "してください（どちらか一つ）。"),
                      io, exit);
    // An empty name is no printer (and no file), not a PDF file called "".
    if ((parser.isSet(o.printer) && parser.value(o.printer).trimmed().isEmpty()) ||
        (parser.isSet(o.pdf) && parser.value(o.pdf).isEmpty()))
        return refuse(parser.isSet(o.printer) ? QStringLiteral("--printer にプリンターの名前が指定されていません。")
                                              : QStringLiteral("--pdf に書き出すファイルの名前が指定されていません。"),
                      io, exit);
    PrintJob::kindNamed(parser.value(o.kind), k);
    if (parser.isSet(o.back) && *k != PrintJob::Envelope3 && *k != PrintJob::Envelope4 && *k != PrintJob::Kaku2)
        return refuse(QStringLiteral("--back は封筒（--kind envelope3、envelope4、kaku2）にだけ使えます。"), io, exit);
    if (parser.isSet(o.date) && !parser.isSet(o.back))
        return refuse(QStringLiteral("--date は --back と使います。"), io, exit);
    if (*first > 1 && *first > PrintJob::labelsPerSheet(*k))
        return refuse(
            PrintJob::labelsPerSheet(*k) > 1
                ? QStringLiteral("--first-label: このラベル用紙は %1 面です。").arg(PrintJob::labelsPerSheet(*k))
                : QStringLiteral("--first-label はラベルにだけ使えます。"),
            io, exit);
    return true;
}

bool PrintCommand::chosenRecords(Database& db, const Statement& select, const QCommandLineParser& parser,
                                 const Options& o, const QHash<qint64, PrintMarks::Mark>& marks,
                                 const Settings& settings, QList<Record>* records, Io& io) const
{
    if (!BookExchange::readAll(db, select, records)) {
        io.say(QStringLiteral("nurabe print: 住所録を読めませんでした。"));
        return false;
    }
    if (parser.isSet(o.only)) {
        const int year = PrintSettings::season();
        const QString only = parser.value(o.only);
        const PrintMarks::Season which = only == QLatin1String("received")          ? PrintMarks::Season::Received
                                         : only == QLatin1String("reply")           ? PrintMarks::Season::Reply
                                         : only == QLatin1String("mourning")        ? PrintMarks::Season::Mourning
                                         : only == QLatin1String("mourning-notice") ? PrintMarks::Season::MourningNotice
                                                                                    : PrintMarks::Season::NotSent;
        records->removeIf([&](const Record& r) { return !PrintMarks::inSeason(marks.value(r.id), which, year); });
    }
    if (parser.isSet(o.picked)) {
        const QSet<qint64> out = PrintSettings::excluded(settings);
        records->removeIf([&](const Record& r) { return out.contains(r.id); });
    }
    const qsizetype before = records->size();
    records->removeIf([](const Record& r) { return !PrintJob::printable(r); });
    if (records->size() < before)
        io.say(QStringLiteral("nurabe print: 氏名も住所もない %1 件は印刷しません。").arg(before - records->size()));
    if (records->isEmpty()) {
        io.say(QStringLiteral("nurabe print: 印刷する住所がありません。"));
        return false;
    }
    return true;
}

int PrintCommand::told(PrintJob::Kind k, const QList<Record>& records, const Postcard::Options& options,
                       const Settings& settings, PostalData& data, Io& io) const
{
    // What to look at is said before the cards are printed, not after.
    const QStringList misfits = PrintJob::misfits(k, records, options, &settings);
    for (const QString& m : misfits)
        io.say(QStringLiteral("読める大きさの文字では収まりません: %1").arg(m));
    // A list carries no postal code to the post, nor an envelope's back; everything else does.
    QList<PostalProblem> postal;
    if (k != PrintJob::List && !options.back) {
        if (data.available())
            postal = postalProblems(data, records);
        else
            io.say(QStringLiteral("（郵便番号は確かめていません：%1）").arg(data.unavailable()));
    }
    for (const PostalProblem& p : postal)
        io.say(QStringLiteral("郵便番号を確かめてください: %1").arg(p.describe()));
    return misfits.isEmpty() && postal.isEmpty() ? ExitCode::Done : ExitCode::Unfit;
}

bool PrintCommand::toPrinter(const QString& printer, PrintJob::Kind k, const QList<Record>& records,
                             const Postcard::Options& options, const Settings& settings, Io& io) const
{
    int job = 0;
    QString why;
    if (PrinterQueue::print(printer, k, records, options, &settings, {}, &why, &job) != PrinterQueue::Printed) {
        io.say(QStringLiteral("nurabe print: %1").arg(why));
        return false;
    }
    io.say(QStringLiteral("%1 件の住所をプリンター「%2」に送りました（ジョブ %3）。")
               .arg(records.size())
               .arg(printer)
               .arg(job));
    return true;
}

bool PrintCommand::toPdf(const QString& file, PrintJob::Kind k, const QList<Record>& records,
                         const Postcard::Options& options, const Settings& settings, Io& io) const
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        io.say(QStringLiteral("nurabe print: %1 に書けません。").arg(file));
        return false;
    }
    // Names and addresses: private to their owner, as the exported files are.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    bool drawn;
    // Drawn in memory first: the page's box is made the paper's before the file is written.
    QByteArray pdf;
    PdfPaper::Paper paper;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("ぬ：住所録"));
        writer.setTitle(PrintJob::titleOf(k));
        PrintJob::setUpPage(&writer, k);
        paper = PdfPaper::paperOf(&writer);
        drawn = PrintJob::render(&writer, k, records, options, &settings);
    }
    PdfPaper::exact(pdf, paper);
    PdfText::nameGlyphs(pdf);
    if (!drawn || out.write(pdf) != pdf.size() || !out.commit()) {
        io.say(QStringLiteral("nurabe print: %1 に書けませんでした。").arg(file));
        return false;
    }
    io.say(QStringLiteral("%1 件の住所を %2 に書き出しました。").arg(records.size()).arg(file));
    return true;
}
