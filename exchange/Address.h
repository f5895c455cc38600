#pragma once

#include <QString>
#include <functional>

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

// An address as the book holds it cut into Japan Post's parts: prefecture, city (with its 郡 or
// ward), town and block number, and the building after the first blank. Without a splitter (the
// postal data, which knows where every city's name ends), by the name's own endings.
using Splitter = std::function<Parts(const QString& address)>;
Parts split(const QString& address, const Splitter& bySplitter = {});

} // namespace Address
