#pragma once

#include "model/AddresseeDetails.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QStringList>

// One address as the exchange formats carry it: the address book's fields after the identifier,
// and whatever a file held that has no field (a second e-mail, a birthday), by its label.
struct Contact {
    enum Field {
        Reading, // シメイ
        Name,    // 氏名
        Postal,  // 郵便番号
        Address, // 住所
        Email,
        HomeTel,
        Mobile,
        HomeFax,
        WorkTel,   // 会社直通TEL
        Extension, // 会社内線番号
        Spare1,
        Spare2,
        Spare3,
        Key1,
        Key2,
        FieldCount
    };

    QStringList fields = QStringList(FieldCount);
    QList<QPair<QString, QString>> extras;
    QString uid; // the card's UID, which an import keeps so that a sync can pair the card again
    // The name's family and given parts as the file kept them apart (a card's N, a CSV's name
    // columns): a name such as Ludwig van Beethoven or 山田太郎 goes out split the same way.
    QString family, given;
    // Company, department, title and household where the file keeps them apart (a card's ORG,
    // TITLE and RELATED, a postcard program's columns), and the year's 年賀状 marks it carried.
    Addressee::Details details;
    PrintMarks::Mark marks;

    // A field's name as the book's windows show it (シメイ, 氏名, 郵便番号…).
    static QString fieldName(Field f)
    {
        static const char* const names[FieldCount] = {"シメイ",      "氏名",         "郵便番号", "住所",  "E-Mail",
                                                      "自宅TEL",     "携帯TEL",      "自宅FAX",  "会社直通TEL",
                                                      "会社内線番号", "予備１",       "予備２",   "予備３",
                                                      "検索キー１",  "検索キー２"};
        return QString::fromUtf8(names[f]);
    }

    QString& operator[](Field f) { return fields[f]; }
    const QString& operator[](Field f) const { return fields[f]; }
    bool isEmpty() const
    {
        return std::all_of(fields.begin(), fields.end(), [](const QString& v) { return v.isEmpty(); });
    }
};

// The same fields as the book holds them, in UTF-8 and not copied: what an export reads a
// record as, so that a card can be written from the file's bytes.
struct ContactBytes {
    QByteArrayView fields[Contact::FieldCount];
    QByteArrayView family, given;
    const Addressee::Details* details = nullptr; // none kept
    const PrintMarks::Mark* marks = nullptr;

    QByteArrayView operator[](Contact::Field f) const { return fields[f]; }
    bool isEmpty() const
    {
        return std::all_of(std::begin(fields), std::end(fields), [](QByteArrayView v) { return v.isEmpty(); });
    }
    Contact toContact() const
    {
        Contact c;
        for (int f = 0; f < Contact::FieldCount; ++f)
            c.fields[f] = QString::fromUtf8(fields[f]);
        c.family = QString::fromUtf8(family);
        c.given = QString::fromUtf8(given);
        if (details)
            c.details = *details;
        if (marks)
            c.marks = *marks;
        return c;
    }
};
