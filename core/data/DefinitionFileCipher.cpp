/*
 * Turns definition text into its stored file form and back. plainForm encodes the text as UTF-16LE
 * with a byte-order mark and CR LF line ends. EncryptTextToFile enciphers that form, appends the
 * integrity tag and writes the file atomically. DecryptFileToText checks the tag first, deciphers
 * only on a match, and accepts the plain bytes only when readPlainForm finds well-formed text.
 * Writer and reader must use the same key for both the tag and the cipher.
 */
#include "core/data/DefinitionFileCipher.h"

#include "core/helpers/ParamText.h"
#include "platform/Crypto.h"

#include <QFile>
#include <QSaveFile>

namespace quenlar {

namespace {

const QByteArray kUtf16LeBom("\xFF\xFE", 2);
// The length of an HMAC-SHA256 output; the reader splits this many bytes off the end of the file.
const int kTagBytes = 32;

// The integrity tag: HMAC-SHA256 under the definition key over the
// enciphered bytes, so a cut or altered file never deciphers "cleanly".
QByteArray integrityTag(const QByteArray &cipher, const QString &key)
{
    // The fixed label placed before the cipher bytes ties the tag to this file kind; the key
    // enters as its UTF-8 bytes.
    return quenlar::hmacSha256(QByteArrayLiteral("trevixkihon.dat\n") + cipher, key.toUtf8());
}

QByteArray plainForm(const QString &text)
{
    // Splitting and rejoining turns every line end into CR LF, e.g. "a\nb" becomes "a\r\nb".
    const QString withCrLf = JoinLinesCrLf(SplitLines(text));
    QByteArray bytes = kUtf16LeBom;
    for (QChar ch : withCrLf) {
        const char16_t unit = ch.unicode();
        // Low byte first: "A" (U+0041) becomes the bytes 41 00.
        bytes.append(char(unit & 0xFF));
        bytes.append(char(unit >> 8));
    }
    return bytes;
}

// Gives false unless the bytes are the byte-order mark and whole UTF-16LE
// code units that decode without error.
bool readPlainForm(const QByteArray &bytes, QString &text)
{
    // The mark takes two bytes and each code unit two more, so an odd size can never hold whole
    // units.
    if (!bytes.startsWith(kUtf16LeBom) || bytes.size() % 2 != 0)
        return false;
    QString decoded;
    decoded.reserve((bytes.size() - 2) / 2);
    for (int i = 2; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = char16_t(uchar(bytes.at(i))) | char16_t(uchar(bytes.at(i + 1)) << 8);
        decoded.append(QChar(unit));
    }
    // A wrong key leaves stray surrogates and control characters behind.
    for (int i = 0; i < decoded.size(); ++i) {
        const QChar ch = decoded.at(i);
        if (ch.isHighSurrogate()) {
            if (i + 1 >= decoded.size() || !decoded.at(i + 1).isLowSurrogate())
                return false;
            ++i;
            continue;
        }
        if (ch.isLowSurrogate() || ch.unicode() == 0xFFFF || ch.unicode() == 0xFFFE)
            return false;
        // Control characters other than CR, LF and tab do not belong in definition text, so any of
        // them marks the deciphered bytes as bad.
        if (ch.unicode() < 0x20 && ch != u'\r' && ch != u'\n' && ch != u'\t')
            return false;
    }
    text = decoded;
    return true;
}

} // namespace

bool EncryptTextToFile(const QString &text, const QString &key, const QString &fileName)
{
    const QByteArray cipher = quenlar::blowfishEncrypt(plainForm(text), key);
    const QByteArray tag = integrityTag(cipher, key);
    // Refuses a tag of any other length, which the reader could not split off the file again.
    if (tag.size() != kTagBytes)
        return false;
    const QByteArray stored = cipher + tag;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(stored) != stored.size())
        return false;
    // The target file is replaced only when commit succeeds; any earlier return leaves the old
    // file as it was.
    return file.commit();
}

QString DecryptFileToText(const QString &key, const QString &fileName, bool *ok)
{
    // Set false first so every early return below reports failure.
    if (ok)
        *ok = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray stored = file.readAll();
    if (stored.size() < kTagBytes)
        return QString();
    const QByteArray cipher = stored.left(stored.size() - kTagBytes);
    // A file shorter than the tag, a wrong key or changed bytes fail here, before anything is
    // deciphered; the comparison does not stop at the first differing byte.
    if (!quenlar::equalInConstantTime(integrityTag(cipher, key), stored.right(kTagBytes)))
        return QString();
    const QByteArray plain = quenlar::blowfishDecrypt(cipher, key);
    QString text;
    if (!readPlainForm(plain, text))
        return QString();
    if (ok)
        *ok = true;
    return text;
}

} // namespace quenlar
