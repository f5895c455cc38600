#include "report/PrinterChoice.h"

#include "base/Settings.h"
#include "platform/MsgBox.h"

#include <QProgressDialog>

namespace {
const QString kApp = QStringLiteral("NURABERP");
const QString kPrint = QStringLiteral("Print");
const QString kPrinter = QStringLiteral("Printer");
} // namespace

PrinterChoice::PrinterChoice(Settings& settings, QWidget* parent) : QComboBox(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("Printer"));
    const PrinterQueue::Printers found = PrinterQueue::printers();
    addItems(found.names);
    QString last;
    if (!settings.get(kApp, kPrint, kPrinter, QString(), &last) || !found.names.contains(last))
        last = found.defaultName;
    setCurrentIndex(std::max(0, int(found.names.indexOf(last))));
    if (found.names.isEmpty()) {
        addItem(QStringLiteral("（プリンターがありません）"));
        setEnabled(false);
    }
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        m_settings.save(kApp, kPrint, kPrinter, printer());
        emit printerChosen(printer());
    });
}

QString PrinterChoice::printer() const
{
    return isEnabled() ? currentText() : QString();
}

bool PrinterChoice::send(QWidget* parent, const QString& printer, PrintJob::Kind kind, const QList<Record>& records,
                         const Postcard::Options& options, const Settings* settings)
{
    QProgressDialog progress(QStringLiteral("印刷するものを作っています…"), QStringLiteral("キャンセル"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("PrintProgress"));
    progress.setWindowTitle(QStringLiteral("印刷"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    const PrinterQueue::Progress told{[&](PrinterQueue::Progress::Stage stage, qint64 done, qint64 total) {
        if (stage == PrinterQueue::Progress::Drawing)
            progress.setLabelText(total ? QStringLiteral("印刷するものを作っています… %1 / %2 枚").arg(done).arg(total)
                                        : QStringLiteral("印刷するものを作っています… %1 枚").arg(done));
        else
            progress.setLabelText(QStringLiteral("プリンター「%1」に送っています…").arg(printer));
        // In thousandths, so that a job of any size fits the bar's int.
        progress.setMaximum(total > 0 ? 1000 : 0);
        progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
        return !progress.wasCanceled();
    }};
    QString why;
    const PrinterQueue::Result result = PrinterQueue::print(printer, kind, records, options, settings, told, &why);
    progress.close();
    if (result == PrinterQueue::Failed)
        MsgBox::show({QStringLiteral("印刷できませんでした。\r\n%1").arg(why), Message::Warning, Message::Ok,
                      parent->window()->windowTitle()},
                     parent);
    return result == PrinterQueue::Printed;
}
