#pragma once

#include <QFont>
#include <QList>
#include <QString>

// The typeface the address side is set in: 明朝 (the usual), 教科書体 or 毛筆, as Japanese postcard
// programs offer them, each from a Debian package. A face that lacks a character has it drawn
// in 明朝, and the character named before printing, as 外字 are.
namespace Typeface {

struct Face {
    QString key;     // as the settings and `nurabe print --font` name it
    QString name;    // as the 印刷 page shows it
    QString family;  // the font's family
    QString package; // the Debian package that installs it
};

const QList<Face>& all();
// The face of that key; the 明朝 for an unknown one.
const Face& named(const QString& key);
bool installed(const Face& face);

// The font the card is set in: the face of the scope in force (the 明朝 outside any), falling
// back to the 明朝 for what it lacks.
QFont current();
const Face& currentFace();

// While it lives, the cards drawn and measured on this thread are set in `key`'s face.
class Scope {
public:
    explicit Scope(const QString& key);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    QString m_before;
};

// The characters of `text` the current face has no glyph of (drawn in the 明朝 instead), each
// once; empty in the 明朝.
QString lacking(const QString& text);
// The same said as the card's problems say it; empty when there are none.
QString lackingNote(const QString& text);

} // namespace Typeface
