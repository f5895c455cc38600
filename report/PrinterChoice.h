#pragma once

#include "print/PrinterQueue.h"

#include <QComboBox>

class Settings;

// The printer the 印刷 page prints on, from the desktop's queues: the one last used (kept in the
// settings), else the desktop's default. Empty when the desktop has none.
class PrinterChoice : public QComboBox {
    Q_OBJECT
public:
    PrinterChoice(Settings& settings, QWidget* parent = nullptr);
    QString printer() const;

    // Prints the job on `printer` with its progress and キャンセル in a window over `parent`; says
    // what failed. False when nothing printed.
    static bool send(QWidget* parent, const QString& printer, PrintJob::Kind kind, const QList<Record>& records,
                     const Postcard::Options& options, const Settings* settings);

signals:
    void printerChosen(const QString& printer);

private:
    Settings& m_settings;
};
