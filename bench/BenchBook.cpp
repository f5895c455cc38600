/*
 * Generates books of made-up records, times the sqlcipher shell on a file and prints comparisons.
 * make fills a new book through SQLite directly, drawing on the word lists below with a fixed
 * seed, so that runs with the same count and shape work on the same data. source and firstScreen
 * serve the program's own side, opening a book as a RecordSource and reading its first rows. shell
 * gives the reference time, and row prints both times with their ratio.
 */
#include "BenchBook.h"

#include "Best.h"
#include "store/Connect.h"
#include "store/Database.h"
#include "store/RecordSource.h"
#include "store/Statements.h"
#include "store/Table.h"
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdio>
#include <sqlite3.h>

namespace {

const QStringList kFamily = {"山田", "鈴木", "佐藤", "高橋", "田中", "伊藤", "渡辺", "中村", "小林", "加藤",
                             "吉田", "山本", "松本", "井上", "木村", "林",   "清水", "山崎", "森",   "池田"};
// Parallel to kFamily, as kGivenKana is to kGiven: one index picks a name and its reading, so the
// lists of a pair must keep the same length and order.
const QStringList kFamilyKana = {"ﾔﾏﾀﾞ", "ｽｽﾞｷ", "ｻﾄｳ",  "ﾀｶﾊｼ", "ﾀﾅｶ", "ｲﾄｳ", "ﾜﾀﾅﾍﾞ", "ﾅｶﾑﾗ",  "ｺﾊﾞﾔｼ", "ｶﾄｳ",
                                 "ﾖｼﾀﾞ", "ﾔﾏﾓﾄ", "ﾏﾂﾓﾄ", "ｲﾉｳｴ", "ｷﾑﾗ", "ﾊﾔｼ", "ｼﾐｽﾞ",  "ﾔﾏｻﾞｷ", "ﾓﾘ",    "ｲｹﾀﾞ"};
const QStringList kGiven = {"太郎", "花子", "一郎", "次郎", "美咲", "翔太", "陽菜", "大輔", "由美", "健"};
const QStringList kGivenKana = {"ﾀﾛｳ", "ﾊﾅｺ", "ｲﾁﾛｳ", "ｼﾞﾛｳ", "ﾐｻｷ", "ｼｮｳﾀ", "ﾋﾅ", "ﾀﾞｲｽｹ", "ﾕﾐ", "ｹﾝ"};
const QStringList kPlaces = {"東京都千代田区",     "東京都港区",         "大阪府大阪市北区",
                             "愛知県名古屋市中区", "北海道札幌市中央区", "福岡県福岡市博多区",
                             "京都府京都市左京区", "神奈川県横浜市西区", "宮城県仙台市青葉区"};
// One of the 36 entries is the empty string, so about one key in 36 comes out empty.
const QStringList kKeys = {"友人",     "仕事",   "親戚",   "学校", "趣味",   "近所",   "年賀状", "取引先", "同窓会",
                           "サークル", "病院",   "習い事", "PTA",  "旧友",   "元同僚", "家族",   "町内会", "お中元",
                           "お歳暮",   "その他", "東京",   "大阪", "名古屋", "札幌",   "福岡",   "京都",   "横浜",
                           "仙台",     "神戸",   "広島",   "",     "A",      "B",      "C",      "D",      "E"};

// Readings and names as a real book has them: almost all different. Keys: a few dozen values,
// some left empty and some NULL (as in a file made elsewhere).
const QStringList kKana = {"ｱ",  "ｲ",  "ｳ",  "ｴ",  "ｵ",  "ｶ",  "ｷ",  "ｸ",  "ｹ",  "ｺ",  "ｻ",  "ｼ",  "ｽ",
                           "ｾ",  "ｿ",  "ﾀ",  "ﾁ",  "ﾂ",  "ﾃ",  "ﾄ",  "ﾅ",  "ﾆ",  "ﾇ",  "ﾈ",  "ﾉ",  "ﾊ",
                           "ﾋ",  "ﾌ",  "ﾍ",  "ﾎ",  "ﾏ",  "ﾐ",  "ﾑ",  "ﾒ",  "ﾓ",  "ﾔ",  "ﾕ",  "ﾖ",  "ﾗ",
                           "ﾘ",  "ﾙ",  "ﾚ",  "ﾛ",  "ﾜ",  "ｶﾞ", "ｷﾞ", "ｸﾞ", "ｹﾞ", "ｺﾞ", "ｻﾞ", "ｼﾞ", "ｽﾞ",
                           "ｾﾞ", "ｿﾞ", "ﾀﾞ", "ﾃﾞ", "ﾄﾞ", "ﾊﾞ", "ﾋﾞ", "ﾌﾞ", "ﾍﾞ", "ﾎﾞ", "ﾝ"};

} // namespace

QString randomWord(QRandomGenerator& rng, int syllables)
{
    QString w;
    // Syllables are not characters: an entry such as ｶﾞ is two, so a word of five syllables can be
    // up to ten characters long.
    for (int i = 0; i < syllables; ++i)
        w += kKana[rng.bounded(kKana.size())];
    return w;
}

void make(const QString& path, int n, Shape shape)
{
    QString err;
    if (!Table::createEmpty(path, &err))
        qFatal("%s", qPrintable(err));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // One transaction for all the records; otherwise each insert would be committed on its own,
    // which is far slower for a large book.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // The literal NULL stands for the first column, and the fifteen parameters fill the others.
    QString sql = "INSERT INTO 個人住所録 VALUES (NULL" + QString(",?").repeated(15) + ")";
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    QRandomGenerator rng(42);
    for (int i = 0; i < n; ++i) {
        const int f = rng.bounded(kFamily.size()), g = rng.bounded(kGiven.size());
        // Today can give only 20 × 10 = 200 different readings. Realistic joins a word of 3 to 5
        // syllables to one of 2 to 4.
        const QString reading = shape == Today
                                    ? kFamilyKana[f] + " " + kGivenKana[g]
                                    : randomWord(rng, 3 + rng.bounded(3)) + " " + randomWord(rng, 2 + rng.bounded(3));
        // The record's number at the end (山田 太郎17) keeps Realistic names from repeating.
        const QString name =
            shape == Today ? kFamily[f] + " " + kGiven[g] : kFamily[f] + " " + kGiven[g] + QString::number(i);
        // The order is that of the table's columns after the first. The second number of the
        // postal code is padded to four digits, so 7 becomes 0007. The last two values, at indexes
        // 13 and 14, are the keys.
        QStringList v = {
            reading,
            name,
            QString("%1-%2").arg(rng.bounded(100, 999)).arg(rng.bounded(0, 9999), 4, 10, QChar('0')),
            kPlaces[rng.bounded(kPlaces.size())] +
                QString("%1丁目%2番%3号").arg(rng.bounded(1, 9)).arg(rng.bounded(1, 30)).arg(rng.bounded(1, 20)),
            QString("user%1@example.jp").arg(i),
            QString("03-%1-%2").arg(rng.bounded(1000, 9999)).arg(rng.bounded(1000, 9999)),
            QString("090-%1-%2").arg(rng.bounded(1000, 9999)).arg(rng.bounded(1000, 9999)),
            "",
            "",
            "",
            "",
            "",
            "",
            kKeys[rng.bounded(kKeys.size())],
            kKeys[rng.bounded(kKeys.size())]};
        for (int c = 0; c < 15; ++c) {
            // About one key in ten becomes NULL. The draw stands last in the test, so it takes a
            // random number only for the key columns of a Realistic book.
            if (shape == Realistic && c >= 13 && rng.bounded(10) == 0) {
                sqlite3_bind_null(st, c + 1);
                continue;
            }
            const QByteArray b = v[c].toUtf8();
            // b is gone at the end of this pass, before the step below, so SQLite must take its
            // own copy.
            sqlite3_bind_text(st, c + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        // A reset keeps the old bindings, but all fifteen are bound anew for the next record, so
        // none carries over.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

double shell(const QString& file, const QString& password, const QString& statement)
{
    // Each run starts a new process, so the time includes starting the shell and opening the file
    // as well as the statement.
    return best([&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("sqlcipher", {file});
        QByteArray input;
        // The key has to be given before the first statement that reads the file.
        if (!password.isEmpty())
            input += "PRAGMA key = '" + password.toUtf8() + "';\n";
        input += statement.toUtf8() + ";\n";
        p.write(input);
        // The end of input makes the shell quit; without it the unlimited wait below would not
        // return.
        p.closeWriteChannel();
        p.waitForFinished(-1);
    });
}

void row(const char* what, int n, double ours, double ref, const char* refName)
{
    // A ratio above 1 means ours is slower: 20 ms against 10 ms prints 2.00.
    std::printf("%-34s %9d  ours %9.1f ms  %-9s %9.1f ms  ratio %5.2f\n", what, n, ours, refName, ref, ours / ref);
    std::fflush(stdout);
}

RecordSource* source(const QString& file, const QString& pw, const Statement& s, bool readOnly)
{
    // The caller owns the returned object; nothing here keeps or deletes it.
    auto* src = new RecordSource;
    src->setConnect(Connect::source(pw));
    src->setDatabaseName(file);
    src->setReadOnly(readOnly);
    src->setRecordSource(s);
    return src;
}

// The first screen of a result: the rows a grid shows before any scrolling.
void firstScreen(RecordSource& s)
{
    QStringList v;
    // A result of 12 rows ends the loop after row 11, and an empty one reads nothing.
    for (int r = 0; r < 30 && r < s.rowCount(); ++r)
        s.rowValues(r, &v);
}
