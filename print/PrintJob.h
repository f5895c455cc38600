#pragma once

#include "model/Record.h"
#include "print/Postcard.h"

class QPagedPaintDevice;
class Settings;

// Every kind the report program prints, one name for the window and the command line alike.
namespace PrintJob {

enum Kind { Card, Envelope3, Envelope4, Kaku2, Labels12, Labels18, Labels21, Labels24, List };

// "postcard", "envelope3", "envelope4", "kaku2", "labels12"… "list"
bool kindNamed(const QString& name, Kind* kind);
// What a vertical kind is printed as (the postcard for the kinds written across and the list,
// whose test page is the postcard's).
Postcard::Kind cardOf(Kind kind);
// How many labels a sheet of the kind holds; 1 for what is not labels.
int labelsPerSheet(Kind kind);
QStringList kindNames();
QString titleOf(Kind kind);

// A record with neither name nor address (one left blank after 追加) makes no card, label or line.
bool printable(const Record& record);

void setUpPage(QPagedPaintDevice* device, Kind kind);
bool render(QPagedPaintDevice* device, Kind kind, const QList<Record>& records, Postcard::Options options,
            const Settings* settings = nullptr);
// The fields the list shows, as the user chose them in the settings (empty: the usual ones).
QList<int> listFields(const Settings* settings);
bool saveListFields(Settings* settings, const QList<int>& fields);

// The records that would need type below the floor, each as "ID N  氏名：why", on labels of
// the size the settings give where the user set one.
QStringList misfits(Kind kind, const QList<Record>& records, Postcard::Options options,
                    const Settings* settings = nullptr);

// Whether the record's card, envelope or label is set at a readable size (characters no face
// draws aside): one that is not is left out unless the user asks for it.
bool readable(Kind kind, const Record& record, Postcard::Options options, const Settings* settings = nullptr);

} // namespace PrintJob
