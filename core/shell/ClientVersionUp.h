#pragma once
// Client version-up from the practice's shared folder.
//
// The shared folder holds "ver.ini" (section 設定: ver, the release's
// version) and the release archive with its signature (archive name +
// ".sig": a marker, then the base64 of an Ed25519 signature over a digest of
// every byte of the archive). The archive carries its own version, so an
// older or equal release is never installed. Nothing from the shared folder
// is run or unpacked unless its signature verifies against the public key
// this installation trusts (the system setting "verupkey", base64).

#include <QString>

#include <functional>

namespace quenlar {

// The archive name the updater reads from "ver.ini".
inline const QString kClientArchiveName = QStringLiteral("kartearc.cab");

struct VersionUpNotice {
    bool enabled = false;      // the menu item クライアントバージョンアップ実行
    QString message;           // shown when enabled
    int sharedVersion = 0;
};

// What the activation tells a client about a newer release in the shared folder.
VersionUpNotice checkSharedVersion(const QString &sharedFolder, int programVersion);

// Writes the program folder's "ver.ini" for the updater (共有パス, ARC).
bool writeUpdaterIni(const QString &programFolder, const QString &sharedFolder);

struct VersionUpResult {
    bool ok = false;
    QString message;
};

// The trusted public key of this installation (empty when none is set).
QByteArray trustedReleaseKey();

// The file at the top of a release archive that holds its version number
// (an integer such as 30190). Being inside the archive, it is signed with it;
// unpacked, it tells the program folder's installed release.
inline const QString kReleaseVersionEntry = QStringLiteral("quenlar-release.ver");

// The main program a release must carry at its top: a release packed with
// its folder's name in front ("new/quenlardesk") would replace nothing.
inline const QString kReleaseMainProgram = QStringLiteral("quenlardesk");

// The first line of a release's ".sig" file names how it was signed;
// signatures of builds before it (the bare base64 of a signature over the
// archive itself, which covered only part of a large one) are refused.
inline const QByteArray kReleaseSignatureMarker = QByteArrayLiteral("quenlar-release-ed25519-sha512 ");

// The ".sig" file of an archive (empty when the key cannot sign): Ed25519
// over a domain-separated SHA-512 digest of every byte.
QByteArray releaseSignatureFile(const QByteArray &archiveBytes, const QByteArray &secretKey);
enum class ReleaseSignature { Valid, Invalid, OldForm };
ReleaseSignature checkReleaseSignature(const QByteArray &archiveBytes, const QByteArray &signatureFile,
                                       const QByteArray &publicKey);

// The version a release archive carries (0 when it carries none).
int releaseVersionOf(const QByteArray &archiveBytes);
// The version installed in the program folder: the larger of the running
// program's version and the release last unpacked there.
int installedVersion(const QString &programFolder, int programVersion);

// Called before each change a version-up makes to the program folder, with
// what it is about to do ("unpack", "keep <file>", "place <file>", …); false
// makes that change fail. Tests cut or fail a version-up at every step so.
using VersionUpStepHook = std::function<bool(const QString &step)>;

// Reads the archive once into memory, verifies those bytes against its
// ".sig" and the key, and unpacks only those bytes into the target folder.
// Refused (nothing unpacked) when the signature is missing, made the old way
// or does not verify, when the release is not newer than the installed
// version, when it does not carry the main program at its top, or when an
// entry could leave the folder.
// The whole release is unpacked beside the installed files first; then each
// file replaces the installed one in one rename (the release's version entry
// last), the replaced files kept until all are in place. A switch that fails
// is undone; one cut short (a kill, a power cut) is finished by the next run,
// which then reports the version-up as complete.
VersionUpResult applySignedRelease(const QString &archivePath, const QByteArray &publicKey,
                                   const QString &targetFolder, int programVersion,
                                   const VersionUpStepHook &hook = {});

// What the next run found of a version-up cut short: nothing, work left
// before or after the switch (tidied away), a switch it finished, an undo it
// completed, or a journal it could not carry out.
enum class VersionUpRecovery { Nothing, Tidied, Finished, Undone, Failed };
// Finishes a switch that was cut short, completes an undo that was, or
// tidies away what was left before or after the switch.
VersionUpRecovery finishInterruptedVersionUp(const QString &targetFolder, const VersionUpStepHook &hook = {},
                                             QString *error = nullptr);

// Signs an archive: writes archive + ".sig". For the release command; an
// archive that carries no version is not signed.
bool signRelease(const QString &archivePath, const QByteArray &secretKey, QString *error = nullptr);

// Packs every file below folder (executable marks kept) with the version
// entry into a gzip-compressed tar archive, named as they lie in the folder
// however the folder is given. A folder without the main program at its top
// is refused.
bool packRelease(const QString &archivePath, const QString &folder, int version, QString *error = nullptr);

} // namespace quenlar
