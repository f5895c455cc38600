// Writes a PNG of every window to the folder given, over a small address book of examples,
// so the windows can be looked at without a display.
#include "GuiFixture.h"

#include "report/ImportPage.h"
#include "report/Postcard.h"
#include "report/ReportWindow.h"
#include "windows/DB_PASWARD.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

void save(QWidget* w, const QString& dir, const QString& name)
{
    QCoreApplication::processEvents();
    w->grab().save(dir + "/" + name + ".png");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication a(argc, argv);
    Gui::setUpOnce();
    const QString dir = a.arguments().value(1, "build/screens");
    QDir().mkpath(dir);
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Form* set = gui.open("DB_PASWARD_SET");
    typeText(set->findChild<QLineEdit*>("MaskEdBox1_1"), "himitsu");
    save(set, dir, "DB_PASWARD_SET");
    DB_PASWARD prompt(gui.ctx);
    prompt.show();
    typeText(prompt.findChild<QLineEdit*>("Text1"), "secret");
    save(&prompt, dir, "DB_PASWARD");
    prompt.hide();
    set->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    Help::showTopic(17);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HelpViewer")
            save(w, dir, "help_topic17");
    Help::quit();

    Forms::open("N_VER");
    save(Form::find("N_VER"), dir, "N_VER");

    ReportWindow report(gui.book.path, QString(), gui.conf.path());
    Database::Failure why;
    report.open(&why);
    report.show();
    save(&report, dir, "NURABERP");
    auto* pages = report.findChild<QTabWidget*>("Pages");
    pages->setCurrentIndex(1);
    save(&report, dir, "NURABERP_export");
    pages->setCurrentIndex(2);
    report.findChild<ImportPage*>("ImportPage")
        ->load(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/apple-3.0.vcf");
    save(&report, dir, "NURABERP_import");

    // The reports themselves: a card drawn at 8 dots to the millimetre, and the list's first page.
    QImage card(800, 1184, QImage::Format_RGB32);
    card.fill(Qt::white);
    {
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        Postcard::Options boxed;
        boxed.drawBoxes = true;
        Postcard::draw(p, 8.0, gui.book.rows()[0], boxed);
    }
    card.save(dir + "/postcard.png");
    report.findChild<QRadioButton*>("List")->setChecked(true);
    if (report.savePdf(dir + "/list.pdf"))
        QProcess::execute("pdftoppm",
                          {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", dir + "/list.pdf", dir + "/list"});
    QFile::remove(dir + "/list.pdf");
    return 0;
}
