#pragma once
// TLS on the practice's database server, turned on only where it will hold:
// a certificate and key in place (made self-signed with the operator's
// consent), the setting changed, the settings reloaded, and a connection
// that demands TLS proving it. A server that cannot prove it is left as it
// was found, so its next start cannot fail on a missing certificate.

#include "platform/db/DbSession.h"

#include <QString>

#include <functional>

namespace quenlar {

struct TlsSetup {
    bool on = false;      // a connection that demanded TLS was accepted
    bool changed = false; // the server's configuration was changed (and holds)
    QString note;         // why TLS is off and what to do; empty when on
};

struct TlsOptions {
    // The practice's login over TCP (host, port, role, password): what proves TLS.
    DbParams practiceLogin;
    // Asked when the server has no certificate: true lets the setup make a
    // self-signed one.
    std::function<bool()> consentToMakeCertificate;
    QString computerName; // goes into the certificate's name
    int proofWaitMs = 5000;
};

// admin: a superuser's session on the server of this computer.
TlsSetup ensureServerTls(DbSession &admin, const TlsOptions &options);

// Whether a login that demands TLS gets in; for a login without a password,
// whether the server asks for it over TLS.
bool tlsProven(const DbParams &login);

// A self-signed certificate and its key (PEM) from openssl, through the
// application's process launcher; false with the reason when it cannot.
bool makeSelfSignedCertificate(const QString &computerName, QByteArray *certificatePem, QByteArray *keyPem,
                               QString *error);

// Writes the pair into folder for the user that owns folder, mode 0600,
// never through a link and never over an existing file; possible as that
// user or as root. False with the reason.
bool writeCertificateFiles(const QString &folder, const QByteArray &certificatePem, const QByteArray &keyPem,
                           QString *error);

// The names the pair gets in the server's data folder.
QString placedCertificateName();
QString placedKeyName();

} // namespace quenlar
