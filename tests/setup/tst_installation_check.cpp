// What "quenlarinst --check" answers, and a damaged basic definition file
// that a local installation must not overwrite.
#include "core/data/DefinitionFileCipher.h"
#include "core/shell/ProgramStart.h"
#include "platform/db/Schema.h"
#include "setup/LocalInstallation.h"
#include "support/FakeServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

class TestInstallationCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkAnswersEachState();
};

void TestInstallationCheck::checkAnswersEachState()
{
    QTemporaryDir root;
    qputenv("QUENLAR_ROOT", root.path().toUtf8());
    ScopedServices services;
    services.clock(std::make_unique<test::FakeClock>(QDate(2026, 12, 14)));

    QCOMPARE(CheckInstallation().status, kExitNoDefinitionFile);
    LocalInstallOptions options;
    options.computerName = QStringLiteral("PC1");
    const LocalInstallResult installed = InstallLocal(options);
    QVERIFY2(installed.ok, qPrintable(installed.message));
    QCOMPARE(CheckInstallation().status, 0);

    // A file cut short: damaged, and a second installation leaves it alone.
    const QString definition = root.filePath(QStringLiteral("quenlardesk/trevixkihon.dat"));
    QFile file(definition);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray whole = file.readAll();
    QVERIFY(file.resize(whole.size() - 40));
    file.close();
    const InstallationCheck damaged = CheckInstallation();
    QCOMPARE(damaged.status, kExitDamagedDefinitionFile);
    QVERIFY(damaged.message.contains(QStringLiteral("壊れています")));
    QVERIFY(!InstallLocal(options).ok);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), whole.left(whole.size() - 40));
    file.close();

    // The whole file again, but the database gone.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(whole);
    file.close();
    QCOMPARE(CheckInstallation().status, 0);
    QVERIFY(QFile::remove(schema::localDatabasePath(root.filePath(QStringLiteral("quenlardesk/trevixdata")))));
    QCOMPARE(CheckInstallation().status, kExitNoDatabase);
    qunsetenv("QUENLAR_ROOT");
}

QTEST_MAIN(TestInstallationCheck)
#include "tst_installation_check.moc"
