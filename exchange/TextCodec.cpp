#include "exchange/TextCodec.h"

#include <unicode/ucsdet.h>

#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <optional>

namespace TextCodec {

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = d(bytes); // the call only describes the work; the assignment does it
    return !d.hasError();
}

namespace {

// The bytes as CP932, when they are that through and through. Japanese text in CP932 decodes
// whole; a Western file (Windows-1252: ü, é, ß) almost never does, its accented letters making
// lead bytes without trail bytes or unassigned pairs.
std::optional<QString> asCp932(QByteArrayView bytes)
{
    QStringDecoder d("windows-31j", QStringDecoder::Flag::Stateless);
    QString text = d(bytes);
    if (d.hasError() || text.contains(QChar::ReplacementCharacter) || text.contains(QChar(0x1A)))
        return std::nullopt;
    return text;
}

// A Western file's accented letters read as CP932 land between Latin letters as half-width
// katakana or as one kanji for two bytes (Spaﾟlund for Spaßlund, G訂her for Günther); Japanese
// text hardly ever puts either between two Latin letters.
bool readsAsLatin(QStringView cp932)
{
    for (qsizetype i = 1; i + 1 < cp932.size(); ++i) {
        const char16_t c = cp932[i].unicode();
        if (c < 0x80)
            continue;
        qsizetype end = i + 1;
        while (end < cp932.size() && cp932[end].unicode() >= 0x80)
            ++end;
        const auto latin = [](QChar l) { return l.unicode() < 0x80 && l.isLetter(); };
        if (end - i <= 2 && latin(cp932[i - 1]) && end < cp932.size() && latin(cp932[end]))
            return true;
        i = end - 1;
    }
    return false;
}

} // namespace

bool isCp932(QByteArrayView bytes)
{
    const std::optional<QString> text = asCp932(bytes);
    return text && !readsAsLatin(*text);
}

QString decode(const QByteArray& bytes, QString* encoding)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *encoding = QStringLiteral("UTF-8 (BOM)");
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool le = bytes.startsWith("\xFF\xFE");
        *encoding = le ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
        QStringDecoder d(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    if (isValidUtf8(bytes)) {
        *encoding = QStringLiteral("UTF-8");
        return QString::fromUtf8(bytes);
    }
    if (std::optional<QString> text = asCp932(bytes); text && !readsAsLatin(*text)) {
        *encoding = QStringLiteral("Shift_JIS (CP932)");
        return *std::move(text);
    }
    *encoding = QStringLiteral("Windows-1252");
    QStringDecoder cp1252("windows-1252");
    return cp1252(bytes);
}

bool toCp932(const QString& text, QByteArray* out, QString* unencodable)
{
    // Unicode has two forms of these; only the one CP932 maps is written.
    static const std::pair<char16_t, char16_t> jisToCp932[] = {
        {u'\u301C', u'\uFF5E'}, // 〜 wave dash → ～
        {u'\u2212', u'\uFF0D'}, // − minus → －
        {u'\u2016', u'\u2225'}, // ‖ → ∥
        {u'\u00A2', u'\uFFE0'}, // ¢ → ￠
        {u'\u00A3', u'\uFFE1'}, // £ → ￡
        {u'\u00AC', u'\uFFE2'}, // ¬ → ￢
        {u'\u2014', u'\u2015'}, // — → ―
    };
    QString mapped = text;
    for (const auto& [from, to] : jisToCp932)
        mapped.replace(QChar(from), QChar(to));
    QStringEncoder enc("windows-31j", QStringEncoder::Flag::Stateless);
    *out = enc(mapped);
    if (!enc.hasError())
        return true;
    if (unencodable) {
        // The first character that has no CP932 form, found one at a time (the encoder says only
        // that there was one).
        for (qsizetype i = 0; i < mapped.size(); ++i) {
            const qsizetype n = mapped[i].isHighSurrogate() && i + 1 < mapped.size() ? 2 : 1;
            QStringEncoder one("windows-31j", QStringEncoder::Flag::Stateless);
            const QByteArray encoded = one(mapped.mid(i, n));
            if (one.hasError()) {
                *unencodable = mapped.mid(i, n);
                break;
            }
            i += n - 1;
        }
    }
    return false;
}

QStringList FileEncoding::names()
{
    return {QStringLiteral("utf-8"), QStringLiteral("shift_jis"), QStringLiteral("latin-1"),
            QStringLiteral("windows-1252")};
}

bool FileEncoding::force(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n.isEmpty())
        return true;
    static const std::pair<const char*, Kind> known[] = {
        {"utf-8", Utf8},        {"utf8", Utf8},           {"shift_jis", Cp932}, {"sjis", Cp932},
        {"cp932", Cp932},       {"windows-31j", Cp932},   {"latin-1", Latin1},  {"latin1", Latin1},
        {"iso-8859-1", Latin1}, {"windows-1252", Cp1252}, {"cp1252", Cp1252}};
    for (const auto& [known_name, kind] : known)
        if (n == QLatin1String(known_name)) {
            m_kind = kind;
            m_forced = true;
            return true;
        }
    return false;
}

namespace {

// ICU's confidence (0–100) that the bytes are in each of these.
struct Confidence {
    int sjis = 0, latin1 = 0, cp1252 = 0;
};

Confidence detected(QByteArrayView bytes)
{
    Confidence c;
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector* d = ucsdet_open(&status);
    if (U_FAILURE(status))
        return c;
    ucsdet_setText(d, bytes.data(), int32_t(bytes.size()), &status);
    int32_t found = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(d, &found, &status);
    for (int32_t i = 0; U_SUCCESS(status) && i < found; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        const int confidence = ucsdet_getConfidence(matches[i], &status);
        if (!name)
            continue;
        if (qstrcmp(name, "Shift_JIS") == 0)
            c.sjis = std::max(c.sjis, confidence);
        else if (qstrcmp(name, "ISO-8859-1") == 0)
            c.latin1 = std::max(c.latin1, confidence);
        else if (qstrcmp(name, "windows-1252") == 0)
            c.cp1252 = std::max(c.cp1252, confidence);
    }
    ucsdet_close(d);
    return c;
}

} // namespace

void FileEncoding::sample(QIODevice& in)
{
    if (m_forced || m_kind != Undecided)
        return;
    QByteArray bytes = in.peek(1024 * 1024);
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return;
    // UTF-8 where most of what is not ASCII is UTF-8 (a stray byte is counted as unreadable);
    // the sample may end inside a character.
    int good = 0, bad = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar c = uchar(bytes[i]);
        const int length = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                      : (c >= 0xF0 && c <= 0xF4)   ? 4
                                                                   : 0;
        if (length == 1) {
            ++i;
            continue;
        }
        if (length > 1 && i + length <= bytes.size() && isValidUtf8(QByteArrayView(bytes).sliced(i, length))) {
            ++good;
            i += length;
        } else {
            ++bad;
            ++i;
        }
    }
    if (good > 0 && good >= bad) {
        m_kind = Utf8;
        m_guessed = true;
        return;
    }
    std::optional<QString> cp932 = asCp932(bytes);
    if (!cp932)
        cp932 = asCp932(QByteArrayView(bytes).chopped(1));
    // Japanese where CP932 reads it as kanji and kana (a single name is too short for ICU, which
    // then leans Western); Western where CP932 reads nonsense (kana or kanji between Latin
    // letters, the user-defined area that no one's text uses); ICU decides what is left, a file
    // whose only such bytes read as half-width katakana.
    // Japanese words run to two characters and more; a Western file's curly quote or dash read
    // as CP932 is one kanji alone (Don’t → Don憩).
    int words = 0, lone = 0, halfKana = 0, privateUse = 0;
    if (cp932) {
        qsizetype run = 0;
        const auto endRun = [&] {
            if (run == 1)
                ++lone;
            else if (run > 1)
                ++words;
            run = 0;
        };
        for (QChar ch : std::as_const(*cp932)) {
            const char16_t u = ch.unicode();
            if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF01 && u <= 0xFF5E) ||
                (u >= 0x3000 && u <= 0x303F)) {
                ++run;
                continue;
            }
            endRun();
            if (u >= 0xFF61 && u <= 0xFF9F)
                ++halfKana;
            else if (u >= 0xE000 && u <= 0xF8FF)
                ++privateUse;
        }
        endRun();
    }
    bool western = !cp932 || readsAsLatin(*cp932) || privateUse > 0;
    if (!western && (words <= lone || (words == 0 && halfKana > 0))) {
        const Confidence c = detected(bytes);
        western = std::max(c.latin1, c.cp1252) > c.sjis;
    }
    // Windows-1252 has letters where ISO-8859-1 has control codes (0x80–0x9F).
    const bool controls = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80 && uchar(c) < 0xA0; });
    m_kind = !western ? Cp932 : controls ? Cp1252 : Latin1;
    m_guessed = true;
}

void FileEncoding::skipBom(QIODevice& in)
{
    if (in.peek(3) == "\xEF\xBB\xBF") {
        in.read(3);
        sawBom();
    }
}

QString FileEncoding::decode(QByteArrayView bytes)
{
    if (m_kind == Undecided) {
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
        if (ascii)
            return QString::fromLatin1(bytes);
        m_kind = isValidUtf8(bytes) ? Utf8 : isCp932(bytes) ? Cp932 : Cp1252;
    }
    if (m_kind == Latin1)
        return QString::fromLatin1(bytes);
    if (m_kind == Cp1252) {
        if (!m_cp1252.isValid())
            m_cp1252 = QStringDecoder("windows-1252", QStringDecoder::Flag::Stateless);
        return m_cp1252.decode(bytes);
    }
    if (m_kind == Cp932) {
        if (!m_cp932.isValid())
            m_cp932 = QStringDecoder("windows-31j", QStringDecoder::Flag::Stateless);
        QString text = m_cp932.decode(bytes);
        // Bytes that are no CP932 in a file taken for it are counted, never replaced in silence.
        if (text.contains(QChar::ReplacementCharacter))
            ++m_invalid;
        return text;
    }
    if (!bytes.isValidUtf8())
        ++m_invalid;
    return QString::fromUtf8(bytes);
}

QString FileEncoding::name() const
{
    const QString given = m_forced ? QStringLiteral("（指定）") : QString();
    switch (m_kind) {
    case Utf8Bom:
        return QStringLiteral("UTF-8 (BOM)");
    case Cp932:
        return QStringLiteral("Shift_JIS (CP932)") + given;
    case Cp1252:
        return QStringLiteral("Windows-1252") + given;
    case Latin1:
        return QStringLiteral("ISO-8859-1") + given;
    default:
        return QStringLiteral("UTF-8") + given;
    }
}

} // namespace TextCodec
