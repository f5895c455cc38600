#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

class QIODevice;

// The encodings address files come in: a byte order mark, else valid UTF-8, else CP932 (what
// "Shift_JIS" files from Japanese Windows really are). Through Qt's ICU codecs.
namespace TextCodec {

QString decode(const QByteArray& bytes, QString* encoding);
bool isValidUtf8(QByteArrayView bytes);
// Bytes that are CP932 through and through; else a file that is not UTF-8 is taken for
// Windows-1252 (Outlook's CSVs on Western Windows).
bool isCp932(QByteArrayView bytes);

// CP932 for spreadsheet programs on Japanese Windows. The JIS-style characters that look the same
// (〜 − ‖ ¢ £ ¬ —) are written as CP932's own; false, with the first character that still has no
// CP932 form in *unencodable, when the text cannot be written.
bool toCp932(const QString& text, QByteArray* out, QString* unencodable = nullptr);

// The encoding of a file read a piece at a time: decided by the first text that is not plain
// ASCII (valid UTF-8, else CP932) unless a byte order mark said UTF-8 first.
class FileEncoding {
public:
    // The names a user may give for a file whose bytes fit more than one encoding.
    static QStringList names(); // "utf-8", "shift_jis", "latin-1", "windows-1252"
    // Reads the file in the encoding named (one of names(), any case; "cp932" and "iso-8859-1"
    // too) whatever its bytes look like; false for a name not known. An empty name decides.
    bool force(const QString& name);
    void sawBom()
    {
        if (!m_forced)
            m_kind = Utf8Bom;
    }
    // Reads past a UTF-8 byte order mark at the device's start, taking it as saying UTF-8.
    void skipBom(QIODevice& in);
    // Decides from the file's first megabyte, not yet read, which reading of all of it makes
    // sense (a lone § or ß fits CP932 as a half-width katakana, the whole of a German file does
    // not): UTF-8 where it is valid, else CP932 or a Western code page, as ICU's charset detector
    // and the letters around them tell. A file with nothing but ASCII so far is decided later.
    void sample(QIODevice& in);
    // A part of the file says it is CP932 (vCard 2.1's CHARSET=SHIFT_JIS): it outweighs a guess.
    void declaredCp932()
    {
        if (m_kind == Undecided || m_guessed)
            m_kind = Cp932;
    }
    QString decode(QByteArrayView bytes);
    // As shown: "UTF-8 (BOM)", "UTF-8", "Shift_JIS (CP932)", "Windows-1252", "ISO-8859-1"; with
    // "（指定）" after it when the user named it.
    QString name() const;
    // Values decoded as UTF-8 that were not, each shown with replacement characters.
    int invalid() const { return m_invalid; }

private:
    enum Kind { Undecided, Utf8, Utf8Bom, Cp932, Cp1252, Latin1 };
    Kind m_kind = Undecided;
    bool m_forced = false;
    bool m_guessed = false;
    int m_invalid = 0;
    QStringDecoder m_cp932; // made once for the file: making one costs more than a value's decoding
    QStringDecoder m_cp1252;
};

} // namespace TextCodec
