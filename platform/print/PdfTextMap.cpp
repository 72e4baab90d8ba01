/*
 * Rewrites the ToUnicode maps of a PDF so that extracted text reads as the characters printed, via
 * PrintedCharacterFor: a radical becomes its unified ideograph, and a few characters sharing a
 * glyph read as the one printed. MendPdfTextMaps reads the final cross-reference table and marks
 * the objects that fonts name as ToUnicode. For each, mendedObject inflates the stream and
 * mendedMap parses its bfchar and bfrange sections, writing them back as bfchar sections. The
 * objects are reassembled with a new table of offsets. MendPdfTextFile applies this to a file in
 * place.
 */
#include "platform/print/PdfTextMap.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quenlar {

namespace {

// Radicals (CJK Radicals Supplement and Kangxi Radicals) and the unified
// ideograph each stands for, sorted by radical.
constexpr std::pair<char32_t, char32_t> kRadicals[] = {
    {0x2E81, 0x5382}, {0x2E82, 0x4E5B}, {0x2E83, 0x4E5A}, {0x2E84, 0x4E59}, {0x2E85, 0x4EBB}, {0x2E86, 0x5182},
    {0x2E87, 0x20628}, {0x2E88, 0x5200}, {0x2E89, 0x5202}, {0x2E8A, 0x535C}, {0x2E8B, 0x353E}, {0x2E8C, 0x5C0F},
    {0x2E8D, 0x5C0F}, {0x2E8E, 0x5140}, {0x2E8F, 0x5C23}, {0x2E90, 0x5C22}, {0x2E91, 0x21BC2}, {0x2E92, 0x5DF3},
    {0x2E93, 0x5E7A}, {0x2E94, 0x5F51}, {0x2E95, 0x2B739}, {0x2E96, 0x5FC4}, {0x2E97, 0x5FC3}, {0x2E98, 0x624C},
    {0x2E99, 0x6535}, {0x2E9B, 0x65E1}, {0x2E9C, 0x65E5}, {0x2E9D, 0x6708}, {0x2E9E, 0x6B7A}, {0x2E9F, 0x6BCD},
    {0x2EA0, 0x6C11}, {0x2EA1, 0x6C35}, {0x2EA2, 0x6C3A}, {0x2EA3, 0x706C}, {0x2EA4, 0x722B}, {0x2EA5, 0x722B},
    {0x2EA6, 0x4E2C}, {0x2EA7, 0x725B}, {0x2EA8, 0x72AD}, {0x2EA9, 0x738B}, {0x2EAA, 0x24D14}, {0x2EAB, 0x76EE},
    {0x2EAC, 0x793A}, {0x2EAD, 0x793B}, {0x2EAE, 0x25AD7}, {0x2EAF, 0x7CF9}, {0x2EB0, 0x7E9F}, {0x2EB1, 0x7F53},
    {0x2EB2, 0x7F52}, {0x2EB3, 0x34C1}, {0x2EB4, 0x5197}, {0x2EB5, 0x2626B}, {0x2EB6, 0x7F8A}, {0x2EB7, 0x2634C},
    {0x2EB8, 0x2634B}, {0x2EB9, 0x8002}, {0x2EBA, 0x8080}, {0x2EBB, 0x807F}, {0x2EBC, 0x8089}, {0x2EBD, 0x26951},
    {0x2EBE, 0x8279}, {0x2EBF, 0x8279}, {0x2EC0, 0x8279}, {0x2EC1, 0x864E}, {0x2EC2, 0x8864}, {0x2EC3, 0x8980},
    {0x2EC4, 0x897F}, {0x2EC5, 0x89C1}, {0x2EC6, 0x89D2}, {0x2EC7, 0x278B2}, {0x2EC8, 0x8BA0}, {0x2EC9, 0x8D1D},
    {0x2ECA, 0x27FB7}, {0x2ECB, 0x8F66}, {0x2ECC, 0x8FB6}, {0x2ECD, 0x8FB6}, {0x2ECE, 0x8FB6}, {0x2ECF, 0x9091},
    {0x2ED0, 0x9485}, {0x2ED1, 0x9577}, {0x2ED2, 0x9578}, {0x2ED3, 0x957F}, {0x2ED4, 0x95E8}, {0x2ED5, 0x28E0F},
    {0x2ED6, 0x961D}, {0x2ED7, 0x96E8}, {0x2ED8, 0x9752}, {0x2ED9, 0x97E6}, {0x2EDA, 0x9875}, {0x2EDB, 0x98CE},
    {0x2EDC, 0x98DE}, {0x2EDD, 0x98DF}, {0x2EDE, 0x2967F}, {0x2EDF, 0x98E0}, {0x2EE0, 0x9963}, {0x2EE1, 0x29810},
    {0x2EE2, 0x9A6C}, {0x2EE3, 0x9AA8}, {0x2EE4, 0x9B3C}, {0x2EE5, 0x9C7C}, {0x2EE6, 0x9E1F}, {0x2EE7, 0x5364},
    {0x2EE8, 0x9EA6}, {0x2EE9, 0x9EC4}, {0x2EEA, 0x9EFE}, {0x2EEB, 0x6589}, {0x2EEC, 0x9F50}, {0x2EED, 0x6B6F},
    {0x2EEE, 0x9F7F}, {0x2EEF, 0x7ADC}, {0x2EF0, 0x9F99}, {0x2EF1, 0x9F9C}, {0x2EF2, 0x4E80}, {0x2EF3, 0x9F9F},
    {0x2F00, 0x4E00}, {0x2F01, 0x4E28}, {0x2F02, 0x4E36}, {0x2F03, 0x4E3F}, {0x2F04, 0x4E59}, {0x2F05, 0x4E85},
    {0x2F06, 0x4E8C}, {0x2F07, 0x4EA0}, {0x2F08, 0x4EBA}, {0x2F09, 0x513F}, {0x2F0A, 0x5165}, {0x2F0B, 0x516B},
    {0x2F0C, 0x5182}, {0x2F0D, 0x5196}, {0x2F0E, 0x51AB}, {0x2F0F, 0x51E0}, {0x2F10, 0x51F5}, {0x2F11, 0x5200},
    {0x2F12, 0x529B}, {0x2F13, 0x52F9}, {0x2F14, 0x5315}, {0x2F15, 0x531A}, {0x2F16, 0x5338}, {0x2F17, 0x5341},
    {0x2F18, 0x535C}, {0x2F19, 0x5369}, {0x2F1A, 0x5382}, {0x2F1B, 0x53B6}, {0x2F1C, 0x53C8}, {0x2F1D, 0x53E3},
    {0x2F1E, 0x56D7}, {0x2F1F, 0x571F}, {0x2F20, 0x58EB}, {0x2F21, 0x5902}, {0x2F22, 0x590A}, {0x2F23, 0x5915},
    {0x2F24, 0x5927}, {0x2F25, 0x5973}, {0x2F26, 0x5B50}, {0x2F27, 0x5B80}, {0x2F28, 0x5BF8}, {0x2F29, 0x5C0F},
    {0x2F2A, 0x5C22}, {0x2F2B, 0x5C38}, {0x2F2C, 0x5C6E}, {0x2F2D, 0x5C71}, {0x2F2E, 0x5DDB}, {0x2F2F, 0x5DE5},
    {0x2F30, 0x5DF1}, {0x2F31, 0x5DFE}, {0x2F32, 0x5E72}, {0x2F33, 0x5E7A}, {0x2F34, 0x5E7F}, {0x2F35, 0x5EF4},
    {0x2F36, 0x5EFE}, {0x2F37, 0x5F0B}, {0x2F38, 0x5F13}, {0x2F39, 0x5F50}, {0x2F3A, 0x5F61}, {0x2F3B, 0x5F73},
    {0x2F3C, 0x5FC3}, {0x2F3D, 0x6208}, {0x2F3E, 0x6236}, {0x2F3F, 0x624B}, {0x2F40, 0x652F}, {0x2F41, 0x6534},
    {0x2F42, 0x6587}, {0x2F43, 0x6597}, {0x2F44, 0x65A4}, {0x2F45, 0x65B9}, {0x2F46, 0x65E0}, {0x2F47, 0x65E5},
    {0x2F48, 0x66F0}, {0x2F49, 0x6708}, {0x2F4A, 0x6728}, {0x2F4B, 0x6B20}, {0x2F4C, 0x6B62}, {0x2F4D, 0x6B79},
    {0x2F4E, 0x6BB3}, {0x2F4F, 0x6BCB}, {0x2F50, 0x6BD4}, {0x2F51, 0x6BDB}, {0x2F52, 0x6C0F}, {0x2F53, 0x6C14},
    {0x2F54, 0x6C34}, {0x2F55, 0x706B}, {0x2F56, 0x722A}, {0x2F57, 0x7236}, {0x2F58, 0x723B}, {0x2F59, 0x723F},
    {0x2F5A, 0x7247}, {0x2F5B, 0x7259}, {0x2F5C, 0x725B}, {0x2F5D, 0x72AC}, {0x2F5E, 0x7384}, {0x2F5F, 0x7389},
    {0x2F60, 0x74DC}, {0x2F61, 0x74E6}, {0x2F62, 0x7518}, {0x2F63, 0x751F}, {0x2F64, 0x7528}, {0x2F65, 0x7530},
    {0x2F66, 0x758B}, {0x2F67, 0x7592}, {0x2F68, 0x7676}, {0x2F69, 0x767D}, {0x2F6A, 0x76AE}, {0x2F6B, 0x76BF},
    {0x2F6C, 0x76EE}, {0x2F6D, 0x77DB}, {0x2F6E, 0x77E2}, {0x2F6F, 0x77F3}, {0x2F70, 0x793A}, {0x2F71, 0x79B8},
    {0x2F72, 0x79BE}, {0x2F73, 0x7A74}, {0x2F74, 0x7ACB}, {0x2F75, 0x7AF9}, {0x2F76, 0x7C73}, {0x2F77, 0x7CF8},
    {0x2F78, 0x7F36}, {0x2F79, 0x7F51}, {0x2F7A, 0x7F8A}, {0x2F7B, 0x7FBD}, {0x2F7C, 0x8001}, {0x2F7D, 0x800C},
    {0x2F7E, 0x8012}, {0x2F7F, 0x8033}, {0x2F80, 0x807F}, {0x2F81, 0x8089}, {0x2F82, 0x81E3}, {0x2F83, 0x81EA},
    {0x2F84, 0x81F3}, {0x2F85, 0x81FC}, {0x2F86, 0x820C}, {0x2F87, 0x821B}, {0x2F88, 0x821F}, {0x2F89, 0x826E},
    {0x2F8A, 0x8272}, {0x2F8B, 0x8278}, {0x2F8C, 0x864D}, {0x2F8D, 0x866B}, {0x2F8E, 0x8840}, {0x2F8F, 0x884C},
    {0x2F90, 0x8863}, {0x2F91, 0x897E}, {0x2F92, 0x898B}, {0x2F93, 0x89D2}, {0x2F94, 0x8A00}, {0x2F95, 0x8C37},
    {0x2F96, 0x8C46}, {0x2F97, 0x8C55}, {0x2F98, 0x8C78}, {0x2F99, 0x8C9D}, {0x2F9A, 0x8D64}, {0x2F9B, 0x8D70},
    {0x2F9C, 0x8DB3}, {0x2F9D, 0x8EAB}, {0x2F9E, 0x8ECA}, {0x2F9F, 0x8F9B}, {0x2FA0, 0x8FB0}, {0x2FA1, 0x8FB5},
    {0x2FA2, 0x9091}, {0x2FA3, 0x9149}, {0x2FA4, 0x91C6}, {0x2FA5, 0x91CC}, {0x2FA6, 0x91D1}, {0x2FA7, 0x9577},
    {0x2FA8, 0x9580}, {0x2FA9, 0x961C}, {0x2FAA, 0x96B6}, {0x2FAB, 0x96B9}, {0x2FAC, 0x96E8}, {0x2FAD, 0x9751},
    {0x2FAE, 0x975E}, {0x2FAF, 0x9762}, {0x2FB0, 0x9769}, {0x2FB1, 0x97CB}, {0x2FB2, 0x97ED}, {0x2FB3, 0x97F3},
    {0x2FB4, 0x9801}, {0x2FB5, 0x98A8}, {0x2FB6, 0x98DB}, {0x2FB7, 0x98DF}, {0x2FB8, 0x9996}, {0x2FB9, 0x9999},
    {0x2FBA, 0x99AC}, {0x2FBB, 0x9AA8}, {0x2FBC, 0x9AD8}, {0x2FBD, 0x9ADF}, {0x2FBE, 0x9B25}, {0x2FBF, 0x9B2F},
    {0x2FC0, 0x9B32}, {0x2FC1, 0x9B3C}, {0x2FC2, 0x9B5A}, {0x2FC3, 0x9CE5}, {0x2FC4, 0x9E75}, {0x2FC5, 0x9E7F},
    {0x2FC6, 0x9EA5}, {0x2FC7, 0x9EBB}, {0x2FC8, 0x9EC3}, {0x2FC9, 0x9ECD}, {0x2FCA, 0x9ED1}, {0x2FCB, 0x9EF9},
    {0x2FCC, 0x9EFD}, {0x2FCD, 0x9F0E}, {0x2FCE, 0x9F13}, {0x2FCF, 0x9F20}, {0x2FD0, 0x9F3B}, {0x2FD1, 0x9F4A},
    {0x2FD2, 0x9F52}, {0x2FD3, 0x9F8D}, {0x2FD4, 0x9F9C}, {0x2FD5, 0x9FA0},
};

// Characters that share a glyph with a lower code point in the installed
// faces: the lower one, and what was printed.
constexpr std::pair<char32_t, char32_t> kTwins[] = {
    {0x0009, 0x0020}, // tab: a blank
    {0x00AD, 0x2212}, // soft hyphen: the minus sign
    {0x2003, 0x3000}, // em space: the ideographic space
};

QByteArray hexOf(const QByteArray &bytes)
{
    // Upper-case hex, the form the rewritten map entries are written in.
    return bytes.toHex().toUpper();
}

// Big-endian UTF-16 code units; a surrogate pair becomes four bytes.
QByteArray utf16Of(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out;
}

QString textOfUtf16(const QByteArray &bytes)
{
    QString out;
    // A trailing odd byte is ignored.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out += QChar(char16_t((uchar(bytes.at(i)) << 8) | uchar(bytes.at(i + 1))));
    return out;
}

QString printedText(const QString &text)
{
    QString out;
    // Through UCS-4, so a character beyond U+FFFF is looked up whole, not as two surrogates.
    for (const char32_t c : text.toUcs4()) {
        const char32_t printed = PrintedCharacterFor(c);
        out += QString::fromUcs4(&printed, 1);
    }
    return out;
}

// The tokens of a map's bf sections: hex strings, brackets and words.
struct Token {
    enum Kind { Hex, Open, Close, Word } kind;
    QByteArray value;
};

// Splits on whitespace. "<…>" becomes a decoded Hex token, brackets become Open and Close, and any
// other run up to a delimiter becomes a Word. An unclosed "<" ends the scan.
std::vector<Token> tokensOf(const QByteArray &text)
{
    std::vector<Token> out;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text.at(i);
        if (c == '<') {
            const qsizetype end = text.indexOf('>', i);
            if (end < 0)
                break;
            out.push_back({Token::Hex, QByteArray::fromHex(text.mid(i + 1, end - i - 1))});
            i = end + 1;
        } else if (c == '[' || c == ']') {
            out.push_back({c == '[' ? Token::Open : Token::Close, {}});
            ++i;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++i;
        } else {
            qsizetype end = i;
            while (end < text.size() && !QByteArrayView(" \n\r\t<[]").contains(text.at(end)))
                ++end;
            out.push_back({Token::Word, text.mid(i, end - i)});
            i = end;
        }
    }
    return out;
}

// A ToUnicode map with its glyphs read as the characters printed; nothing
// when no glyph reads otherwise.
std::optional<QByteArray> mendedMap(const QByteArray &cmap)
{
    // The span runs from the earliest opening word to the end of the latest closing word, so every
    // section is parsed and replaced together.
    qsizetype first = -1;
    for (const char *opening : {"beginbfchar", "beginbfrange"}) {
        const qsizetype at = cmap.indexOf(opening);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    qsizetype last = -1;
    for (const char *closing : {"endbfchar", "endbfrange"}) {
        const qsizetype at = cmap.lastIndexOf(closing);
        if (at >= 0)
            last = qMax(last, at + qsizetype(qstrlen(closing)));
    }
    if (first < 0 || last < first)
        return std::nullopt;
    // The section's count stands before its opening word on the same line.
    const qsizetype lineStart = cmap.lastIndexOf('\n', first) + 1;
    // The count words before each opening and the other words inside the span come through as Word
    // tokens and are skipped below.
    const std::vector<Token> tokens = tokensOf(cmap.mid(lineStart, last - lineStart));

    // Ordered by source code, so output is sorted and a repeated code keeps its last text.
    std::map<quint32, QString> glyphs; // source code -> text
    int sourceBytes = 2;
    bool changed = false;
    auto add = [&](const QByteArray &source, const QString &text) {
        quint32 code = 0;
        for (const char b : source)
            code = (code << 8) | uchar(b);
        // The width of the last source seen is used for every code written back.
        sourceBytes = int(source.size());
        const QString printed = printedText(text);
        // The map is rewritten only if at least one text differs after mapping.
        changed = changed || printed != text;
        glyphs[code] = printed;
    };
    enum { None, Chars, Ranges } mode = None;
    for (size_t i = 0; i < tokens.size();) {
        const Token &t = tokens[i];
        if (t.kind == Token::Word) {
            if (t.value == "beginbfchar")
                mode = Chars;
            else if (t.value == "beginbfrange")
                mode = Ranges;
            else if (t.value.startsWith("end"))
                mode = None;
            ++i;
            continue;
        }
        // A bfchar entry is a pair of hex strings: the source code and its UTF-16 text.
        if (mode == Chars && i + 1 < tokens.size() && t.kind == Token::Hex && tokens[i + 1].kind == Token::Hex) {
            add(t.value, textOfUtf16(tokens[i + 1].value));
            i += 2;
            continue;
        }
        if (mode == Ranges && i + 2 < tokens.size() && t.kind == Token::Hex && tokens[i + 1].kind == Token::Hex) {
            quint32 low = 0, high = 0;
            for (const char b : t.value)
                low = (low << 8) | uchar(b);
            for (const char b : tokens[i + 1].value)
                high = (high << 8) | uchar(b);
            // A reversed range, or one over 65536 codes, leaves the whole map untouched.
            if (high < low || high - low > 0xFFFF)
                return std::nullopt;
            // Writes a code back in the byte width of the range's low end.
            auto source = [&](quint32 code) {
                QByteArray bytes(t.value.size(), '\0');
                for (qsizetype b = bytes.size() - 1; b >= 0; --b, code >>= 8)
                    bytes[b] = char(code & 0xFF);
                return bytes;
            };
            if (tokens[i + 2].kind == Token::Hex) {
                // Consecutive glyphs: the last unit of the text counts up.
                const QString start = textOfUtf16(tokens[i + 2].value);
                for (quint32 k = 0; k <= high - low && !start.isEmpty(); ++k) {
                    QString text = start;
                    // Only the last UTF-16 unit counts up: <0010> <0012> <0041> gives 0041, 0042
                    // and 0043.
                    text[text.size() - 1] = QChar(char16_t(start.back().unicode() + k));
                    add(source(low + k), text);
                }
                i += 3;
                continue;
            }
            if (tokens[i + 2].kind == Token::Open) {
                size_t j = i + 3;
                // Array texts beyond the range's length are read but dropped; i = j + 1 then steps
                // past the closing bracket.
                for (quint32 k = 0; j < tokens.size() && tokens[j].kind == Token::Hex; ++j, ++k)
                    if (k <= high - low)
                        add(source(low + k), textOfUtf16(tokens[j].value));
                i = j + 1;
                continue;
            }
        }
        // Not a map the writer makes: left alone.
        return std::nullopt;
    }
    // Nothing read differently: the caller keeps the original bytes.
    if (!changed)
        return std::nullopt;

    QByteArray sections;
    auto it = glyphs.cbegin();
    while (it != glyphs.cend()) {
        QByteArray block;
        int count = 0;
        // Sections of at most 100 entries each, so 250 glyphs give sections of 100, 100 and 50.
        for (; it != glyphs.cend() && count < 100; ++it, ++count) {
            QByteArray source(sourceBytes, '\0');
            quint32 code = it->first;
            for (int b = sourceBytes - 1; b >= 0; --b, code >>= 8)
                source[b] = char(code & 0xFF);
            block += '<' + hexOf(source) + "> <" + hexOf(utf16Of(it->second)) + ">\n";
        }
        sections += QByteArray::number(count) + " beginbfchar\n" + block + "endbfchar\n";
    }
    // The last newline goes, so the text after the final end word follows on the line as before.
    sections.chop(1);
    // Everything before the first section's line and after the last end word is kept byte for
    // byte.
    return cmap.left(lineStart) + sections + cmap.mid(last);
}

// Inflates a zlib stream with qUncompress. The size guess is 8× the input plus 1024, at most 64
// MiB: 2000 bytes guess 17024.
QByteArray inflated(const QByteArray &data)
{
    // qUncompress wants the expected size in front; it grows past a small one.
    QByteArray framed;
    const quint32 guess = quint32(qMin<qsizetype>(data.size() * 8 + 1024, 64 << 20));
    framed += char(guess >> 24);
    framed += char((guess >> 16) & 0xFF);
    framed += char((guess >> 8) & 0xFF);
    framed += char(guess & 0xFF);
    framed += data;
    return qUncompress(framed);
}

// One object of the file with its ToUnicode map mended; nothing when it
// holds none or needs no mending.
std::optional<QByteArray> mendedObject(const QByteArray &object)
{
    // The data starts after "stream" and a CRLF or an LF, whichever comes first.
    qsizetype streamAt = object.indexOf("stream\r\n");
    qsizetype dataAt = streamAt + 8;
    const qsizetype lf = object.indexOf("stream\n");
    if (lf >= 0 && (streamAt < 0 || lf < streamAt)) {
        streamAt = lf;
        dataAt = lf + 7;
    }
    if (streamAt < 0)
        return std::nullopt;
    const QString dict = QString::fromLatin1(object.left(streamAt));
    // Only a direct length: a reference such as "/Length 12 0 R" is not matched, and the object is
    // left alone.
    static const QRegularExpression lengthKey(QStringLiteral("/Length\\s+(\\d+)(?!\\d)(?!\\s+\\d+\\s+R)"));
    const QRegularExpressionMatch length = lengthKey.match(dict);
    if (!length.hasMatch())
        return std::nullopt;
    const qsizetype size = length.captured(1).toLongLong();
    // A length running past the object's bytes leaves the object unchanged.
    if (dataAt + size > object.size())
        return std::nullopt;
    const bool flate = dict.contains(QStringLiteral("/FlateDecode"));
    const QByteArray data = object.mid(dataAt, size);
    const QByteArray plain = flate ? inflated(data) : data;
    if (!plain.contains("begincmap"))
        return std::nullopt;
    const std::optional<QByteArray> mended = mendedMap(plain);
    if (!mended)
        return std::nullopt;
    // qCompress puts a 4-byte size in front; removing it leaves the zlib stream that FlateDecode
    // reads.
    const QByteArray stored = flate ? qCompress(*mended).mid(4) : *mended;
    QString newDict = dict;
    // Only the digits of /Length change; the rest of the dictionary is kept.
    newDict.replace(length.capturedStart(1), length.capturedLength(1), QString::number(stored.size()));
    return newDict.toLatin1() + object.mid(streamAt, dataAt - streamAt) + stored + object.mid(dataAt + size);
}

} // namespace

// The twins are checked first. Anything outside the radical blocks comes back unchanged, and the
// rest is found by binary search in the sorted table.
char32_t PrintedCharacterFor(char32_t codePoint)
{
    for (const auto &[twin, printed] : kTwins)
        if (twin == codePoint)
            return printed;
    if (codePoint < 0x2E80 || codePoint > 0x2FDF)
        return codePoint;
    const auto *end = std::end(kRadicals);
    const auto *at = std::lower_bound(std::begin(kRadicals), end, codePoint,
                                      [](const std::pair<char32_t, char32_t> &e, char32_t c) { return e.first < c; });
    return at != end && at->first == codePoint ? at->second : codePoint;
}

QByteArray MendPdfTextMaps(const QByteArray &pdf)
{
    // The cross-reference table the writer ends the file with: one section
    // from object 0, entries of 20 bytes.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return pdf;
    bool ok = false;
    // The offset is the first line within 24 bytes after the keyword.
    const qsizetype xref = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    // The offset must lie before startxref and point at the word "xref"; otherwise the file is
    // returned as it was.
    if (!ok || xref <= 0 || xref >= startxref || !pdf.mid(xref).startsWith("xref"))
        return pdf;
    // headEnd ends the second line, the subsection header "0 N".
    const qsizetype headEnd = pdf.indexOf('\n', pdf.indexOf('\n', xref) + 1);
    // Exactly one subsection starting at object 0 is accepted.
    const QList<QByteArray> head = pdf.mid(xref, headEnd - xref).simplified().split(' ');
    if (head.size() != 3 || head.at(1) != "0")
        return pdf;
    const qsizetype count = head.at(2).toLongLong(&ok);
    const qsizetype entriesAt = headEnd + 1;
    // Entries are 20 bytes each, so 12 entries need 240 bytes after the header.
    if (!ok || count <= 0 || entriesAt + count * 20 > pdf.size())
        return pdf;
    struct Entry {
        qsizetype number;
        qsizetype offset;
    };
    std::vector<Entry> used;
    for (qsizetype n = 0; n < count; ++n) {
        const QByteArray line = pdf.mid(entriesAt + n * 20, 20);
        // Only in-use entries, marked 'n', name objects; free ones are skipped.
        if (line.size() < 18 || line.at(17) != 'n')
            continue;
        const qsizetype offset = line.left(10).toLongLong(&ok);
        // An offset outside the body leaves the whole file unchanged.
        if (!ok || offset <= 0 || offset >= xref)
            return pdf;
        used.push_back({n, offset});
    }
    // Sorted by offset, so each object runs to the start of the next.
    std::sort(used.begin(), used.end(), [](const Entry &a, const Entry &b) { return a.offset < b.offset; });
    // The maps are the objects the fonts name as their ToUnicode.
    std::vector<bool> isMap(size_t(count), false);
    bool anyMap = false;
    // Each "/ToUnicode" followed by a number from 1 to count - 1 marks that object; digits stop
    // once the number reaches count.
    for (qsizetype at = pdf.indexOf("/ToUnicode"); at >= 0 && at < xref; at = pdf.indexOf("/ToUnicode", at + 1)) {
        qsizetype i = at + 10;
        while (i < xref && (pdf.at(i) == ' ' || pdf.at(i) == '\n' || pdf.at(i) == '\r'))
            ++i;
        qsizetype n = 0;
        const qsizetype digits = i;
        while (i < xref && pdf.at(i) >= '0' && pdf.at(i) <= '9' && n < count)
            n = n * 10 + (pdf.at(i++) - '0');
        if (i > digits && n > 0 && n < count)
            isMap[size_t(n)] = anyMap = true;
    }
    if (!anyMap)
        return pdf;

    // Each object's bytes run to the next object (or the table); a mended
    // one moves every object after it.
    QByteArray out = pdf.left(used.empty() ? xref : used.front().offset);
    std::vector<qsizetype> newOffsets(size_t(count), 0);
    bool changed = false;
    for (size_t i = 0; i < used.size(); ++i) {
        // The last object runs up to the table; anything between objects travels with the object
        // before it.
        const qsizetype end = i + 1 < used.size() ? used[i + 1].offset : xref;
        const QByteArray object = pdf.mid(used[i].offset, end - used[i].offset);
        // The offset is taken before the object is appended.
        newOffsets[size_t(used[i].number)] = out.size();
        const std::optional<QByteArray> mended = isMap[size_t(used[i].number)] ? mendedObject(object) : std::nullopt;
        changed = changed || mended.has_value();
        out += mended ? *mended : object;
    }
    // No map was mended: the original bytes are returned.
    if (!changed)
        return pdf;
    const qsizetype newXref = out.size();
    // The "xref" line and the subsection header.
    out += pdf.mid(xref, entriesAt - xref);
    for (qsizetype n = 0; n < count; ++n) {
        QByteArray line = pdf.mid(entriesAt + n * 20, 20);
        // Only in-use entries get their new 10-digit offset, zero-padded: 4321 becomes
        // "0000004321"; free entries are copied.
        if (line.at(17) == 'n')
            line.replace(0, 10, QByteArray::number(newOffsets[size_t(n)]).rightJustified(10, '0'));
        out += line;
    }
    // The trailer between the table and startxref is kept.
    out += pdf.mid(entriesAt + count * 20, startxref - (entriesAt + count * 20));
    // startxref now points at the table's new position.
    out += "startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n";
    return out;
}

// True when the file needed no change or was rewritten; false when it cannot be read or written.
bool MendPdfTextFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pdf = in.readAll();
    in.close();
    const QByteArray mended = MendPdfTextMaps(pdf);
    // No change: the file is not written.
    if (mended == pdf)
        return true;
    // QSaveFile writes a new file and renames it over the old one, so the old permissions are put
    // back afterwards.
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(mended) != mended.size() || !out.commit())
        return false;
    QFile::setPermissions(path, permissions);
    return true;
}

} // namespace quenlar
