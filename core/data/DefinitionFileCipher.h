#pragma once
// The enciphered form of the basic definition file, shared by both programs.
//
// Plain form: the text as UTF-16LE with the byte-order mark FF FE and CR LF
// line ends. Stored form: the plain form run through Blowfish (CFB, so the
// length stays the same), followed by a 32-byte integrity tag: HMAC-SHA256
// under the definition key over "trevixkihon.dat\n" + the enciphered bytes.
// A file whose tag does not match (cut, altered, or written without a tag)
// is refused as damaged.

#include <QString>

namespace quenlar {

// Writes the stored form of the text atomically (temporary file, then
// rename), readable by the owner only. False when the file cannot be written.
bool EncryptTextToFile(const QString &text, const QString &key, const QString &fileName);

// Reads and deciphers the file. ok is false when the file cannot be read or
// does not carry a valid tag or plain form (a wrong key or a damaged file);
// the result is then empty.
QString DecryptFileToText(const QString &key, const QString &fileName, bool *ok = nullptr);

} // namespace quenlar
