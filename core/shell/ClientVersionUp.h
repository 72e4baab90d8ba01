#pragma once
// Client version-up from the practice's shared folder.
//
// The shared folder holds "ver.ini" (section 設定: ver, the release's
// version) and the release archive with its signature (archive name +
// ".sig", the base64 of an Ed25519 signature). The archive carries its own
// version, so an older or equal release is never installed. Nothing from the shared folder
// is run or unpacked unless its signature verifies against the public key
// this installation trusts (the system setting "verupkey", base64).

#include <QString>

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

// The version a release archive carries (0 when it carries none).
int releaseVersionOf(const QByteArray &archiveBytes);
// The version installed in the program folder: the larger of the running
// program's version and the release last unpacked there.
int installedVersion(const QString &programFolder, int programVersion);

// Reads the archive once into memory, verifies those bytes against its
// ".sig" and the key, and unpacks only those bytes into the target folder.
// Refused (nothing unpacked) when the signature is missing or does not
// verify, when the release is not newer than the installed version, or when
// an entry could leave the folder.
VersionUpResult applySignedRelease(const QString &archivePath, const QByteArray &publicKey,
                                   const QString &targetFolder, int programVersion);

// Signs an archive: writes archive + ".sig". For the release command; an
// archive that carries no version is not signed.
bool signRelease(const QString &archivePath, const QByteArray &secretKey, QString *error = nullptr);

// Packs every file below folder (executable marks kept) with the version
// entry into a gzip-compressed tar archive.
bool packRelease(const QString &archivePath, const QString &folder, int version, QString *error = nullptr);

} // namespace quenlar
