#pragma once

#include <QString>

// An address that a file gives in parts, made one line as the book holds it. Japanese parts
// (prefecture, city, town and number, building) run together as Japanese addresses are written,
// the building after a space; Latin ones go in their own order (street, more of it, city,
// region) with commas between. Digits of two parts never touch.
namespace Address {

struct Parts {
    QString region;   // prefecture, state
    QString locality; // city, ward
    QString street;   // town, block number
    QString extended; // building, room, a second street line
};

QString join(const Parts& parts);

} // namespace Address
