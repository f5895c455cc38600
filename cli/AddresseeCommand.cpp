/*
 * Shows or changes the addressee details kept for one record of an address book, picked by its ID.
 * The arguments are checked as far as possible before the book is opened, and the record must
 * exist before its details are loaded. Options then overwrite single fields of the loaded details,
 * and the whole set is saved in one call. With no option that changes anything, the details are
 * only printed, in the same form as after a save.
 */
#include "cli/AddresseeCommand.h"

#include "cli/BookArgs.h"
#include "cli/ExitCode.h"
#include "store/Addressee.h"
#include "store/Database.h"

#include <sqlite3.h>

namespace {

// Lets run tell an unknown ID from a record without details, since loading gives empty details for
// both.
bool recordExists(Database& db, qint64 id)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.handle(), "SELECT 1 FROM 個人住所録 WHERE 個人住所録ID = ?", -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, id);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

// Prints label, tab, value. Empty fields are left out, but the address line is always there, so
// even a record without details prints something.
void show(const Addressee::Details& d, Io& io)
{
    const auto line = [&](const QString& label, const QString& value) {
        if (!value.isEmpty())
            io.print(label + QStringLiteral("\t") + value);
    };
    line(QStringLiteral("会社名"), d.company);
    line(QStringLiteral("会社名の読み"), d.companyReading);
    for (const QString& department : d.departments)
        line(QStringLiteral("部署"), department);
    line(QStringLiteral("役職"), d.title);
    io.print(QStringLiteral("住所\t") + (d.companyAddress ? QStringLiteral("会社") : QStringLiteral("自宅")));
    // The parts come in the order --member takes them, and empty ones keep their commas: a given
    // name alone prints as 花子,, here.
    for (const Addressee::Member& m : d.household)
        io.print(QStringLiteral("連名\t") + QStringList{m.given, m.family, m.honorific}.join(QLatin1Char(',')));
}

} // namespace

int AddresseeCommand::run(const QStringList& args, Io& io)
{
    QCommandLineParser parser;
    BookArgs book;
    book.addTo(parser);
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("住所の ID。"), QStringLiteral("N"));
    const QCommandLineOption company(QStringLiteral("company"), QStringLiteral("会社名（法人格は略さずに）。"),
                                     QStringLiteral("C"));
    const QCommandLineOption reading(QStringLiteral("company-reading"), QStringLiteral("会社名の読み。"),
                                     QStringLiteral("R"));
    const QCommandLineOption department(
        QStringLiteral("department"), QStringLiteral("部署（2 行まで、行ごとに繰り返します）。"), QStringLiteral("D"));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("役職。"), QStringLiteral("T"));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("住所が company（会社）か home（自宅）か。"),
                                     QStringLiteral("WHICH"));
    const QCommandLineOption member(
        QStringLiteral("member"),
        QStringLiteral(
            "連名の家族: 名[,姓（違うときだけ）[,敬称]]。人数分繰り返します（与えると前の連名と入れ替えます）。"),
        QStringLiteral("M"));
    const QCommandLineOption clear(QStringLiteral("clear"), QStringLiteral("宛名の詳細を消してから設定します。"));
    parser.addOptions({id, company, reading, department, title, address, member, clear});
    // The helpers below set this through the pointer when they stop the command, and run returns
    // it as it stands.
    int exit = ExitCode::Done;
    if (!parse(parser, args, io, &exit, QString()) || !noneLeft(parser, io, &exit) ||
        !chosen(parser, {{QStringLiteral("address"), {QStringLiteral("company"), QStringLiteral("home")}}}, io, &exit))
        return exit;
    // A missing --id fails like one that is not a number, because an empty string does not
    // convert. Zero and negative numbers are refused as well.
    bool numbered = false;
    const qint64 record = parser.value(id).toLongLong(&numbered);
    if (!numbered || record <= 0) {
        refuse(QStringLiteral("住所の ID を --id で指定してください。"), io, &exit);
        return exit;
    }
    if (parser.values(department).size() > Addressee::kMaxDepartments) {
        refuse(QStringLiteral("--department は %1 行までです。").arg(Addressee::kMaxDepartments), io, &exit);
        return exit;
    }
    const auto db = book.open(parser, io, name(), &exit);
    if (!db)
        return exit;
    if (!recordExists(*db, record)) {
        io.say(QStringLiteral("nurabe addressee: ID %1 の住所はありません。").arg(record));
        return ExitCode::Failed;
    }
    // --clear starts from empty details, so options given with it fill a blank set. Otherwise the
    // stored details are the start, or empty ones when the record has none.
    Addressee::Details d = parser.isSet(clear) ? Addressee::Details() : Addressee::load(*db).value(record);
    // --clear counts as a change by itself; alone it saves the empty details.
    const bool changing = parser.isSet(clear) || parser.isSet(company) || parser.isSet(reading) ||
                          parser.isSet(department) || parser.isSet(title) || parser.isSet(address) ||
                          parser.isSet(member);
    if (!changing) {
        show(d, io);
        return ExitCode::Done;
    }
    // isSet, not the value, decides: --company "" empties the field, while leaving the option out
    // keeps what is stored.
    if (parser.isSet(company))
        d.company = parser.value(company).trimmed();
    if (parser.isSet(reading))
        d.companyReading = parser.value(reading).trimmed();
    if (parser.isSet(department))
        d.departments = parser.values(department);
    // An empty --department adds no line, so giving just that removes all the departments.
    d.departments.removeAll(QString());
    if (parser.isSet(title))
        d.title = parser.value(title).trimmed();
    // `chosen` has let through only company and home, so anything but company means home here.
    if (parser.isSet(address))
        d.companyAddress = parser.value(address) == QLatin1String("company");
    // The members given replace the whole stored list. A bad one returns before the save, so the
    // book keeps its old details.
    if (parser.isSet(member)) {
        d.household.clear();
        for (const QString& m : parser.values(member)) {
            const QStringList parts = m.split(QLatin1Char(','));
            // value() gives an empty string past the end, so 花子 alone is a member with no family
            // name or honorific of its own. An empty given name or a fourth part is refused.
            if (parts.value(0).trimmed().isEmpty() || parts.size() > 3) {
                refuse(QStringLiteral("--member は 名[,姓[,敬称]] と書きます: %1").arg(m), io, &exit);
                return exit;
            }
            d.household << Addressee::Member{parts.value(0).trimmed(), parts.value(1).trimmed(),
                                             parts.value(2).trimmed()};
        }
    }
    QString error;
    if (!Addressee::save(*db, {{record, d}}, &error)) {
        io.say(QStringLiteral("nurabe addressee: 保存できませんでした（%1）。").arg(error));
        return ExitCode::Failed;
    }
    // Prints the details just handed to save, without reading them back from the book.
    show(d, io);
    return ExitCode::Done;
}
