#pragma once
// The text layer of the PDFs we write. Qt's PDF writer gives every embedded
// glyph the lowest code point that the face maps to it, and the Japanese
// faces map radicals to the glyphs of common ideographs: 長 would read as
// the radical U+2ED1, 一 as U+2F00, a blank as a tab. The maps are mended
// after writing, so a search or a screen reader finds the text printed.

#include <QByteArray>
#include <QString>

namespace quenlar {

// The character a reader gets for a glyph the writer mapped to codePoint:
// a radical's unified ideograph, the blank or sign that shares its glyph
// with a rarer character, else codePoint itself.
char32_t PrintedCharacterFor(char32_t codePoint);

// The PDF with every ToUnicode map mended; the bytes as they are when
// nothing needs mending or the file is not laid out as the writer lays it.
QByteArray MendPdfTextMaps(const QByteArray &pdf);

// The same for a file, rewritten in place (its permissions kept) only when
// something changed; false when it could not be read or written.
bool MendPdfTextFile(const QString &path);

} // namespace quenlar
