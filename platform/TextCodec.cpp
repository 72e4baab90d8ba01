#include "platform/TextCodec.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QFile>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace quenlar {

namespace {

const char kCp932[] = "windows-31j";

struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openCp932(bool stopOnUnmappable)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(kCp932, &status));
    if (U_FAILURE(status))
        return nullptr;
    if (stopOnUnmappable) {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    return converter;
}

// ICU's windows-31j is IBM-943's table, which swaps three control bytes
// (0x1A reads as U+001C, 0x1C as U+007F, 0x7F as U+001A); Windows code page
// 932, which the spreadsheets writing these files use, maps them to
// themselves. They only ever stand alone (no lead or trail byte takes these
// values), so they are put right around the converter. Found by asking the
// converter, so a table that already agrees with Windows is left alone.
struct ControlByteFix {
    char toIcu[256];    // byte as Windows means it -> byte ICU reads so
    char fromIcu[256];  // byte ICU wrote -> byte Windows writes
    bool needed = false;
};

const ControlByteFix &controlByteFix()
{
    static const ControlByteFix fix = [] {
        ControlByteFix f;
        for (int b = 0; b < 256; ++b)
            f.toIcu[b] = f.fromIcu[b] = char(b);
        UErrorCode status = U_ZERO_ERROR;
        Converter converter(ucnv_open(kCp932, &status));
        if (!converter)
            return f;
        for (const unsigned char byte : {0x1A, 0x1C, 0x7F}) {
            UChar read[2] = {0, 0};
            status = U_ZERO_ERROR;
            const char in = char(byte);
            const int32_t n = ucnv_toUChars(converter.get(), read, 2, &in, 1, &status);
            const UChar meant = read[0];
            if (U_FAILURE(status) || n != 1 || meant == byte || meant > 0x7F)
                continue;
            // ICU reads this byte as the control character meant.
            f.toIcu[meant] = char(byte);
            f.fromIcu[byte] = char(meant);
            f.needed = true;
        }
        return f;
    }();
    return fix;
}

QByteArray mapBytes(const QByteArray &bytes, const char (&table)[256])
{
    QByteArray out = bytes;
    for (char &byte : out)
        byte = table[static_cast<unsigned char>(byte)];
    return out;
}

bool hasControlBytesToFix(const QByteArray &bytes)
{
    return controlByteFix().needed
        && (bytes.contains('\x1A') || bytes.contains('\x1C') || bytes.contains('\x7F'));
}

// The bytes as ICU's table reads what Windows meant.
QByteArray forIcu(const QByteArray &bytes)
{
    return hasControlBytesToFix(bytes) ? mapBytes(bytes, controlByteFix().toIcu) : bytes;
}

// Encodes into CP932; ok is false when a character has no CP932 form.
QByteArray encodeCp932(const QString &text, bool stopOnUnmappable, bool *ok)
{
    if (ok)
        *ok = true;
    if (text.isEmpty())
        return QByteArray();
    Converter converter = openCp932(stopOnUnmappable);
    if (!converter) {
        if (ok)
            *ok = false;
        return text.toUtf8();
    }
    QByteArray out(text.size() * 2 + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucnv_fromUChars(converter.get(), out.data(), int32_t(out.size()),
                                            reinterpret_cast<const UChar *>(text.utf16()),
                                            int32_t(text.size()), &status);
    if (U_FAILURE(status)) {
        if (ok)
            *ok = false;
        return QByteArray();
    }
    out.truncate(written);
    return hasControlBytesToFix(out) ? mapBytes(out, controlByteFix().fromIcu) : out;
}

bool isCleanUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

// True when every byte sequence is a CP932 character.
bool isCleanCp932(const QByteArray &windowsBytes)
{
    const QByteArray bytes = forIcu(windowsBytes);
    Converter converter = openCp932(true);
    if (!converter)
        return false;
    QString out(bytes.size() + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()), bytes.constData(),
                  int32_t(bytes.size()), &status);
    return !U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

// Half-width katakana in CP932 (A1–DF) pair up into valid two-byte UTF-8
// ("ﾃｽ" is C3 BD, which UTF-8 reads as "ý"). Japanese text in UTF-8 always
// has three-byte characters (kana, kanji, full-width forms), so a text whose
// non-ASCII characters all lie in U+0080–U+07FF and which also decodes as
// CP932 is taken for CP932.
bool looksLikeCp932Kana(const QString &utf8Decoded, const QByteArray &bytes)
{
    bool twoByteOnly = false;
    for (const QChar ch : utf8Decoded) {
        if (ch.unicode() >= 0x800)
            return false;
        if (ch.unicode() >= 0x80)
            twoByteOnly = true;
    }
    return twoByteOnly && isCleanCp932(bytes);
}

} // namespace

int cp932CharBytes(char32_t ch)
{
    if (ch < 0x80)
        return 1;
    if (ch >= 0xFF61 && ch <= 0xFF9F)
        return 1;
    return 2;
}

int cp932Length(const QString &text)
{
    int bytes = 0;
    for (char32_t ch : text.toUcs4())
        bytes += cp932CharBytes(ch);
    return bytes;
}

QByteArray toCp932(const QString &text)
{
    return encodeCp932(text, false, nullptr);
}

QString fromCp932(const QByteArray &windowsBytes)
{
    const QByteArray bytes = forIcu(windowsBytes);
    if (bytes.isEmpty())
        return QString();
    Converter converter = openCp932(false);
    if (!converter)
        return QString::fromLatin1(bytes);
    QString out(bytes.size() + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(out.data()),
                                          int32_t(out.size()), bytes.constData(), int32_t(bytes.size()),
                                          &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return QString();
    out.truncate(written);
    return out;
}

bool fitsCp932(const QString &text)
{
    bool ok = true;
    encodeCp932(text, true, &ok);
    return ok;
}

QString decodeSystemText(const QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.mid(bom.size()));
    if (isCleanUtf8(bytes)) {
        const QString utf8 = QString::fromUtf8(bytes);
        if (!looksLikeCp932Kana(utf8, bytes))
            return utf8;
    }
    return fromCp932(bytes);
}

bool isSystemText(const QByteArray &bytes)
{
    return !bytes.contains('\0') && (isCleanUtf8(bytes) || isCleanCp932(bytes));
}

QByteArray encodeSystemText(const QString &text)
{
    bool ok = true;
    const QByteArray cp932 = encodeCp932(text, true, &ok);
    if (ok)
        return cp932;
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QStringList splitTextLines(const QString &text)
{
    // Lines are cut out whole: definitions of hundreds of lines are read at
    // every redraw of a preview.
    QStringList lines;
    const qsizetype n = text.size();
    const QChar *chars = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = chars[i];
        if (ch == u'\r' || ch == u'\n') {
            lines << text.mid(start, i - start);
            if (ch == u'\r' && i + 1 < n && chars[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QString readSystemTextFile(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return QString();
    }
    if (ok)
        *ok = true;
    return decodeSystemText(file.readAll());
}

bool writeSystemTextFile(const QString &path, const QString &text)
{
    // Every line ended by CR LF, whatever breaks the text came with.
    QString normalised;
    for (const QString &line : splitTextLines(text))
        normalised += line + QStringLiteral("\r\n");

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(encodeSystemText(normalised));
    return file.commit();
}

} // namespace quenlar
