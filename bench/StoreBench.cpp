// The store against the sqlcipher shell doing the same work on the same file.
#include "BenchBook.h"
#include "Subjects.h"

#include "Best.h"
#include "store/RecordSource.h"
#include "store/Statements.h"
#include "store/Table.h"
#include "store/ValueBinding.h"

// Times record sources on one book and prints a row for each task, with the sqlcipher shell's time
// beside it. In all but the last task the source is built inside the timed lambda, so opening it
// counts. The searches stop at the first screen, while the shell is given the whole statement. The
// edit comes last, so the tasks before it read the book unchanged.
void storeBench(const QString& file, int n)
{
    const QString pw;
    for (const auto& entry : {std::pair{"open whole table, first row", Statements::wholeTable()},
                              std::pair{"show all, first row", Statements::showAll()}}) {
        const auto& [name, stmt] = entry;
        const QString& text = stmt; // a lambda may not capture a structured binding (clang 14)
        const double ours = best([&] {
            std::unique_ptr<RecordSource> s(source(file, pw, {text, {}}));
            s->refresh();
            firstScreen(*s);
        });
        // A statement that is only the table's name is no SQL the shell could run, so it is
        // spelled out as a SELECT there.
        row(name, n, ours, shell(file, pw, stmt == Table::Name ? "SELECT * FROM 個人住所録" : stmt));
    }
    const std::pair<const char*, Statement> searches[] = {
        {"search on reading", Statements::searchShown(Statements::search("ﾔﾏﾀﾞ ﾀﾛｳ", "", ""))},
        {"search on key 1 and key 2", Statements::searchShown(Statements::search("", "友人", "東京"))},
        {"sort by 住所", Statements::sort({}, "住所")}};
    for (const auto& [name, stmt] : searches) {
        const Statement& statement = stmt;
        const double ours = best([&] {
            std::unique_ptr<RecordSource> s(source(file, pw, statement));
            s->refresh();
            firstScreen(*s);
        });
        // The shell gets no bound parameters, so each value is quoted and put in place of the
        // first '?' still left. This relies on params being in placeholder order and on values
        // free of '?' and quotes.
        QString text = stmt.text;
        for (const QString& p : stmt.params)
            text.replace(text.indexOf('?'), 1, "'" + p + "'");
        row(name, n, ours, shell(file, pw, text));
    }
    const double lists = best([&] {
        for (const QString& l : {Statements::key1List(), Statements::key2List(), Statements::readingList()}) {
            std::unique_ptr<RecordSource> s(source(file, pw, {l, {}}));
            s->refresh();
        }
    });
    row("three distinct lists", n, lists,
        shell(file, pw, Statements::key1List() + ";" + Statements::key2List() + ";" + Statements::readingList()));

    const double paging = best([&] {
        std::unique_ptr<RecordSource> s(source(file, pw, {Statements::allRecordsEntry(), {}}, false));
        ValueBinding t("住所");
        s->bind(&t);
        s->refresh();
        s->moveLast();
        for (int i = 0; i < 100; ++i)
            s->movePrevious();
    });
    row("MoveLast then 100 MovePrevious", n, paging, shell(file, pw, Statements::allRecordsEntry()));

    std::unique_ptr<RecordSource> s(source(file, pw, {Statements::allRecordsEntry(), {}}, false));
    ValueBinding t("住所");
    s->bind(&t);
    s->refresh();
    // Counts up across runs, so each one types a new address (ending in 1, then 2) and has a real
    // change to store.
    int k = 0;
    const double store = best([&] {
        t.type(QString("東京都港区芝公園%1").arg(++k));
        s->updateRecord();
    });
    row("store one edited field", n, store,
        shell(file, pw, "UPDATE 個人住所録 SET 住所 = '東京都港区' WHERE 個人住所録ID = 1"));
}
