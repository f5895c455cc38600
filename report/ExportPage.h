#pragma once

#include "base/Settings.h"
#include "exchange/Exchange.h"
#include "transfer/BookExchange.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QRadioButton;

// 書き出し: the addresses chosen on the 印刷 page written to a vCard or CSV file.
class ExportPage : public QWidget {
    Q_OBJECT
public:
    ExportPage(const QString& bookPath, const QString& password, std::function<Statement()> selection,
               const Settings& settings = Settings(), QWidget* parent = nullptr);

    // Writes to `path` in the chosen format, asking before writing UTF-8 in place of a
    // Shift_JIS the addresses do not fit; says how it went.
    BookExchange::ExportOutcome exportTo(const QString& path);
    Exchange::Format format() const;

private:
    void chooseFile();

    QString m_bookPath;
    QString m_password;
    std::function<Statement()> m_selection;
    QComboBox* m_format;
    QRadioButton* m_asStored;
    QRadioButton* m_katakana;
    Settings m_settings; // where the file dialogs open
};
