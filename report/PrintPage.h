#pragma once

#include "base/Settings.h"
#include "postal/PostalCheck.h"
#include "print/Postcard.h"
#include "print/PrintJob.h"
#include "store/RecordSource.h"

#include <QSet>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QSpinBox;
class QRadioButton;

// The report program's 印刷 page: which records, in which order, and which report; then
// preview, print or save as PDF.
class PrintPage : public QWidget {
    Q_OBJECT
public:
    // The settings (the postcard's choices, the sender, the printers' offsets) are the window's.
    PrintPage(const QString& databasePath, const QString& password, Settings& settings, QWidget* parent);
    bool open(Database::Failure* why);

    // The records of the keys and order chosen, less those the user left out one by one
    // (unless `all`).
    QList<Record> selectedRecords(bool all = false);
    PrintJob::Kind kind() const;
    // The choices for `printer` (empty: a PDF file).
    Postcard::Options postcardOptions(const QString& printer = QString()) const;
    bool renderTo(QPagedPaintDevice* device, const QString& printer = QString());
    // Cards that would need type below the floor, said before anything is printed; true when
    // there are none or the user prints them all the same.
    // Cards with a postal code that is missing, wrong in shape, unknown or another town's are
    // named the same way.
    bool confirmFits(const QList<Record>& records, const Postcard::Options& options);
    bool savePdf(const QString& path);
    // The keys and order chosen on the 印刷 page, which the 書き出し page writes out too.
    Statement selection() const;
    // Japan Post's data elsewhere than beside the program.
    void setPostalData(const QString& path);

    // What the book holds now, counted again (after an import or a sync).
    void updateCount();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void preview();
    void print();
    void saveAsPdf();
    void showPostalProblems();
    void pickRecipients();
    bool select();
    void setUpPrinter(QPrinter& printer);
    void printTestPage();
    // Whether there is a printer to print on and, with `paper`, the paper of what is chosen; says
    // which is missing.
    bool printerReady(const QString& printer, bool paper = false);

    QString m_path;
    QString m_password;
    Settings& m_settings;
    class PostcardSetup* m_setup;
    class QScrollArea* m_choices = nullptr;
    class PrinterChoice* m_printer;
    RecordSource m_records, m_key1, m_key2;
    QComboBox* m_key1Box;
    QComboBox* m_key2Box;
    QComboBox* m_season = nullptr; // this season's cards: whom, by the 年賀状 marks
    // Those the season's choice leaves out (none when it is すべて).
    QSet<qint64> outOfSeason() const;
    class QButtonGroup* m_order;
    QRadioButton* m_postcards;
    QRadioButton* m_list;
    QList<std::pair<QRadioButton*, QComboBox*>> m_kindChoices;
    QCheckBox* m_boxes;
    QSpinBox* m_firstLabel;
    QCheckBox* m_back = nullptr;               // an envelope's back: the sender
    class QLineEdit* m_backDate = nullptr;     // and the date at its upper left, when one is written
    bool back() const;
    QLabel* m_count;
    QLabel* m_postalNote;
    class QPushButton* m_postalList;
    QString m_postalPath;
    QHash<QString, PostalData::Verdict> m_verdicts;
    QList<PostalProblem> m_postalProblems;
};
