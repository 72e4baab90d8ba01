// Entry of the setup program.
//
//   quenlarinst --local [--root FOLDER]   makes a local installation without
//                                          asking anything (used by ./run)
//   quenlarinst --check [--root FOLDER]   exit 0 when the installation can
//                                          start; 3 nothing installed, 4 the
//                                          basic definition file is damaged,
//                                          5 the local database is missing
//                                          (the reason on standard error)
#include "platform/Paths.h"
#include "setup/LocalInstallation.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace quenlar;

int main(int argc, char **argv)
{
    // The unattended forms need no display.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenlarinst"));
    const QStringList arguments = QCoreApplication::arguments();
    quenlar::initRootFolder(arguments);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.contains(QStringLiteral("--check"))) {
        const InstallationCheck check = CheckInstallation();
        if (check.status != 0)
            err << check.message << '\n';
        return check.status;
    }
    if (arguments.contains(QStringLiteral("--local"))) {
        const LocalInstallResult result = InstallLocal();
        (result.ok ? out : err) << result.message << '\n';
        return result.ok ? 0 : 1;
    }
    err << "usage: quenlarinst --local|--check [--root FOLDER]\n";
    return 2;
}
