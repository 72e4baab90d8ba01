// The client updater: replaces the files of the program folder from the
// signed release archive in the shared folder, as "ver.ini" of the program
// folder names it, then starts the main program of the program folder again
// (the one the version-up has just replaced).
#include "core/data/StartupRecord.h"
#include "core/shell/ClientVersionUp.h"
#include "core/helpers/Files.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

using namespace quenlar;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    quenlar::initRootFolder(QCoreApplication::arguments());
    const QString programFolder = quenlar::programFolder();
    const QString ini = programFolder + QStringLiteral("/ver.ini");
    const QString shared = IniReadString(ini, QStringLiteral("設定"), QStringLiteral("共有パス"), QString());
    const QString archiveName = IniReadString(ini, QStringLiteral("設定"), QStringLiteral("ARC"), quenlar::kClientArchiveName);
    QTextStream err(stderr);
    if (shared.isEmpty() || archiveName.contains(u'/') || archiveName.contains(u'\\')) {
        err << "ver.ini does not name a shared folder and archive\n";
        return 1;
    }
    const quenlar::VersionUpResult result = quenlar::applySignedRelease(
        AddTrailingBackslash(shared) + archiveName, quenlar::trustedReleaseKey(), programFolder,
        quenlar::kProgramVersion);
    err << result.message << '\n';
    const QFileInfo desk(programFolder + QStringLiteral("/quenlardesk"));
    if (desk.isFile() && desk.isExecutable())
        QProcess::startDetached(desk.filePath(), QCoreApplication::arguments().mid(1));
    return result.ok ? 0 : 1;
}
