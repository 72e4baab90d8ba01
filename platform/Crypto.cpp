/*
 * Wraps libgcrypt behind Qt byte arrays: PBKDF2-SHA256 password hashes in a "marker, iterations,
 * salt, hash" text form, Blowfish CFB with a key hashed from text, HMAC-SHA256, SHA-512, random
 * bytes, and Ed25519 keys and signatures. Each function that calls into libgcrypt first runs
 * ensureCryptoReady, either directly or through a helper, so the library is initialised no matter
 * which function a caller reaches first. Failures come back as an empty byte array or false rather
 * than as error codes. S-expression handles are owned by the small Sexp holder, so early returns
 * release them.
 */
#include "platform/Crypto.h"

#include <QStringList>

#include <gcrypt.h>

#include <mutex>

namespace quenlar {

namespace {

// isPasswordHash tells a hash from clear text by this prefix alone.
const QString kHashMarker = QStringLiteral("$pbkdf2-sha256$");
// Written into each new hash; verifyPassword reads the count back from the stored text, so
// changing this affects only hashes made afterwards.
const unsigned long kIterations = 60000;
// PBKDF2 output length in bytes, the size of a SHA-256 digest.
const int kHashBytes = 32;

// PBKDF2-SHA256 over the password's UTF-8 bytes; an empty result means libgcrypt returned an
// error, and callers treat that as no match.
QByteArray derive(const QString &password, const QByteArray &salt, unsigned long iterations)
{
    ensureCryptoReady();
    const QByteArray secret = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    const gpg_error_t err = gcry_kdf_derive(secret.constData(), size_t(secret.size()), GCRY_KDF_PBKDF2,
                                            GCRY_MD_SHA256, salt.constData(), size_t(salt.size()), iterations,
                                            size_t(out.size()), out.data());
    return err ? QByteArray() : out;
}

// ORs the XOR of every byte pair, so the loop's length depends only on the size and not on where
// the first difference lies; only a size mismatch returns early. Example: "ab" against "ac" leaves
// diff 0x01, so the result is false.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// Whatever its length, the key text becomes a fixed 32-byte key: the SHA-256 digest of its UTF-8.
QByteArray blowfishKey(const QString &keyText)
{
    ensureCryptoReady();
    const QByteArray text = keyText.toUtf8();
    QByteArray digest(32, '\0');
    gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), text.constData(), size_t(text.size()));
    return digest;
}

// Shared body of encryption and decryption. The 8-byte IV is Blowfish's block size. An empty input
// skips the cipher call and returns an empty array, and any libgcrypt failure also returns empty,
// so callers cannot tell the two apart.
QByteArray blowfishCfb(const QByteArray &input, const QString &keyText, bool encrypt)
{
    ensureCryptoReady();
    gcry_cipher_hd_t handle = nullptr;
    if (gcry_cipher_open(&handle, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_CFB, 0))
        return QByteArray();
    const QByteArray key = blowfishKey(keyText);
    const QByteArray iv(8, '\0');
    QByteArray output(input.size(), '\0');
    // The key and then the IV must be set before the cipher runs; && stops at the first failure.
    bool ok = !gcry_cipher_setkey(handle, key.constData(), size_t(key.size()))
        && !gcry_cipher_setiv(handle, iv.constData(), size_t(iv.size()));
    if (ok && !input.isEmpty()) {
        ok = encrypt ? !gcry_cipher_encrypt(handle, output.data(), size_t(output.size()), input.constData(),
                                            size_t(input.size()))
                     : !gcry_cipher_decrypt(handle, output.data(), size_t(output.size()), input.constData(),
                                            size_t(input.size()));
    }
    // Reached on every path after a successful open, failures included, so the handle is always
    // closed.
    gcry_cipher_close(handle);
    return ok ? output : QByteArray();
}

} // namespace

void ensureCryptoReady()
{
    // call_once runs the setup exactly once, even when several threads arrive first at the same
    // moment.
    static std::once_flag once;
    std::call_once(once, [] {
        // libgcrypt wants the version check as its first call; nullptr asks for no minimum
        // version.
        gcry_check_version(nullptr);
        // Both controls must come before initialisation is declared finished.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

QByteArray randomBytes(int count)
{
    ensureCryptoReady();
    QByteArray bytes(count, '\0');
    gcry_randomize(bytes.data(), size_t(count), GCRY_STRONG_RANDOM);
    return bytes;
}

// Layout: the marker, then "60000", "$", 24 base64 characters of the 16-byte salt, "$", and 44
// characters of the 32-byte hash. Base64 never produces "$", so verifyPassword can split on it.
QString hashPassword(const QString &password)
{
    const QByteArray salt = randomBytes(16);
    const QByteArray hash = derive(password, salt, kIterations);
    return kHashMarker + QString::number(kIterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
        + QString::fromLatin1(hash.toBase64());
}

bool isPasswordHash(const QString &stored)
{
    return stored.startsWith(kHashMarker);
}

bool verifyPassword(const QString &password, const QString &stored)
{
    if (!isPasswordHash(stored))
        return constantTimeEqual(password.toUtf8(), stored.toUtf8());
    // After the marker exactly three parts must remain: iterations, salt and hash; any other count
    // is false.
    const QStringList parts = stored.mid(kHashMarker.size()).split(u'$');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const unsigned long iterations = parts.at(0).toULong(&ok);
    // Zero iterations is refused here, before it reaches libgcrypt.
    if (!ok || iterations == 0)
        return false;
    // fromBase64 reports no error here, so a damaged field is caught only by the final comparison.
    const QByteArray salt = QByteArray::fromBase64(parts.at(1).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray actual = derive(password, salt, iterations);
    // An empty derive result never matches, even when the stored hash decodes to empty as well.
    return !actual.isEmpty() && constantTimeEqual(actual, expected);
}

QString hashPasswordNoCase(const QString &password)
{
    // Upper-casing first means "abc" and "ABC" give hashes that verify alike.
    return hashPassword(password.toUpper());
}

bool verifyPasswordNoCase(const QString &password, const QString &stored)
{
    if (isPasswordHash(stored))
        return verifyPassword(password.toUpper(), stored);
    // A stored clear text is upper-cased too, so a stored "secret" matches "SeCrEt".
    return constantTimeEqual(password.toUpper().toUtf8(), stored.toUpper().toUtf8());
}

QString storedPasswordNoCase(const QString &storedOrClear)
{
    // Passing a hash through unchanged means a second call never hashes a hash.
    if (storedOrClear.isEmpty() || isPasswordHash(storedOrClear))
        return storedOrClear;
    return hashPasswordNoCase(storedOrClear);
}

// A failure to open, to set the key or to read the digest gives an empty tag; once open, the
// handle is closed on every path.
QByteArray hmacSha256(const QByteArray &data, const QByteArray &key)
{
    ensureCryptoReady();
    gcry_md_hd_t handle = nullptr;
    if (gcry_md_open(&handle, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC))
        return QByteArray();
    QByteArray tag;
    if (!gcry_md_setkey(handle, key.constData(), size_t(key.size()))) {
        gcry_md_write(handle, data.constData(), size_t(data.size()));
        const unsigned char *digest = gcry_md_read(handle, GCRY_MD_SHA256);
        if (digest)
            tag = QByteArray(reinterpret_cast<const char *>(digest), 32);
    }
    gcry_md_close(handle);
    return tag;
}

bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    return constantTimeEqual(a, b);
}

QByteArray sha512(const QByteArray &data)
{
    ensureCryptoReady();
    QByteArray digest(64, '\0');
    gcry_md_hash_buffer(GCRY_MD_SHA512, digest.data(), data.constData(), size_t(data.size()));
    return digest;
}

QByteArray blowfishEncrypt(const QByteArray &plain, const QString &keyText)
{
    return blowfishCfb(plain, keyText, true);
}

QByteArray blowfishDecrypt(const QByteArray &cipher, const QString &keyText)
{
    return blowfishCfb(cipher, keyText, false);
}

namespace {

// Owns one S-expression handle and releases it when leaving scope, so each early return in the
// signing code frees what was built.
struct Sexp {
    gcry_sexp_t handle = nullptr;
    ~Sexp() { gcry_sexp_release(handle); }
};

// The bytes of a token's value inside an S-expression ("q", "d", "r", "s").
QByteArray tokenData(gcry_sexp_t list, const char *token)
{
    Sexp found;
    // Index 1 of the found sub-list is the value after the token name; the bytes are copied into
    // the QByteArray before the sub-list is released.
    found.handle = gcry_sexp_find_token(list, token, 0);
    if (!found.handle)
        return QByteArray();
    size_t length = 0;
    const char *data = gcry_sexp_nth_data(found.handle, 1, &length);
    return data ? QByteArray(data, qsizetype(length)) : QByteArray();
}

// libgcrypt may hand the public point back with the 0x40 prefix of the
// compressed form; the raw key is the last 32 bytes.
QByteArray raw32(const QByteArray &value)
{
    return value.size() > 32 ? value.right(32) : value;
}

} // namespace

// If any libgcrypt step fails, both fields come back empty, so callers must check them.
Ed25519KeyPair generateEd25519KeyPair()
{
    ensureCryptoReady();
    Ed25519KeyPair pair;
    Sexp params;
    Sexp key;
    if (gcry_sexp_build(&params.handle, nullptr, "(genkey (ecc (curve Ed25519) (flags eddsa)))"))
        return pair;
    if (gcry_pk_genkey(&key.handle, params.handle))
        return pair;
    pair.publicKey = raw32(tokenData(key.handle, "q"));
    pair.secretKey = tokenData(key.handle, "d");
    return pair;
}

QByteArray ed25519Sign(const QByteArray &message, const QByteArray &secretKey)
{
    ensureCryptoReady();
    // Sizes are checked before anything is built: the secret key must be exactly 32 bytes.
    if (secretKey.size() != 32 || message.size() > kEd25519MaxMessage)
        return QByteArray();
    Sexp key;
    Sexp data;
    Sexp signature;
    // %b takes an int length followed by a pointer.
    if (gcry_sexp_build(&key.handle, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                        int(secretKey.size()), secretKey.constData()))
        return QByteArray();
    if (gcry_sexp_build(&data.handle, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        int(message.size()), message.constData()))
        return QByteArray();
    if (gcry_pk_sign(&signature.handle, data.handle, key.handle))
        return QByteArray();
    const QByteArray r = tokenData(signature.handle, "r");
    const QByteArray s = tokenData(signature.handle, "s");
    // r followed by s gives the 64-byte signature that ed25519Verify splits back at byte 32.
    if (r.size() != 32 || s.size() != 32)
        return QByteArray();
    return r + s;
}

bool ed25519Verify(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey)
{
    ensureCryptoReady();
    if (signature.size() != 64 || publicKey.size() != 32 || message.size() > kEd25519MaxMessage)
        return false;
    Sexp key;
    Sexp data;
    Sexp sig;
    if (gcry_sexp_build(&key.handle, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                        int(publicKey.size()), publicKey.constData()))
        return false;
    if (gcry_sexp_build(&data.handle, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        int(message.size()), message.constData()))
        return false;
    // The first 32 bytes go in as r and the last 32 as s, the inverse of ed25519Sign.
    if (gcry_sexp_build(&sig.handle, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.constData(), 32,
                        signature.constData() + 32))
        return false;
    // Any nonzero code, including a badly encoded key or signature, counts as not verified.
    return gcry_pk_verify(sig.handle, data.handle, key.handle) == 0;
}

} // namespace quenlar
