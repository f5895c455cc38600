/*
 * Keeps a face key for each thread and turns it into a font from a fixed table of faces. A Scope
 * swaps the key in and puts the old one back when it ends; the font and missing-glyph lookups read
 * it through currentFace(), so they must run inside the Scope, on its thread.
 */
#include "print/Typeface.h"

#include <QFontInfo>
#include <QHash>
#include <QMutex>
#include <QRawFont>

namespace Typeface {

namespace {

// The name the pages and the fonts' set-up give the usual face.
const QString kMincho = QStringLiteral("ＭＳ 明朝");

thread_local QString t_current;

} // namespace

const QList<Face>& all()
{
    // named() falls back to the first entry, so 明朝 must stay first.
    static const QList<Face> faces = {
        {QStringLiteral("mincho"), QStringLiteral("明朝"), kMincho, QStringLiteral("fonts-ipafont-mincho")},
        {QStringLiteral("kyokasho"), QStringLiteral("教科書体（クレー）"), QStringLiteral("Klee One"),
         QStringLiteral("fonts-klee")},
        {QStringLiteral("mouhitsu"), QStringLiteral("毛筆（衡山毛筆）"), QStringLiteral("衡山毛筆フォント"),
         QStringLiteral("fonts-kouzan-mouhitsu")},
        {QStringLiteral("kouzan"), QStringLiteral("毛筆（青柳衡山）"), QStringLiteral("青柳衡山フォントT"),
         QStringLiteral("fonts-aoyagi-kouzan-t")},
    };
    return faces;
}

const Face& named(const QString& key)
{
    for (const Face& f : all())
        if (f.key == key)
            return f;
    return all().first();
}

bool installed(const Face& face)
{
    if (face.family == kMincho)
        return true;
    // fontconfig answers with some face whatever is asked: the one asked for, or not there.
    const QString got = QFontInfo(QFont(face.family)).family();
    // Either lookup naming the family is enough.
    return got == face.family || QRawFont::fromFont(QFont(face.family)).familyName() == face.family;
}

const Face& currentFace()
{
    return named(t_current);
}

QFont current()
{
    const Face& face = currentFace();
    QFont f(face.family);
    if (face.family != kMincho)
        f.setFamilies({face.family, kMincho});
    return f;
}

// Saving the previous key lets scopes nest, provided they end in reverse order.
Scope::Scope(const QString& key) : m_before(t_current)
{
    t_current = key;
}

Scope::~Scope()
{
    t_current = m_before;
}

QString lacking(const QString& text)
{
    const Face& face = currentFace();
    // An absent family would load as a substitute, whose glyphs say nothing about this face.
    if (face.family == kMincho || !installed(face))
        return {};
    static QMutex lock;
    static QHash<QString, QRawFont> faces;
    // Held to the end, because the hash is shared between threads and `it` points into it.
    QMutexLocker held(&lock);
    auto it = faces.find(face.family);
    if (it == faces.end())
        it = faces.insert(face.family, QRawFont::fromFont(QFont(face.family)));
    QString out;
    for (char32_t c : text.toUcs4()) {
        if (c < 0x80 || QChar::isSpace(c) || QChar::category(c) == QChar::Mark_NonSpacing ||
            QChar::category(c) == QChar::Other_Control)
            continue;
        const QString character = QString::fromUcs4(&c, 1);
        // The contains() test keeps repeats out: 髙橋髙 with only 髙 missing gives 髙.
        if (!it->supportsCharacter(c) && !out.contains(character))
            out += character;
    }
    return out;
}

QString lackingNote(const QString& text)
{
    // The two-argument arg() fills both places in one pass, so a % among the characters is not
    // taken as a placeholder.
    const QString missing = lacking(text);
    return missing.isEmpty() ? QString()
                             : QStringLiteral("書体「%1」にない文字は明朝で印刷されます（%2）").arg(currentFace().name, missing);
}

} // namespace Typeface
