#pragma once

#include "base/Settings.h"
#include "print/Postcard.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The postcard's choices on the 印刷 page: honorific, numbers, Latin words, the sender, and the
// position adjustment of the printer in use. Each is kept in the report program's settings as
// it changes, the offset per printer.
class PostcardSetup : public QWidget {
    Q_OBJECT
public:
    PostcardSetup(Settings& settings, QWidget* parent = nullptr);

    // The options for printing on `printer` (empty: a PDF file), with the offset of `kind` there.
    Postcard::Options options(const QString& printer, Postcard::Kind kind = Postcard::Card, bool back = false) const;
    // The printer, and what is printed on it, whose offset the adjustment boxes show and change:
    // each envelope sits in the feed its own way, apart from the postcard.
    void setPrinter(const QString& printer);
    void setKind(Postcard::Kind kind, bool back = false);
    // The two boxes side by side where `width` holds both, else the sender's below: at a large
    // font on a small screen the page scrolls down, never sideways with a box cut.
    void fitWidth(int width);

signals:
    void testPageRequested();

private:
    void save();
    void showOffsets();

    Settings& m_settings;
    class QBoxLayout* m_columns;
    class QGroupBox* m_style;
    class QGroupBox* m_sender;
    QString m_printer;
    Postcard::Kind m_kind = Postcard::Card;
    bool m_back = false; // an envelope's back
    bool m_loading = false;
    QComboBox* m_honorific;
    QComboBox* m_face;
    QRadioButton* m_arabic;
    QRadioButton* m_tens;
    QRadioButton* m_upright;
    QRadioButton* m_across;
    QLineEdit* m_senderName;
    QLineEdit* m_senderPostal;
    QLineEdit* m_senderAddress;
    QCheckBox* m_senderBoxes;
    QDoubleSpinBox* m_offsetX;
    QDoubleSpinBox* m_offsetY;
    QDoubleSpinBox* m_senderX;
    QDoubleSpinBox* m_senderY;
    QLabel* m_printerName;
};
