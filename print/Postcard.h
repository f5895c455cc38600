#pragma once

#include "model/AddresseeDetails.h"
#include "model/Record.h"
#include "print/Vertical.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QStringList>

class PostalData;
class QPainter;
class QPagedPaintDevice;

// The address side of a standard Japanese postcard, 100 × 148 mm, one card per record: the
// recipient's postal code in Japan Post's boxes, the address in vertical columns at the right,
// the name (several, side by side, for 連名) on the card's centre line, and the sender small at
// the lower left. Envelopes 長形3号 and 長形4号 are set the same way, without the sender (who
// goes on the back).
namespace Postcard {

struct Sender {
    QString name, postal, address;
    bool isEmpty() const { return name.isEmpty() && postal.isEmpty() && address.isEmpty(); }
};

// What is printed on: the postcard, or an envelope set the same way, in vertical writing.
enum Kind { Card, Envelope3, Envelope4 }; // 100 × 148, 長形3号 120 × 235, 長形4号 90 × 205 mm

struct Options {
    Kind kind = Card;
    bool drawBoxes = false;                   // the postal-code boxes in red, for plain paper and the preview
    QString honorific = QStringLiteral("様"); // 様, 御中, 殿, 先生, or none
    Vertical::Style style;
    Sender sender;
    bool senderBoxes = true;           // the card has the sender's postal-code boxes (as Japan Post's cards do)
    QPointF offset;                    // mm: what this printer needs to put everything where it belongs
    QPointF senderOffset;              // mm: the sender's name and address moved further, apart from the rest
    PostalData* postal = nullptr;      // Japan Post's data: place names it knows are never broken
    QHash<qint64, QString> honorifics; // the honorific chosen for a record (by its identifier), over `honorific`
    int firstLabel = 0;                // labels: where on the first sheet to start (0: its first), the
                                       // sheet being part used
    QHash<qint64, Addressee::Details> details; // who a card is for beyond its 氏名, by identifier
    // An envelope's back instead of its front: the sender, one back for each record (each
    // envelope has one), and the date at its upper left when one is given.
    bool back = false;
    QString backDate;
    QString face = QStringLiteral("mincho"); // the typeface (Typeface's key)

    // The options for one record: its own honorific where one was chosen for it, else 御中 for a
    // company or office alone (unless no honorific is wanted at all).
    Options forRecord(const Record& record) const;
};

// Japan Post's boxes (PostalBoxes.cpp), in millimetres from the card's top-left corner.
QRectF digitBox(int index, Kind kind = Card);
QRectF senderBox(int index);
// The seven digits of a code, however it was typed; empty for any other number of digits.
QString postalDigits(const QString& postalCode);
// "〒123-4567" when seven digits are found in the code, however it was typed; empty otherwise.
QString postalMark(const QString& postalCode);

// Who a card is for (Recipient.cpp). The names of a 氏名 field: the family name, and one or more given names (連名, up to four)
// after "・", "、" or a line break. A given name with a family name of its own ("喜屋武 さくら")
// keeps it, and starts its column at the top; "・" between katakana words joins one foreign name.
struct Names {
    QString family;
    QStringList given;
    int dropped = 0; // names beyond the fourth
    bool isEmpty() const { return family.isEmpty() && given.isEmpty(); }
    // One more given name (a household's member, with a family name of its own where it differs),
    // or one more dropped past the fourth.
    void add(const QString& name);
};
Names namesOf(const QString& name);
// Who a card is for: the person and the household as 連名 (a member with a family name of their
// own written whole), each with their honorific; where the address is the company's, its name and
// departments on lines of their own, and the title. With no person, the company and its
// departments are the name, 御中 after the last alone.
struct Recipient {
    Names names;          // the 氏名's, then the household's members from their table
    QStringList honours;  // the honorific of each name; empty: the card's, "none": none
    QStringList business; // the company's name, then its departments
    QString title;
};
Recipient recipientOf(const Record& record, const Options& options);

// Whether a name already carries its honorific (様, 御中, ご家族様…): none is added to it.
bool hasHonorific(const QString& name);

// Whether the record is written across the card: its address in Latin letters alone, and the
// style asks for that.
bool isAcross(const Record& record, const Options& options);

// What a name and the text printed with it would lose in print whatever the layout: characters
// no face can draw, names of a 連名 beyond the fourth. Empty when nothing.
QStringList losses(const QString& name, const QString& text);

// Whether the card can be printed with every glyph at least 3.5 mm; *why names what does not fit,
// and what `losses` names.
bool fits(const Record& record, const Options& options, QString* why = nullptr);
// Whether everything on the card is set at a readable size (what it loses aside): a card that is
// not is printed only when the user says so, and then made to stay on the card.
bool readable(const Record& record, const Options& options);

// Whether the sender fits the back of an envelope at a readable size; *why names what does not.
bool backFits(const Options& options, QString* why = nullptr);

// Draws one card into the painter, whose device unit is `dotsPerMm` dots to the millimetre (the
// envelope's back where the options ask for it).
void draw(QPainter& p, qreal dotsPerMm, const Record& record, const Options& options);
// One page per record on a device set up for postcards; false when nothing could be drawn.
bool render(QPagedPaintDevice* device, const QList<Record>& records, const Options& options);
// The boxes alone, where this printer puts them with the offset given: to check the adjustment.
bool renderTestPage(QPagedPaintDevice* device, const Options& options);
void setUpPage(QPagedPaintDevice* device, Kind kind = Card);

} // namespace Postcard
