#pragma once

#include "model/AddresseeDetails.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;
class QTableWidget;

// 宛名の詳細: who one card is for beyond its 氏名, as postcard programs keep it: the company with
// its reading, two lines of department, the title, whether the address is the company's or the
// home's, and the household members who share the card (given name, a family name only where it
// differs, and an honorific).
class AddresseeDialog : public QDialog {
    Q_OBJECT
public:
    AddresseeDialog(const QString& name, const Addressee::Details& details, QWidget* parent = nullptr);
    // What the boxes hold now; members without a given name are left out.
    Addressee::Details details() const;

private:
    void addMember(const Addressee::Member& member = {});

    QLineEdit* m_company;
    QLineEdit* m_reading;
    QLineEdit* m_department1;
    QLineEdit* m_department2;
    QLineEdit* m_title;
    QRadioButton* m_companyAddress;
    QTableWidget* m_household;
};
