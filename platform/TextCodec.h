#pragma once
// Text files and byte counts of the system's code page.
//
// Inside, texts are QString. Files that the system keeps in the Japanese code
// page are read as UTF-8 when they carry a BOM or decode cleanly as UTF-8, else
// as CP932 (windows-31j); they are written as CP932 with CR LF, or as UTF-8
// with a BOM when a character has no CP932 form, so nothing is lost.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quenlar {

// Bytes of one character in CP932: 1 for ASCII and half-width katakana,
// else 2 (a character outside the code page counts 2 as well).
int cp932CharBytes(char32_t ch);
// Bytes of a whole text under the same rule.
int cp932Length(const QString &text);

// Decodes the bytes of a system text file: UTF-8 with a BOM; UTF-8 that
// decodes cleanly unless it is also plausible CP932 (short half-width kana
// form valid two-byte UTF-8); else CP932.
QString decodeSystemText(const QByteArray &bytes);
// True when the bytes are a text the system reads: no NUL byte, and clean
// UTF-8 or clean CP932 (a file cut inside a character, or bytes of no code
// page, are not).
bool isSystemText(const QByteArray &bytes);
// Encodes as CP932; when a character has no CP932 form the whole text is
// UTF-8 with a BOM instead.
QByteArray encodeSystemText(const QString &text);
// True when every character of the text has a CP932 form.
bool fitsCp932(const QString &text);

// CP932 <-> QString without the UTF-8 detection (for byte-exact formats).
QByteArray toCp932(const QString &text);
QString fromCp932(const QByteArray &bytes);

// The lines of a text: cut at CR LF, a lone CR and a lone LF; a trailing
// break makes no empty last line. Lines are never trimmed.
QStringList splitTextLines(const QString &text);

// Whole-file helpers. readSystemTextFile gives an empty text and ok=false when
// the file cannot be read. writeSystemTextFile writes every line ended by
// CR LF, atomically (temporary file, then rename).
QString readSystemTextFile(const QString &path, bool *ok = nullptr);
bool writeSystemTextFile(const QString &path, const QString &text);

} // namespace quenlar
