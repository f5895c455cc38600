#pragma once

#include "cli/Command.h"
#include "model/Record.h"
#include "print/PrintJob.h"
#include "store/PrintMarks.h"
#include "store/Statements.h"

#include <QHash>

class Database;
class PostalData;
class Settings;

// nurabe print --kind K [--key1 K] [--key2 K] [--honorific H] (--pdf FILE | --printer NAME): what
// the report program prints, to PDF or a printer without a window, with the sender and offsets of
// its settings.
class PrintCommand : public Command {
public:
    QString name() const override { return QStringLiteral("print"); }
    QString description() const override
    {
        return QStringLiteral("はがき・封筒・ラベルの宛名や住所一覧を PDF に書き出すか、プリンターで印刷します。");
    }
    int run(const QStringList& args, Io& io) override;

private:
    struct Options;
    // What the options ask that cannot be done together, refused (false, *exit set).
    bool checked(const QCommandLineParser& parser, const Options& o, PrintJob::Kind* kind, int* first, Io& io,
                 int* exit) const;
    // The records chosen, less those --only and --picked leave out and those with nothing to print.
    bool chosenRecords(Database& db, const Statement& select, const QCommandLineParser& parser, const Options& o,
                       const QHash<qint64, PrintMarks::Mark>& marks, const Settings& settings, QList<Record>* records,
                       Io& io) const;
    // What to look at (type too small, postal codes to check), said before anything is printed:
    // the exit code of a job that goes through.
    int told(PrintJob::Kind k, const QList<Record>& records, const Postcard::Options& options, const Settings& settings,
             PostalData& data, Io& io) const;
    bool toPrinter(const QString& printer, PrintJob::Kind k, const QList<Record>& records,
                   const Postcard::Options& options, const Settings& settings, Io& io) const;
    bool toPdf(const QString& file, PrintJob::Kind k, const QList<Record>& records, const Postcard::Options& options,
               const Settings& settings, Io& io) const;
};
