#pragma once
// Our layer over libgcrypt: password hashes, the Blowfish stream cipher of
// the basic definition file, and random bytes.

#include <QByteArray>
#include <QString>

namespace quenlar {

// Initialises libgcrypt once; every function here calls it.
void ensureCryptoReady();

QByteArray randomBytes(int count);

// Salted PBKDF2-SHA256 hashes, stored with a marker prefix so a stored value
// tells whether it is a hash or a text left in the clear by an old version.
QString hashPassword(const QString &password);
bool isPasswordHash(const QString &stored);
// True when the password matches the stored value: a hash, or (once, until
// the caller replaces it by its hash) a clear text compared exactly.
bool verifyPassword(const QString &password, const QString &stored);
// The same for passwords compared without letter case: the text is
// upper-cased before it is hashed or compared.
QString hashPasswordNoCase(const QString &password);
bool verifyPasswordNoCase(const QString &password, const QString &stored);
// The form in which a caseless password is kept: a hash stays as it is, a
// clear text becomes its hash, an empty text stays empty (no password).
QString storedPasswordNoCase(const QString &storedOrClear);

// Blowfish in CFB mode: the output has the length of the input, nothing is
// added. The key bytes are derived from the key text (SHA-256 of its UTF-8).
QByteArray blowfishEncrypt(const QByteArray &plain, const QString &keyText);
QByteArray blowfishDecrypt(const QByteArray &cipher, const QString &keyText);

// HMAC-SHA256 (32 bytes; empty when libgcrypt refuses).
QByteArray hmacSha256(const QByteArray &data, const QByteArray &key);
// Compares without leaking where two byte strings differ.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b);

// SHA-512 of every byte (64 bytes).
QByteArray sha512(const QByteArray &data);

// Ed25519 signatures: 32-byte keys, 64-byte signatures. libgcrypt takes the
// message as an S-expression datum whose length it keeps in 16 bits, so a
// longer message would be signed and checked as a part of itself: these
// take short messages only (a digest, say) and refuse anything longer than
// kEd25519MaxMessage. Large data is signed through its digest.
constexpr qsizetype kEd25519MaxMessage = 1024;
struct Ed25519KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};
Ed25519KeyPair generateEd25519KeyPair();
// Empty when the key is not a usable secret key or the message is too long.
QByteArray ed25519Sign(const QByteArray &message, const QByteArray &secretKey);
// False as well for a message too long to be checked whole.
bool ed25519Verify(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey);

} // namespace quenlar
