#pragma once

#include "model/Record.h"
#include "print/PrintJob.h"

#include <functional>

// The printers of the desktop, as CUPS keeps them, and a print job sent to one of them: the
// paper asked for by its standard name, nothing scaled to fit, every mark where the PDF puts it.
namespace PrinterQueue {

struct Printers {
    QStringList names;
    QString defaultName; // empty when none is set
};
Printers printers();

// The paper a kind is printed on, by its standard (PWG) name, and as the user calls it.
QString mediaOf(PrintJob::Kind kind);
QString paperOf(PrintJob::Kind kind);

// Whether `printer` offers the paper of `kind`; when not, why, as said to the user.
bool offers(const QString& printer, PrintJob::Kind kind, QString* why);

// Told what is under way: the pages drawn so far (of about `total`), then the part of the job
// sent to the printer; returns false to stop everything there.
struct Progress {
    enum Stage { Drawing, Sending };
    std::function<bool(Stage stage, qint64 done, qint64 total)> report;
};

enum Result { Printed, Cancelled, Failed };

// Everything of `kind` for `records` as one job on `printer`, after its paper has been checked.
// `why` says what failed; a job cut short by the user is withdrawn from the queue.
Result print(const QString& printer, PrintJob::Kind kind, const QList<Record>& records,
             const Postcard::Options& options, const Settings* settings, const Progress& progress, QString* why,
             int* jobId = nullptr);
// The test page of the adjustment boxes, through the same path.
Result printTestPage(const QString& printer, const Postcard::Options& options, QString* why, int* jobId = nullptr);

} // namespace PrinterQueue
