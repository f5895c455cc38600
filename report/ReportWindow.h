#pragma once

#include "base/Settings.h"
#include "store/Database.h"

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

    // The 印刷 page: what it chooses and does.
    PrintPage& printPage() const { return *m_page; }

private:
    Settings m_settings;
    PrintPage* m_page = nullptr;
    class ExportPage* m_export;
    class ImportPage* m_import;
};
