/*
 * Tests of the path helpers. The root folder comes from the QUENLAR_ROOT variable, a --root
 * argument or the home folder. Paths are matched against the files on disk without regard to
 * letter case, and a temporary work folder is kept private and removed. modeOf and touch let the
 * tests read permission bits and create files together with their folders.
 */
#include "platform/Paths.h"

#include <QtTest>

#include <sys/stat.h>

using namespace quenlar;

namespace {

int modeOf(const QString &path)
{
    struct stat st;
    // Returns -1 for a missing path, so a comparison with an expected mode fails.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Keeps only the permission bits and drops the file type, so a private folder reads as 0700.
    return int(st.st_mode & 0777);
}

void touch(const QString &path)
{
    // Parent folders are created first, since opening the file with QFile does not create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rootOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("root");
        QTest::newRow("separate") << QStringList{"quenlardesk", "--root", "/srv/q"} << "/srv/q";
        QTest::newRow("joined") << QStringList{"quenlardesk", "--root=/srv/q"} << "/srv/q";
        QTest::newRow("absent") << QStringList{"quenlardesk", "-x"} << "";
        // --root as the last argument has no value and gives an empty root, as if the option were
        // absent.
        QTest::newRow("no value") << QStringList{"quenlardesk", "--root"} << "";
    }
    void rootOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, root);
        QCOMPARE(quenlar::rootOptionOf(arguments), root);
    }

    void rootFolderOrder()
    {
        // The variable is saved and removed so the fallback and the option can be tested; it is
        // put back at the end.
        const QByteArray savedEnv = qgetenv("QUENLAR_ROOT");
        qunsetenv("QUENLAR_ROOT");
        quenlar::initRootFolder({});
        // With neither the variable nor the option, the root is quenlar under the home folder.
        QCOMPARE(quenlar::rootFolder(), QDir::homePath() + "/quenlar");

        quenlar::initRootFolder({"quenlardesk", "--root", "/srv/option/"});
        // The trailing slash of the option's value is dropped.
        QCOMPARE(quenlar::rootFolder(), QStringLiteral("/srv/option"));
        QCOMPARE(quenlar::programFolder(), QStringLiteral("/srv/option/quenlardesk"));

        qputenv("QUENLAR_ROOT", "/srv/env");
        // No new initRootFolder call is made, so the variable is read on each call rather than
        // fixed at initialisation.
        QCOMPARE(quenlar::rootFolder(), QStringLiteral("/srv/env")); // the environment wins

        // Clears the option so later tests see no --root.
        quenlar::initRootFolder({});
        if (savedEnv.isEmpty())
            qunsetenv("QUENLAR_ROOT");
        else
            qputenv("QUENLAR_ROOT", savedEnv);
    }

    void findFileNoCase()
    {
        QTemporaryDir tmp;
        touch(tmp.filePath("Youbindic/Dic.TXT"));
        touch(tmp.filePath("image/a.jpg"));
        // Both spellings exist side by side, as Linux allows, so a name that exists exactly as
        // written has to be preferred.
        touch(tmp.filePath("image/A.JPG"));

        QCOMPARE(quenlar::findFileNoCase(tmp.path(), "youbindic/dic.txt"), tmp.filePath("Youbindic/Dic.TXT"));
        // Backslashes in the relative name act as separators.
        QCOMPARE(quenlar::findFileNoCase(tmp.path(), "YOUBINDIC\\dic.txt"), tmp.filePath("Youbindic/Dic.TXT"));
        // The spelling that exists as written wins over another case.
        QCOMPARE(quenlar::findFileNoCase(tmp.path(), "image/A.JPG"), tmp.filePath("image/A.JPG"));
        QCOMPARE(quenlar::findFileNoCase(tmp.path(), "image/a.jpg"), tmp.filePath("image/a.jpg"));
        // Missing parts keep the spelling given, below the matched folder.
        QCOMPARE(quenlar::findFileNoCase(tmp.path(), "YOUBINDIC/new.txt"), tmp.filePath("Youbindic/new.txt"));
        QCOMPARE(quenlar::resolvePathNoCase(tmp.filePath("youbindic/DIC.txt")), tmp.filePath("Youbindic/Dic.TXT"));
        // A path that matches nothing on disk comes back unchanged.
        QCOMPARE(quenlar::resolvePathNoCase(tmp.filePath("none/x.txt")), tmp.filePath("none/x.txt"));
    }

    // A folder name may hold a backslash on Linux: a whole path keeps it as a
    // letter, a name the system gives below a folder still reads it as a separator.
    void backslashInAPath()
    {
        QTemporaryDir tmp;
        const QString root = tmp.filePath("a\\b");
        touch(root + "/Quenlardesk/Trevixkihon.dat");
        // This file lies where a\b would lead if the backslash were read as a separator, and the
        // expected result must not point into it.
        touch(tmp.filePath("a/b/quenlardesk/trevixkihon.dat")); // what reading it as a separator finds
        QCOMPARE(quenlar::resolvePathNoCase(root + "/quenlardesk/trevixkihon.dat"),
                 root + "/Quenlardesk/Trevixkihon.dat");
        // A path whose folders do not exist keeps its backslash as written.
        QCOMPARE(quenlar::resolvePathNoCase(tmp.filePath("c\\d/new")), tmp.filePath("c\\d/new"));
        // In the relative name the backslash is a separator again, while the root keeps its own
        // backslash.
        QCOMPARE(quenlar::findFileNoCase(root, "quenlardesk\\trevixkihon.dat"), root + "/Quenlardesk/Trevixkihon.dat");
    }

    void tempWorkFolder()
    {
        QString folder;
        QString file;
        {
            quenlar::TempWorkFolder work;
            QVERIFY(work.isValid());
            folder = work.path();
            // The work folder is open to its owner only.
            QCOMPARE(modeOf(folder), 0700);
            file = work.writeFile("print.txt", "abc");
            QCOMPARE(file, work.filePath("print.txt"));
            // Files written into it can be read and written by the owner only.
            QCOMPARE(modeOf(file), 0600);
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(in.readAll(), QByteArray("abc"));
        }
        // Leaving scope removes both the file and the folder.
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_MAIN(TestPaths)
#include "tst_paths.moc"
