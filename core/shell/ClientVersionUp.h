#pragma once
// Client version-up from the practice's shared folder.
//
// The shared folder holds "ver.ini" (section 設定: ver, the release's
// version) and the release archive with its signature (archive name +
// ".sig", the base64 of an Ed25519 signature). Nothing from the shared folder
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

// Verifies the archive against its ".sig" and the key, then unpacks it into
// the target folder. Refused (nothing unpacked) when the signature is
// missing or does not verify.
VersionUpResult applySignedRelease(const QString &archivePath, const QByteArray &publicKey,
                                   const QString &targetFolder);

// Signs an archive: writes archive + ".sig". For the release command.
bool signRelease(const QString &archivePath, const QByteArray &secretKey, QString *error = nullptr);

} // namespace quenlar
