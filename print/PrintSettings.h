#pragma once

#include "print/Postcard.h"

#include <QSet>
#include <QString>
#include <QStringList>

class Settings;

// The print settings the 印刷 page and `nurabe print` share, in the report program's settings:
// the honorific, numbers and Latin words, the sender, each printer's position adjustment, and the
// records left out of printing.
namespace PrintSettings {

// The options for printing on `printer` (empty: a PDF file), with the offset of `kind` there (of
// its back, for an envelope's back).
Postcard::Options load(const Settings& settings, const QString& printer, Postcard::Kind kind = Postcard::Card,
                       bool back = false);
// The options as the page shows them; the offset is kept for `kind` on `printer` (for its back
// where the options are the back's), the sender's offset for that printer's cards (only cards
// carry the sender on their front).
void save(Settings& settings, const Postcard::Options& options, const QString& printer, Postcard::Kind kind);
// The values written by hand that cannot be read (each said as "[Section] key=value" with what it
// should look like); they are left at their defaults.
QStringList unreadable(const Settings& settings);

// The records ticked off in the list of whom to print.
QSet<qint64> excluded(const Settings& settings);
bool saveExcluded(Settings& settings, const QSet<qint64>& excluded);

// The year of this season's 年賀状, by today's date.
int season();

// The honorifics offered, as the settings hold them ("none" for no honorific).
const QStringList& honorifics();

} // namespace PrintSettings
