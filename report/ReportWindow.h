#pragma once

#include "base/Settings.h"
#include "print/Postcard.h"
#include "print/PrintJob.h"
#include "store/Database.h"
#include "store/Statements.h"

#include <QWidget>

class PrintPage;

// The report program's window: its pages 印刷, 書き出し, 取り込み and 同期, which share its settings.
class ReportWindow : public QWidget {
    Q_OBJECT
public:
    // The settings (the postcard's choices, the sender, the printers' offsets) in the user's
    // folder, or in `settingsFolder` when one is given.
    ReportWindow(const QString& databasePath, const QString& password, const QString& settingsFolder = QString());
    bool open(Database::Failure* why);
    // Sized to fit `screen` (the primary one when none) and centred on it.
    void placeOn(class QScreen* screen);

    // What the 印刷 page chooses and does (PrintPage).
    QList<Record> selectedRecords(bool all = false);
    PrintJob::Kind kind() const;
    Postcard::Options postcardOptions(const QString& printer = QString()) const;
    bool renderTo(QPagedPaintDevice* device, const QString& printer = QString());
    bool confirmFits(const QList<Record>& records, const Postcard::Options& options);
    bool savePdf(const QString& path);
    Statement selection() const;
    void setPostalData(const QString& path);

private:
    Settings m_settings;
    PrintPage* m_page = nullptr;
    class ExportPage* m_export;
    class ImportPage* m_import;
};
