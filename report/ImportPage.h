#pragma once

#include "base/Settings.h"
#include "exchange/ReadResult.h"
#include "transfer/BookExchange.h"

#include <QHash>
#include <QMap>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// 取り込み: a vCard or CSV file read, shown as it will be stored, then added in one transaction.
class ImportPage : public QWidget {
    Q_OBJECT
public:
    ImportPage(const QString& bookPath, const QString& password, const Settings& settings = Settings(),
               QWidget* parent = nullptr);

    // Reads the file and shows the preview: format, encoding, count, the first ten as they
    // will be stored, values with no field, and records that look like ones already in the book.
    bool load(const QString& path);
    // Adds what the preview says, with a progress bar that can cancel; says how it went.
    BookExchange::ImportOutcome importNow();
    // A contact as it will be stored, values with no field put where the user chose.
    Contact prepared(Contact c) const;
    // Japan Post's data elsewhere than beside the program.
    void setPostalData(const QString& path);
    // 宛名の詳細… of the record the chosen row of the results became; kept in the book on OK.
    void editDetails();

    // ｼﾒｲ for the book's records that have none, after the user has seen what they will be.
    void fillBookReadings();

signals:
    void imported();

private:
    void chooseFile();
    void showPreview(const QMap<QString, int>& labels);

    // Reads the chosen file from its start, each contact to `take` with its place in the file.
    ReadResult readFile(const std::function<void(int, Contact&&)>& take) const;

    QString m_bookPath;
    QString m_password;
    QString m_file;
    ReadResult m_read;     // the summary of the file; its first contacts, for the preview
    QList<qint64> m_alike; // of each look-alike: the record it looks like, by place in the file
    QList<int> m_alikeAt;
    QStringList m_alikeFile, m_alikeBook; // each side's name and address, as shown
    QStringList m_extraLabels;
    QLabel* m_summary;
    QTableWidget* m_preview;
    QTableWidget* m_extras;
    QTableWidget* m_lookAlikes;
    QPushButton* m_import;
    QPushButton* m_details;
    QHash<int, qint64> m_imported; // the records the last import made, by place in the file
    QCheckBox* m_fillPostal;
    QCheckBox* m_fillReadings;
    QString m_postalPath;
    Settings m_settings; // where the file dialogs open
};
