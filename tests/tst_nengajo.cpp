#include "GuiFixture.h"
#include "PdfWords.h"
#include "PostalFixture.h"

#include "postal/PostalData.h"
#include "print/Postcard.h"
#include "print/Sheets.h"
#include "print/PdfText.h"
#include "print/Typeface.h"
#include "print/Vertical.h"
#include "store/Addressee.h"

#include <QFile>
#include <QPdfWriter>
#include <QtTest>

namespace {

struct Card {
    QString name, postal, address;
};

QList<Card> cards()
{
    QFile f(qEnvironmentVariable("NURABE_SOURCE_DIR") + "/tests/data/nengajo/addresses.tsv");
    f.open(QIODevice::ReadOnly);
    QList<Card> out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        const QStringList v = line.split('\t');
        if (v.size() == 3 && !line.startsWith('#'))
            out << Card{v[0], v[1], v[2]};
    }
    return out;
}

Record record(const Card& c)
{
    return Record::fromRow({"1", "", c.name, c.postal, c.address});
}

// One column of glyphs as read back from the PDF, top to bottom.
struct Column {
    QList<Word> glyphs;
    qreal x() const { return glyphs.first().box.center().x(); }
    qreal em() const { return glyphs.first().box.width(); }
    QStringList texts() const
    {
        QStringList t;
        for (const Word& w : glyphs)
            t << w.text;
        return t;
    }
};

constexpr qreal kPt = 72.0 / 25.4; // points to the millimetre

// The glyphs of a region grouped into columns, right to left, each top to bottom.
QList<Column> columnsOf(const QList<Word>& words)
{
    QList<Column> out;
    for (const Word& w : words) {
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const Column& c) { return std::abs(c.x() - w.box.center().x()) < 0.3 * c.em(); });
        if (it == out.end())
            out << Column{{w}};
        else
            it->glyphs << w;
    }
    for (Column& c : out)
        std::sort(c.glyphs.begin(), c.glyphs.end(),
                  [](const Word& a, const Word& b) { return a.box.top() < b.box.top(); });
    std::sort(out.begin(), out.end(), [](const Column& a, const Column& b) { return a.x() > b.x(); });
    return out;
}

// An address and the name beside it: the address the columns from the right of one size, the
// name the rest.
struct Block {
    QList<Column> address, name;
};

Block blockOf(const QList<Word>& words)
{
    const QList<Column> all = columnsOf(words);
    Block b;
    qsizetype k = 0;
    while (k < all.size() && std::abs(all[k].em() - all[0].em()) < 0.2)
        b.address << all[k++];
    b.name = all.mid(k);
    return b;
}

// What a page holds, found by where it stands: the sender at the lower left, the postal digits
// (left out), the recipient the rest.
struct Page {
    Block recipient, sender;
};

Page pageOf(const QList<Word>& words)
{
    QList<Word> sender, rest;
    static const QRegularExpression digits("^[0-9]+$");
    for (const Word& w : words) {
        if (digits.match(w.text).hasMatch())
            continue;
        (w.box.center().x() < 36 * kPt && w.box.center().y() > 66 * kPt ? sender : rest) << w;
    }
    return {blockOf(rest), blockOf(sender)};
}

// The glyphs the text is printed as, in order: one for each cell but the blanks.
QStringList glyphsOf(const QString& text)
{
    QStringList out;
    for (const Vertical::Cell& c : Vertical::cells(text, Vertical::Style(), QFont("ＭＳ 明朝")))
        if (c.kind != Vertical::Cell::Space)
            out << c.text;
    return out;
}

// What is wrong with an address as its columns print it: a break inside the place name Japan
// Post's data gives (only after the prefecture or the city), inside a house number, or the
// building not at the start of its column.
QStringList addressFaults(const QList<Column>& columns, const QString& address, PostalData& data)
{
    QStringList faults;
    QStringList printed;
    QList<qsizetype> breaks;
    for (const Column& c : columns) {
        if (!printed.isEmpty())
            breaks << printed.size();
        printed << c.texts();
    }
    const QStringList expected = glyphsOf(address);
    if (printed != expected)
        return {"printed as " + printed.join("") + ", not " + expected.join("")};
    const auto at = [&](qsizetype pos) { return glyphsOf(address.left(pos)).size(); };
    const PostalData::Match m = data.match(address);
    if (!m.found())
        return {"no place found for " + address};
    QString shown;
    for (const Column& c : columns)
        shown += (shown.isEmpty() ? "" : "｜") + c.texts().join("");
    for (qsizetype b : breaks) {
        const QString where = QStringList(printed.mid(0, b)).join("") + "｜" + QStringList(printed.mid(b)).join("");
        if (b < at(m.end) && b != at(m.prefEnd) && b != at(m.cityEnd))
            faults << "inside the place name: " + where;
        static const QString numerals = QStringLiteral("〇一二三四五六七八九十");
        const QString before = printed[b - 1], after = printed[b];
        if ((numerals.contains(before) && (numerals.contains(after) || QStringLiteral("丁番号地階").contains(after))) ||
            ((before == "番" || before == "地") && (numerals.contains(after) || after == "の")))
            faults << "inside the house number: " + where;
    }
    // The building: what follows the first blank after the house number.
    static const QRegularExpression building("[0-9０-９号番地目]\\s+(\\S)");
    if (const auto b = building.match(address); b.hasMatch()) {
        const qsizetype start = at(b.capturedStart(1));
        if (!breaks.contains(start))
            faults << "the building does not start its column: " + shown;
    }
    return faults;
}

// Glyphs of one column running into each other (more than 0.1 mm): a sideways word longer
// than its cells, say. Small kana and 、。 sit in the corner of their cell and marks turned a
// quarter stand in the middle of it, both far inside the boxes read back for them.
QStringList collisions(const QList<Column>& columns)
{
    QStringList out;
    static const QString corner = QStringLiteral("ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ、。ー－～");
    for (const Column& c : columns)
        for (qsizetype i = 1; i < c.glyphs.size(); ++i) {
            const Word& a = c.glyphs[i - 1];
            const Word& b = c.glyphs[i];
            if (corner.contains(a.text) || corner.contains(b.text))
                continue;
            const qreal overlap = (a.box.bottom() - b.box.top()) / kPt;
            if (overlap > 0.1)
                out << QStringLiteral("%1 and %2 overlap by %3 mm").arg(a.text, b.text).arg(overlap, 0, 'f', 2);
        }
    return out;
}

// A label's lines as read back, top to bottom, each its words left to right joined.
struct Line {
    QString text;
    qreal height = 0; // points
};

// Where the label at `at` (counted across, then down) lies on its sheet, in points.
QRectF labelRect(const Sheets::Labels& l, int at)
{
    return QRectF(QPointF(l.left + (at % l.columns) * l.pitchX, l.top + (at / l.columns) * l.pitchY) * kPt,
                  QSizeF(l.width, l.height) * kPt);
}

QList<Line> linesIn(const QList<Word>& words, const QRectF& label)
{
    QList<Word> inside;
    for (const Word& w : words)
        if (label.contains(w.box.center()))
            inside << w;
    std::sort(inside.begin(), inside.end(), [](const Word& a, const Word& b) {
        return std::abs(a.box.bottom() - b.box.bottom()) > 1 ? a.box.bottom() < b.box.bottom()
                                                             : a.box.left() < b.box.left();
    });
    QList<Line> lines;
    qreal bottom = -100;
    for (const Word& w : inside) {
        if (std::abs(w.box.bottom() - bottom) > 1)
            lines << Line{QString(), w.box.height()};
        bottom = w.box.bottom();
        lines.last().text += w.text;
    }
    return lines;
}

// The text as compared across: compatibility forms folded, no blanks.
QString folded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).remove(QRegularExpression("\\s"));
}

} // namespace

class TestNengajo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCardRight_data();
    void everyCardRight();
    void everyLabelRight();
    void businessSetRight();
    void longNamesStandOut();
    void smallLabelsReadable_data();
    void smallLabelsReadable();

private:
    QTemporaryDir dir;
    std::unique_ptr<PostalData> data; // the sixty places among others
    QList<Card> all;
};

void TestNengajo::initTestCase()
{
    Gui::setUpOnce();
    data = std::make_unique<PostalData>(installPostalData(dir.path()));
    QVERIFY(data->available());
    all = cards();
    QCOMPARE(all.size(), 60);
}

// Sixty real places with a sender who has a building: every card fits as it is, and its PDF shows
// no fault a user would send back.
void TestNengajo::everyCardRight_data()
{
    // Each face offered, every layout rule holding in it; what a face lacks is drawn in the 明朝
    // and named before printing.
    QTest::addColumn<QString>("face");
    for (const Typeface::Face& f : Typeface::all())
        QTest::newRow(qPrintable(f.name)) << f.key;
}

void TestNengajo::everyCardRight()
{
    QFETCH(QString, face);
    QVERIFY2(Typeface::installed(Typeface::named(face)), qPrintable(Typeface::named(face).package));
    Postcard::Options o;
    o.postal = data.get();
    o.face = face;
    o.sender = {"山田 太郎", "154-0015", "東京都世田谷区桜新町二丁目25番3号 コーポ桜新町201"};
    QList<Record> records;
    QStringList lacking;
    for (const Card& c : all) {
        records << record(c);
        QString why;
        if (!Postcard::fits(records.last(), o, &why)) {
            QVERIFY2(Postcard::readable(records.last(), o) && why.startsWith("書体") && face != "mincho",
                     qPrintable(c.address + ": " + why));
            lacking << why.section("（", -1).chopped(1);
        }
    }
    if (!lacking.isEmpty())
        qInfo("%s lacks, named before printing: %s", qPrintable(face), qPrintable(lacking.join(QString())));
    const QString pdf = dir.filePath(QStringLiteral("nengajo-%1.pdf").arg(face));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        Postcard::setUpPage(&writer, Postcard::Card);
        QVERIFY(Postcard::render(&writer, records, o));
    }
    {
        // Its text as the program writes it (every glyph named as drawn).
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadWrite));
        PdfText::nameGlyphs(file);
    }
    const QList<QList<Word>> pages = pdfWords(pdf);
    QCOMPARE(pages.size(), all.size());
    QStringList faults;
    const QRectF card(0, 0, 100 * kPt, 148 * kPt);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Card& c = all[i];
        const Page page = pageOf(pages[i]);
        QStringList f;
        for (const Word& w : pages[i])
            if (!card.contains(w.box))
                f << w.text + " leaves the card";
        // In another face the boxes read back are its own (a brush face's advances and lines are
        // not the cells it is drawn in): the card's text is compared whole; the layout is the
        // 明朝's, checked below in it.
        if (face != "mincho") {
            QString read;
            for (const Word& w : pages[i])
                read += w.text;
            for (const QString& g : glyphsOf(c.address + c.name + o.sender.name + o.sender.address))
                if (!g.isEmpty() && !read.contains(g) && g != QStringLiteral("・"))
                    f << g + " is not in the text: " + read;
        } else {
        const Block& to = page.recipient;
        f << addressFaults(to.address, c.address, *data) << addressFaults(page.sender.address, o.sender.address, *data);
        // (The boxes read back are the font's lines: a handwriting or brush face's are taller
        // than the cells it is drawn in.)
        if (face == "mincho")
            for (const Block& b : {to, page.sender})
                f << collisions(b.address) << collisions(b.name);
        // The name a fifth larger than the address (to the printer's dot), and 連名's honorifics
        // level.
        for (const Column& n : to.name)
            if (n.em() < 1.2 * to.address.first().em() - 0.05 * kPt)
                f << QStringLiteral("the name is %1 mm, the address %2 mm")
                         .arg(n.em() / kPt, 0, 'f', 2)
                         .arg(to.address.first().em() / kPt, 0, 'f', 2);
        QList<qreal> honorifics;
        for (const Column& n : to.name)
            if (n.glyphs.last().text == QStringLiteral("様"))
                honorifics << n.glyphs.last().box.top();
        if (!honorifics.isEmpty() && *std::max_element(honorifics.begin(), honorifics.end()) -
                                             *std::min_element(honorifics.begin(), honorifics.end()) >
                                         0.5 * kPt)
            f << "the honorifics are not level";
        }
        for (const QString& fault : f)
            faults << QStringLiteral("%1 %2: %3").arg(c.name, c.address, fault);
    }
    for (const QString& f : faults)
        qWarning("%s", qPrintable(f));
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " faults"));
}

// The same sixty on a sheet of twelve labels, written across: no line breaks inside a place
// name, and the name is a fifth larger than the address. The one name too long for a label's
// width even 長体 at half is named before printing, not printed below the floor in silence.
void TestNengajo::everyLabelRight()
{
    Postcard::Options o;
    o.postal = data.get();
    QList<Record> records;
    QStringList unfit;
    for (const Card& c : all) {
        records << record(c);
        if (!Sheets::fits(Sheets::Labels12, records.last(), o))
            unfit << c.name;
    }
    QCOMPARE(unfit, QStringList{"株式会社グローバルコミュニケーションズジャパン 御中"});
    const QString pdf = dir.filePath("labels.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        Sheets::setUpPage(&writer, Sheets::Labels12);
        QVERIFY(Sheets::render(&writer, Sheets::Labels12, records, o));
    }
    const QList<QList<Word>> pages = pdfWords(pdf);
    const Sheets::Labels l = Sheets::labelsOf(Sheets::Labels12);
    const int per = l.columns * l.rows;
    QCOMPARE(pages.size(), (all.size() + per - 1) / per);
    QStringList faults;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QRectF label = labelRect(l, int(i % per));
        QList<Line> lines = linesIn(pages[i / per], label);
        if (!lines.isEmpty() && lines.first().text.startsWith(QStringLiteral("〒")))
            lines.removeFirst();
        // The address: the lines of the first line's size; the name: the larger lines after.
        QStringList address;
        qsizetype k = 0;
        while (k < lines.size() && std::abs(lines[k].height - lines[0].height) < 0.2)
            address << lines[k++].text;
        const Card& c = all[i];
        if (unfit.contains(c.name))
            continue;
        const QString expected = folded(c.address);
        const PostalData::Match m = data->match(c.address);
        const auto foldedAt = [&](qsizetype pos) { return folded(c.address.left(pos)).size(); };
        if (folded(address.join("")) != expected) {
            faults << c.address + ": printed as " + address.join("｜");
            continue;
        }
        qsizetype end = 0;
        for (qsizetype j = 0; j + 1 < address.size(); ++j) {
            end += folded(address[j]).size();
            if (end < foldedAt(m.end) && end != foldedAt(m.prefEnd) && end != foldedAt(m.cityEnd))
                faults << c.address + ": inside the place name: " + address.join("｜");
        }
        for (const Line& name : lines.mid(k))
            if (name.height < 1.2 * lines[0].height - 0.05 * kPt)
                faults << QStringLiteral("%1: the name is %2 pt, the address %3 pt")
                              .arg(c.name)
                              .arg(name.height, 0, 'f', 2)
                              .arg(lines[0].height, 0, 'f', 2);
    }
    for (const QString& f : faults)
        qWarning("%s", qPrintable(f));
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " faults"));
}

// The business set at six of the sixty places: people at companies with departments and titles
// (one title long enough to stand beside the name), a company alone, and a household of four
// with a member of another family name. Each laid out as postcard programs do, read back from
// the PDF: 御中 and 様 never on one card, the company between the address and the name, the
// title small above or beside the name, every member with their own honorific; on labels the
// same across.
void TestNengajo::businessSetRight()
{
    struct Case {
        QString name;
        Addressee::Details details;
        QStringList honorifics; // as read back on the card, right to left
    };
    const QList<Case> set = {
        {"田中 一郎", {"株式会社テスト商事", {}, {"営業本部", "第一営業部"}, "部長", true, {}}, {"様"}},
        {"鈴木 花子", {"医療法人社団さくら会", {}, {"事務局"}, "代表取締役社長執行役員", true, {}}, {"様"}},
        {"サンプル工業株式会社", {"サンプル工業株式会社", {}, {"総務部"}, {}, true, {}}, {"御中"}},
        {"山田 太郎",
         {{}, {}, {}, {}, false, {{"花子", {}, {}}, {"美咲", {}, "ちゃん"}, {"健", "佐藤", "様"}}},
         {"様", "様", "ちゃん", "様"}},
        {"高橋 誠", {"有限会社サンプル工務店", {}, {}, "課長", true, {}}, {"様"}},
        {"伊藤 和子", {"株式会社テスト商事", {}, {"営業部"}, "主任", false, {}}, {"様"}},
        // A company name and departments too long for one column each, and a long title.
        {"佐藤 健一",
         {"ジャパン・インターナショナル・トレーディング・ホールディングス株式会社",
          {},
          {"グローバル事業統括本部", "アジア太平洋地域営業推進部"},
          "執行役員営業本部長",
          true,
          {}},
         {"様"}},
    };
    Postcard::Options o;
    o.postal = data.get();
    QList<Record> records;
    for (qsizetype i = 0; i < set.size(); ++i) {
        Record r = record({set[i].name, all[i * 9].postal, all[i * 9].address});
        r.id = i + 1;
        records << r;
        o.details.insert(i + 1, set[i].details);
        QString why;
        QVERIFY2(Postcard::fits(r, o, &why), qPrintable(set[i].name + ": " + why));
    }
    const QString pdf = dir.filePath("business.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        Postcard::setUpPage(&writer, Postcard::Card);
        QVERIFY(Postcard::render(&writer, records, o));
    }
    const QList<QList<Word>> pages = pdfWords(pdf);
    QCOMPARE(pages.size(), set.size());
    QStringList faults;
    for (qsizetype i = 0; i < set.size(); ++i) {
        const Case& c = set[i];
        const Addressee::Details& d = c.details;
        QList<Word> words;
        static const QRegularExpression digits("^[0-9]+$");
        for (const Word& w : pages[i])
            if (!digits.match(w.text).hasMatch())
                words << w;
        const QList<Column> columns = columnsOf(words);
        QStringList f;
        // Each column's text, right to left, and where one holding `text` stands.
        QStringList texts;
        for (const Column& col : columns)
            texts << col.texts().join("");
        // A long company name or department may go on in the next column.
        const auto columnOf = [&](const QString& text) -> qsizetype {
            const QString g = glyphsOf(text).join("");
            for (qsizetype k = 0; k < texts.size(); ++k)
                if (texts[k].contains(g))
                    return k;
            for (qsizetype k = 0; k + 1 < texts.size(); ++k)
                if ((texts[k] + texts[k + 1]).contains(g))
                    return k;
            return -1;
        };
        const QRectF card(0, 0, 100 * kPt, 148 * kPt);
        for (const Word& w : words)
            if (!card.contains(w.box))
                f << w.text + " leaves the card";
        const qsizetype address = 0;
        if (!texts.value(address).startsWith(glyphsOf(all[i * 9].address).value(0)))
            f << "the address is not the first column: " + texts.join("｜");
        const bool alone = d.companyAlone(c.name);
        const qsizetype company = d.companyAddress ? columnOf(d.company) : -1;
        const qsizetype name = alone ? -1 : columnOf(c.name.section(' ', 0, 0));
        if (d.companyAddress && company < 0)
            f << "no company: " + texts.join("｜");
        if (const qsizetype times = std::count_if(
                texts.begin(), texts.end(), [&](const QString& t) { return t.contains(glyphsOf(d.company).join("")); });
            d.companyAddress && times > 1)
            f << QStringLiteral("the company written %1 times: ").arg(times) + texts.join("｜");
        if (!d.companyAddress && !d.company.isEmpty() && columnOf(d.company) >= 0)
            f << "the company printed for a home address: " + texts.join("｜");
        if (d.companyAddress && !alone && !(address < company && company < name))
            f << "the company is not between the address and the name: " + texts.join("｜");
        for (const QString& department : d.companyAddress ? d.departments : QStringList())
            if (columnOf(department) < 0)
                f << "no " + department + ": " + texts.join("｜");
        // Honorifics: the last glyphs of the name's columns, or 御中 after the company's last line.
        QStringList honorifics;
        for (const QString& t : texts)
            for (const QString& h : {QString("様"), QString("御中"), QString("ちゃん")})
                if (t.endsWith(h))
                    honorifics << h;
        if (honorifics != c.honorifics)
            f << "honorifics " + honorifics.join(",") + ": " + texts.join("｜");
        if (d.household.size() == 3 && columnOf("佐藤健") < 0)
            f << "the member of another family is not written whole: " + texts.join("｜");
        if (!d.title.isEmpty() && d.companyAddress) {
            const qsizetype title = columnOf(d.title);
            const QString shown = glyphsOf(d.title).join("");
            if (title < 0) {
                f << "no title: " + texts.join("｜");
            } else if (name >= 0) {
                const Column& t = columns[title];
                const Column& n = columns[name];
                // Above the name, the title is read back as the start of the name's column.
                const qreal titleEm = t.glyphs.first().box.width();
                const qreal nameEm = title == name ? n.glyphs.value(glyphsOf(d.title).size()).box.width() : n.em();
                if (titleEm >= nameEm)
                    f << "the title is not smaller than the name";
                const bool beside = title != name && t.x() > n.x();
                const bool above = title == name ? texts[title].startsWith(shown)
                                                 : t.glyphs.last().box.bottom() <= n.glyphs.first().box.top();
                if (!beside && !above)
                    f << "the title neither above nor beside the name: " + texts.join("｜");
            }
        }
        // The name stands out: larger than anything else on the card, a fifth larger than the
        // address; nothing below the floor.
        // (The name's size is its own glyphs', a title above it in its column being smaller.)
        const qreal nameEm =
            name < 0 ? 0
                     : columns[name]
                           .glyphs.value(texts[name].indexOf(glyphsOf(c.name.section(' ', 0, 0)).value(0)))
                           .box.width();
        // (The columns right of the name's: the household's own stand left of it, as large.)
        if (name >= 0)
            for (qsizetype k = 0; k < columns.size(); ++k) {
                if (k < name && columns[k].em() >= nameEm)
                    f << QStringLiteral("%1 is as large as the name (%2 mm, the name %3 mm)")
                             .arg(texts[k])
                             .arg(columns[k].em() / kPt, 0, 'f', 2)
                             .arg(nameEm / kPt, 0, 'f', 2);
                if (columns[k].em() < 3.5 * kPt - 0.05 * kPt)
                    f << QStringLiteral("%1 is %2 mm").arg(texts[k]).arg(columns[k].em() / kPt, 0, 'f', 2);
            }
        if (name >= 0 && nameEm < 1.2 * columns[0].em() - 0.05 * kPt)
            f << QStringLiteral("the name is %1 mm, the address %2 mm")
                     .arg(nameEm / kPt, 0, 'f', 2)
                     .arg(columns[0].em() / kPt, 0, 'f', 2);
        for (const QString& fault : f)
            faults << c.name + ": " + fault;
    }
    // Labels: the company's lines under the address, the title before the name, 御中 alone.
    const QString labels = dir.filePath("business-labels.pdf");
    {
        QPdfWriter writer(labels);
        writer.setResolution(600);
        Sheets::setUpPage(&writer, Sheets::Labels12);
        QVERIFY(Sheets::render(&writer, Sheets::Labels12, records, o));
    }
    const QList<QList<Word>> sheet = pdfWords(labels);
    const Sheets::Labels l = Sheets::labelsOf(Sheets::Labels12);
    for (qsizetype i = 0; i < set.size(); ++i) {
        const QRectF label = labelRect(l, int(i));
        QStringList lines;
        for (const Line& line : linesIn(sheet.value(0), label))
            lines << folded(line.text);
        const Addressee::Details& d = set[i].details;
        const QString all = lines.join("｜");
        if (all.contains("様") && all.contains("御中"))
            faults << set[i].name + " (label): 様 and 御中 together: " + all;
        if (d.companyAddress && !lines.contains(folded(d.company)) &&
            !lines.contains(folded(d.company + (d.departments.isEmpty() && d.companyAlone(set[i].name) ? "御中" : ""))))
            faults << set[i].name + " (label): the company is not a line of its own: " + all;
        if (d.companyAddress && !d.title.isEmpty() && !all.contains(folded(d.title + set[i].name.section(' ', 0, 0))))
            faults << set[i].name + " (label): the title is not before the name: " + all;
    }
    for (const QString& f : faults)
        qWarning("%s", qPrintable(f));
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " faults"));
}

// Long names of people, households and companies alone, at one of the sixty places: each a fifth
// larger than its address, on the card, named in time only if it cannot be.
void TestNengajo::longNamesStandOut()
{
    const QStringList names{"マクシミリアン・シュヴァルツェンベルガー", "株式会社 大丸松坂屋百貨店 大丸京都店",
                            "オックスフォード大学出版局株式会社", "株式会社ジャパン・エンターテイメント・ネットワーク",
                            "山田 太郎・花子・美咲・健", "アレクサンダーソン クリストファー・ジョナサン"};
    Postcard::Options o;
    o.postal = data.get();
    o.sender = {"山田 太郎", "154-0015", "東京都世田谷区桜新町二丁目25番3号 コーポ桜新町201"};
    QList<Record> records;
    for (const QString& name : names) {
        records << record({name, all[0].postal, all[0].address});
        QString why;
        QVERIFY2(Postcard::fits(records.last(), o, &why), qPrintable(name + ": " + why));
    }
    const QString pdf = dir.filePath("long-names.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        Postcard::setUpPage(&writer, Postcard::Card);
        QVERIFY(Postcard::render(&writer, records, o));
    }
    const QList<QList<Word>> pages = pdfWords(pdf);
    QCOMPARE(pages.size(), names.size());
    QStringList faults;
    const QRectF card(0, 0, 100 * kPt, 148 * kPt);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        for (const Word& w : pages[i])
            if (!card.contains(w.box))
                faults << names[i] + ": " + w.text + " leaves the card";
        const Block& to = pageOf(pages[i]).recipient;
        QStringList columns;
        for (const Column& n : to.name)
            columns << n.texts().join("");
        for (const Column& n : to.name)
            if (n.em() < 1.2 * to.address.first().em() - 0.05 * kPt)
                faults << QStringLiteral("%1: %2 is %3 mm, the address %4 mm (%5)")
                              .arg(names[i], n.texts().join(""))
                              .arg(n.em() / kPt, 0, 'f', 2)
                              .arg(to.address.first().em() / kPt, 0, 'f', 2)
                              .arg(columns.join("｜"));
    }
    for (const QString& f : faults)
        qWarning("%s", qPrintable(f));
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " faults"));
}

void TestNengajo::smallLabelsReadable_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("12 to a sheet") << int(Sheets::Labels12);
    QTest::newRow("24 to a sheet") << int(Sheets::Labels24);
}

// The sixty and two households of four on sheets of labels: a label either has every line at
// 3.5 mm or more, or is named before printing. A household of four goes two names to a line
// where one to a line would not fit.
void TestNengajo::smallLabelsReadable()
{
    QFETCH(int, kind);
    const auto k = Sheets::Kind(kind);
    QList<Card> set = all;
    set << Card{"山田 太郎・花子・美咲・健", all[0].postal, all[0].address}
        << Card{"佐藤 一郎・二郎・三郎・四郎", all[1].postal, all[1].address};
    Postcard::Options o;
    o.postal = data.get();
    QList<Record> records;
    QSet<qsizetype> named;
    for (qsizetype i = 0; i < set.size(); ++i) {
        records << record(set[i]);
        if (!Sheets::fits(k, records.last(), o))
            named << i;
    }
    QVERIFY(!named.contains(set.size() - 1) && !named.contains(set.size() - 2));
    const QString pdf = dir.filePath(QStringLiteral("labels-%1.pdf").arg(kind));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        Sheets::setUpPage(&writer, k);
        QVERIFY(Sheets::render(&writer, k, records, o));
    }
    const QList<QList<Word>> pages = pdfWords(pdf);
    const Sheets::Labels l = Sheets::labelsOf(k);
    const int per = l.columns * l.rows;
    QStringList faults;
    for (qsizetype i = 0; i < set.size(); ++i) {
        if (named.contains(i))
            continue;
        const QRectF label = labelRect(l, int(i % per));
        const QList<Line> lines = linesIn(pages.value(i / per), label);
        for (const Line& line : lines)
            if (line.height < 3.5 * kPt - 0.05 * kPt)
                faults << QStringLiteral("%1: %2 is %3 mm").arg(set[i].name, line.text).arg(line.height / kPt, 0, 'f', 2);
        // The names are the lines larger than the address's.
        qreal smallest = 1e9;
        for (const Line& line : lines)
            smallest = std::min(smallest, line.height);
        const qsizetype nameLines =
            std::count_if(lines.begin(), lines.end(), [&](const Line& line) { return line.height > 1.1 * smallest; });
        if (i >= all.size() && nameLines > 2)
            faults << QStringLiteral("%1: the household on %2 lines").arg(set[i].name).arg(nameLines);
    }
    for (const QString& f : faults)
        qWarning("%s", qPrintable(f));
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " faults"));
}

QTEST_MAIN(TestNengajo)
#include "tst_nengajo.moc"
