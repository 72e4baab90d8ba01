// Signs release archives for the client version-up.
//   quenlarsign keygen SECRET_FILE      writes the secret key and prints the
//                                       public key (the "verupkey" setting)
//   quenlarsign sign SECRET_FILE ARCHIVE writes ARCHIVE.sig (the archive must
//                                       carry its version entry)
//   quenlarsign release SECRET_FILE VERSION ARCHIVE FOLDER
//                                       packs FOLDER with the version entry
//                                       into ARCHIVE (tar.gz) and signs it
#include "core/shell/ClientVersionUp.h"
#include "platform/Crypto.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace quenlar;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() == 3 && args.at(1) == u"keygen") {
        const quenlar::Ed25519KeyPair pair = quenlar::generateEd25519KeyPair();
        QFile file(args.at(2));
        if (pair.secretKey.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            err << "cannot write a new secret key file " << args.at(2) << '\n';
            return 1;
        }
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(pair.secretKey.toBase64() + '\n');
        out << "verupkey=" << pair.publicKey.toBase64() << '\n';
        return 0;
    }
    if (args.size() == 4 && args.at(1) == u"sign") {
        QFile file(args.at(2));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << args.at(2) << '\n';
            return 1;
        }
        QString error;
        if (!quenlar::signRelease(args.at(3), QByteArray::fromBase64(file.readAll().trimmed()), &error)) {
            err << error << '\n';
            return 1;
        }
        out << args.at(3) << ".sig\n";
        return 0;
    }
    if (args.size() == 6 && args.at(1) == u"release") {
        QFile file(args.at(2));
        bool numeric = false;
        const int version = args.at(3).toInt(&numeric);
        if (!file.open(QIODevice::ReadOnly) || !numeric || version <= 0) {
            err << "cannot read " << args.at(2) << " or the version " << args.at(3) << " is no positive number\n";
            return 1;
        }
        QString error;
        if (!quenlar::packRelease(args.at(4), args.at(5), version, &error)
            || !quenlar::signRelease(args.at(4), QByteArray::fromBase64(file.readAll().trimmed()), &error)) {
            err << error << '\n';
            return 1;
        }
        out << args.at(4) << '\n' << args.at(4) << ".sig\n";
        return 0;
    }
    err << "usage: quenlarsign keygen SECRET_FILE | sign SECRET_FILE ARCHIVE"
           " | release SECRET_FILE VERSION ARCHIVE FOLDER\n";
    return 2;
}
