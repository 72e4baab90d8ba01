// Which old backups go when a new one is written: the order key first, then
// the time; the file just written, files the key refuses and symbolic links
// always stay.

#include "platform/db/BackupFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

namespace {

const QDateTime kNow = QDateTime::currentDateTime();

void touch(const QString &path, int minutesAgo)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.setFileTime(kNow.addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime));
}

// "12.bkp" is ordered by its number; any other ".bkp" counts with no key
// of its own; the rest is no backup.
std::optional<QString> numberedKey(const QString &name)
{
    if (!name.endsWith(QStringLiteral(".bkp")))
        return std::nullopt;
    const QString stem = name.chopped(4);
    bool number = false;
    stem.toInt(&number);
    return number ? stem : QString();
}

} // namespace

class TestBackupFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pruning_data()
    {
        QTest::addColumn<QStringList>("files"); // name:minutes ago
        QTest::addColumn<QString>("justWritten");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("the key says which is old before the time does")
            << QStringList{"01.bkp:10", "02.bkp:20", "03.bkp:90", "04.bkp:5"} << ""
            << QStringList{"02.bkp", "03.bkp", "04.bkp"};
        QTest::newRow("names the key refuses neither count nor go")
            << QStringList{"a.txt:99", "b.BKP:98", "c.bkp:3", "d.bkp:2", "e.bkp:1"} << ""
            << QStringList{"a.txt", "b.BKP", "c.bkp", "d.bkp", "e.bkp"};
        QTest::newRow("the file just written stays, its name in any letter case")
            << QStringList{"old.bkp:500", "a.bkp:30", "b.bkp:20", "c.bkp:10"} << "OLD.bkp"
            << QStringList{"b.bkp", "c.bkp", "old.bkp"};
    }
    void pruning()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, justWritten);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        for (const QString &file : files)
            touch(dir.filePath(file.section(u':', 0, 0)), file.section(u':', 1).toInt());
        backup::pruneBackupFiles(dir.path(), 3, justWritten.isEmpty() ? QString() : dir.filePath(justWritten),
                                 numberedKey);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name), left);
    }

    // A link named like a backup is neither counted nor removed, and what
    // it points to stays, however old.
    void linksAreNeverFollowed()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        touch(elsewhere.filePath(QStringLiteral("keep.bkp")), 999);
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("keep.bkp")), dir.filePath(QStringLiteral("link.bkp"))));
        for (int i = 1; i <= 4; ++i)
            touch(dir.filePath(QStringLiteral("%1.bkp").arg(i)), 10 * i);
        const QStringList deleted = backup::pruneBackupFiles(dir.path(), 3, QString(), numberedKey);
        QCOMPARE(deleted, QStringList{QStringLiteral("1.bkp")});
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link.bkp"))).isSymLink());
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("keep.bkp"))));
    }
};

QTEST_MAIN(TestBackupFolder)
#include "tst_backup_folder.moc"
