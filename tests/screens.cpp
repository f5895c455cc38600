// Writes a PNG of every window to the folder given, over a small address book of examples,
// so the windows can be looked at without a display.
#include "GuiFixture.h"
#include "platform/GuiProgram.h"
#include "windows/Program.h"

#include "print/Postcard.h"
#include "print/PrintJob.h"
#include "print/Typeface.h"
#include "windows/AddresseeDialog.h"
#include "report/DuplicatesDialog.h"
#include "report/ImportPage.h"
#include "report/PrintPage.h"
#include "report/Recipients.h"
#include "report/ReportWindow.h"
#include "windows/DB_PASWARD.h"
#include "windows/DB_PASWARD_KAKUNIN.h"
#include "windows/DB_PASWARD_SET.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Waits until the events queued by a show, a click or typing are handled, because grab paints the
// widget as it is at that moment; without it a change made just before could be missing. The
// folder must be there already, since QPixmap::save makes none.
void save(QWidget* w, const QString& dir, const QString& name)
{
    QCoreApplication::processEvents();
    w->grab().save(dir + "/" + name + ".png");
}

// The first page of a report as PDF, then as PNG, as poppler renders it.
void renderPage(const QString& dir, const QString& name, PrintJob::Kind kind, const QList<Record>& records,
                const Postcard::Options& options)
{
    // The PDF is only a step on the way: it takes the picture's own name in the output folder and
    // is removed once pdftoppm has read it.
    const QString pdf = dir + "/" + name + ".pdf";
    {
        // The block ends the writer's life before pdftoppm starts; a PDF still being written may
        // lack its end and not open.
        QPdfWriter w(pdf);
        w.setResolution(300);
        PrintJob::setUpPage(&w, kind);
        PrintJob::render(&w, kind, records, options);
    }
    // -singlefile leaves the page number out of the name, so the picture is exactly name.png. At
    // 100 dots to the inch a postcard of 100 × 148 mm comes to about 394 × 583 pixels.
    QProcess::execute("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", pdf, dir + "/" + name});
    QFile::remove(pdf);
}

} // namespace

int main(int argc, char** argv)
{
    // Made before the fixture is set up, since widgets need a QApplication, and it also takes Qt's
    // own options out of the arguments read below.
    QApplication a(argc, argv);
    Gui::setUpOnce();
    const QString dir = a.arguments().value(1, "build/screens");
    // As a desktop with a font this much larger than the design's shows them.
    if (const qreal scale = a.arguments().value(2).toDouble(); scale > 1)
        GuiProgram::useFontScale(scale);
    QDir().mkpath(dir);
    // The 14th field differs, 友人 and 仕事, which gives the 友人 typed into DBCombo4 below two records
    // to tell apart.
    Gui gui(Rows{{"ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "100-0001", "東京都千代田区千代田１－１", "taro@example.jp", "03-1234-5678",
                  "090-1234-5678", "", "03-9876-5432", "123", "", "", "", "友人", "東京"},
                 {"ｽｽﾞｷ ﾊﾅｺ", "鈴木 花子", "530-0001", "大阪府大阪市北区梅田１－２－３", "", "06-1111-2222", "", "", "",
                  "", "", "", "", "仕事", "大阪"}});
    Form* menu = gui.open("JYUUSYO");
    save(menu, dir, "JYUUSYO");
    Form* entry = gui.open("J_TOURO");
    save(entry, dir, "J_TOURO");
    entry->close();
    Form* list = gui.open("J_PRN");
    child<QComboBox>(list, "DBCombo4")->setEditText("友人");
    QTest::mouseClick(child<QPushButton>(list, "Command1"), Qt::LeftButton);
    save(list, dir, "J_PRN");
    QTest::mouseClick(child<QPushButton>(list, "Command5"), Qt::LeftButton);
    save(list, dir, "J_PRN_all");
    list->close();
    // processEvents does not carry out a deleteLater asked for outside a running event loop, so
    // those deletions are sent by hand before the next form opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Form* set = gui.open("DB_PASWARD_SET");
    auto* fresh = set->findChild<PasswordBox*>("MaskEdBox1_1");
    typeText(fresh, "himitsu");
    save(set, dir, "DB_PASWARD_SET");
    // Full: the note that stands under the box, a window of its own.
    if (!QTest::qWaitForWindowActive(set))
        qWarning("DB_PASWARD_SET did not become active; its note may be missing");
    fresh->setFocus();
    // The 7 characters of "himitsu" and these 11 make 18, past the 14 a password may have, which
    // is what brings up the note.
    typeText(fresh, "-no-kagi-ok");
    if (fresh->note()->isVisible())
        save(fresh->note(), dir, "DB_PASWARD_SET_note");
    fresh->clear();
    {
        // The dialog stands on the stack with set as its parent, so the block must end before set
        // is closed and deleted; a parent deletes its children, and this one was never made with
        // new.
        DB_PASWARD_KAKUNIN again(14, DB_PASWARD_SET::tooLong(), set);
        again.show();
        typeText(again.findChild<QLineEdit*>("Text1"), "himitsu");
        save(&again, dir, "DB_PASWARD_KAKUNIN");
    }
    DB_PASWARD prompt(gui.ctx);
    // show rather than exec: a modal loop would wait for somebody to answer the prompt.
    prompt.show();
    typeText(prompt.findChild<QLineEdit*>("Text1"), "secret");
    save(&prompt, dir, "DB_PASWARD");
    prompt.hide();
    DB_PASWARD old(gui.ctx);
    // The callback turns down whatever password it is handed; here only the look of the window
    // matters.
    old.forOldBook([](const QString&) { return false; });
    old.show();
    save(&old, dir, "DB_PASWARD_oldbook");
    old.hide();
    set->close();
    // As after J_PRN: deletions still waiting are carried out before the help viewer is looked for
    // among the top-level widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // showTopic hands back no window, so the viewer is found by its object name. Topic 17 goes to
    // help_topic17.png.
    for (int topic : {17, 30}) {
        Help::showTopic(topic);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "HelpViewer")
                save(w, dir, QStringLiteral("help_topic%1").arg(topic));
    }
    Help::quit();

    Forms::open("N_VER");
    save(Form::find("N_VER"), dir, "N_VER");

    ReportWindow report(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    report.open(&why);
    // Japan Post's data as the build puts it beside the programs.
    const QString postal = qEnvironmentVariable("NURABE_APP_DIR") + "/postal.db";
    report.printPage().setPostalData(postal);
    report.findChild<ImportPage*>("ImportPage")->setPostalData(postal);
    report.show();
    save(&report, dir, "NURABERP");
    // As a laptop's screen (1280 × 800) holds it: the 印刷 page scrolls down, never sideways.
    const QSize full = report.size();
    // boundedTo takes the smaller of each side, so a window of 1400 × 700 would become 1270 × 700
    // and none is ever enlarged. The full size is kept above, to be put back for the pictures that
    // follow.
    report.resize(report.size().boundedTo(QSize(1270, 760)));
    save(&report, dir, "NURABERP_laptop");
    report.resize(full);
    auto* pages = report.findChild<QTabWidget*>("Pages");
    // The pages are chosen by their place in the tabs: 1 export, 2 import, 3 sync. A tab put in
    // between would save the wrong page under these names.
    pages->setCurrentIndex(1);
    save(&report, dir, "NURABERP_export");
    pages->setCurrentIndex(2);
    report.findChild<ImportPage*>("ImportPage")
        ->load(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/postcard/atena.csv");
    save(&report, dir, "NURABERP_import");
    pages->setCurrentIndex(3);
    save(&report, dir, "NURABERP_sync");

    // Two records of one person, side by side to be merged.
    {
        // The reading and the mobile number of the first record, with the name lacking its blank
        // and a longer address. It goes in only now, so the pictures of the old windows hold just
        // the two records.
        gui.book.insert({"ﾔﾏﾀﾞ ﾀﾛｳ", "山田太郎", "", "東京都千代田区千代田１－１－１ 千代田ハイツ１０１", "", "",
                         "090-1234-5678", "", "", "", "", "", "", "", "東京"});
        DuplicatesDialog duplicates(gui.book.path, QString(), &report);
        duplicates.show();
        save(&duplicates, dir, "NURABERP_duplicates");
    }

    // The picking of whom to print.
    {
        Recipients pick(report.printPage().selectedRecords(true), {}, {}, &report);
        pick.show();
        save(&pick, dir, "NURABERP_recipients");
        // One member has a given name alone, the other a family name and an honorific of her own,
        // so both forms of a household row are seen.
        AddresseeDialog details("田中 一郎",
                                {"株式会社テスト商事",
                                 "ﾃｽﾄｼｮｳｼﾞ",
                                 {"営業本部", "第一営業部"},
                                 "部長",
                                 true,
                                 {{"恵子", {}, {}}, {"美咲", "比嘉", "さま"}}},
                                &report);
        details.show();
        save(&details, dir, "NURABERP_addressee");
    }

    // The reports themselves, each kind's first page as it is printed.
    auto rec = [](const char* reading, const char* name, const char* postal, const char* address) {
        // The leading "1" stands where a row of the book has its ID; the fields after the address
        // are left out.
        return Record::fromRow({"1", reading, name, postal, address});
    };
    Postcard::Options o;
    o.drawBoxes = true;
    o.sender = {"山田 太郎", "1000001", "東京都千代田区千代田一－一"};
    // Each record tries one thing: a plain card, several names joined by ・ in one field, an
    // address too long for two columns, and a company on an envelope.
    const std::tuple<const char*, PrintJob::Kind, Record> kinds[] = {
        {"postcard_sender", PrintJob::Card,
         rec("ｽｽﾞｷ ﾊﾅｺ", "鈴木 花子", "530-0001", "大阪府大阪市北区梅田三丁目一番三号")},
        {"postcard_renmei", PrintJob::Card,
         rec("ｻﾄｳ", "佐藤 健一・恵子・ジェシカ・喜屋武 さくら", "222-0033",
             "神奈川県横浜市港北区新横浜2-5-14 新横浜スクエアビル8階")},
        {"postcard_three_columns", PrintJob::Card,
         rec("ﾀｶﾊｼ", "高橋 一郎", "604-8001",
             "京都府京都市中京区河原町通三条上る下丸屋町四〇三番地 "
             "ショッピングセンターアネックス京都河原町ビル二〇三号室")},
        {"envelope3", PrintJob::Envelope3,
         rec("ﾔﾏﾓﾄ", "株式会社山本商事 総務部", "060-0001", "北海道札幌市中央区北一条西二丁目一番地")},
    };
    for (const auto& [name, kind, record] : kinds) {
        // A copy for each kind, so the envelope's 御中 does not pass on to the labels and the list,
        // which are drawn with o.
        Postcard::Options k = o;
        if (kind == PrintJob::Envelope3)
            k.honorific = "御中";
        renderPage(dir, name, kind, {record}, k);
    }
    QList<Record> many;
    // Four rounds of the four records make 16; renderPage keeps the first page only.
    for (int i = 0; i < 4; ++i)
        for (const auto& [name, kind, record] : kinds)
            many << record;
    renderPage(dir, "labels12", PrintJob::Labels12, many, o);
    renderPage(dir, "list", PrintJob::List, many, o);
    // The sixty 年賀状 of the tests' data in each typeface, ten cards to a row, to look over.
    QList<Record> sixty;
    QFile addresses(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/nengajo/addresses.tsv");
    if (addresses.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(addresses.readAll()).split('\n')) {
            const QStringList v = line.split('\t');
            // Skips the lines starting with # and any without exactly three columns, such as the
            // empty one after the last line break. The three are name, postal code and address.
            if (v.size() == 3 && !line.startsWith('#'))
                sixty << Record::fromRow({"1", "", v[0], v[1], v[2]});
        }
    Postcard::Options cards = o;
    cards.drawBoxes = false;
    cards.sender = {"山田 太郎", "154-0015", "東京都世田谷区桜新町二丁目25番3号 コーポ桜新町201"};
    constexpr qreal mm = 4; // dots to the millimetre
    for (const Typeface::Face& face : Typeface::all()) {
        // A face that is not installed would be drawn in some other font under its own name, and
        // an empty list would make a sheet of no height.
        if (!Typeface::installed(face) || sixty.isEmpty())
            continue;
        cards.face = face.key;
        // Rounded up to whole rows: 60 cards take (60 + 9) / 10 = 6 rows, 61 would take 7.
        const int across = 10, rows = int((sixty.size() + across - 1) / across);
        // Each card of 100 × 148 mm has a cell of 104 × 152, which leaves 2 mm on every side. At 4
        // dots to the millimetre, 60 cards make 4160 × 3648 pixels.
        QImage sheet(int(across * 104 * mm), int(rows * 152 * mm), QImage::Format_RGB32);
        sheet.fill(Qt::lightGray);
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < sixty.size(); ++i) {
            p.save();
            // Card 13 falls in column 3 of row 1: its corner is at 314 × 154 mm, or 1256 × 616
            // dots. The save and restore around it keep one card's shift from adding to the next.
            p.translate(QPointF((i % across) * 104 + 2, (i / across) * 152 + 2) * mm);
            p.fillRect(QRectF(0, 0, 100 * mm, 148 * mm), Qt::white);
            Postcard::draw(p, mm, sixty[i], cards);
            p.restore();
        }
        // Painting ends before the image is written out.
        p.end();
        sheet.save(dir + "/nengajo_" + face.key + ".png");
    }
    return 0;
}
