// The version write-back into the basic definition file and this
// computer's SET_T row, once a run.
#include "support/ModuleFixture.h"

#include "core/shell/MainMenuWindow.h"
#include "core/data/StartupRecord.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/shell/ProgramStart.h"
#include "core/helpers/ParamText.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

// Tests TAMinmenuF::versave, which writes the program version into the definition file's 更新
// section and into this computer's SET_T row.
class TestVersave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesVersionOnce_data();
    void writesVersionOnce();
    void writesBackTheFileThatWasRead();
};

void TestVersave::writesVersionOnce_data()
{
    QTest::addColumn<QString>("update");     // section 更新 as the setup left it
    QTest::addColumn<bool>("written");
    // written is true only when ver is missing or below the program version 30189; an equal or
    // newer ver leaves both the file and the row alone.
    QTest::newRow("no ver") << "\r\n\r\n[更新]\r\nインストール日付=20261201" << true;
    QTest::newRow("older ver") << "\r\n\r\n[更新]\r\nver=30100" << true;
    QTest::newRow("same ver") << "\r\n\r\n[更新]\r\nver=30189" << false;
    QTest::newRow("newer ver") << "\r\n\r\n[更新]\r\nver=40000" << false;
}

void TestVersave::writesVersionOnce()
{
    QFETCH(QString, update);
    QFETCH(bool, written);
    // A module fixture on SQLite; its 定義設定 row gets s = PC1 so that it matches the computer
    // setting name set below.
    QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"));
    m.db.session().exec(QStringLiteral("UPDATE set_t SET s = 'PC1' WHERE key = '定義設定'"));
    DBSeti = DBSeti_r{};
    DBSeti.computerSettingName = QStringLiteral("PC1");
    // The definition file is written into the fixture's folder, so whether it exists afterwards
    // shows whether versave wrote.
    DBSeti.programFolder = m.db.folder();
    // The update section follows [END], as the setup leaves it.
    basicDefinitionText = QStringLiteral("[定義]\r\nタイプ=ローカル版\r\n[END]") + update;
    const QString file = m.db.filePath(kBasicDefinitionFileName);

    StartupTexts texts;
    texts.buttonCaptions = QStringLiteral("データ表,予約,データ表2,集計,抽出,電話帳").split(u',');
    TAMinmenuF window(texts);
    window.versave();
    QCOMPARE(QFileInfo::exists(file), written);
    const int n = m.db.session().scalar(QStringLiteral("SELECT n FROM set_t WHERE key = '定義設定' AND s = 'PC1'")).toInt();
    // The row's n gets 30189 only when the file is written.
    QCOMPARE(n, written ? 30189 : 0);
    if (!written)
        return;
    bool ok = false;
    // The rewritten file keeps the values of the other sections.
    const QString text = DecryptFileToText(DefinitionFileKey(), file, &ok);
    QVERIFY(ok);
    QCOMPARE(GetSectionValue(text, QStringLiteral("更新"), QStringLiteral("ver")), QStringLiteral("30189"));
    QCOMPARE(GetSectionValue(text, QStringLiteral("定義"), QStringLiteral("タイプ")), QStringLiteral("ローカル版"));

    // Once a run: a second activation does not write again.
    QFile::remove(file);
    // The same window again: the file stays absent.
    window.versave();
    QVERIFY(!QFileInfo::exists(file));
}

void TestVersave::writesBackTheFileThatWasRead()
{
    QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"));
    // The start reads its definition file from the program folder under this root.
    qputenv("QUENLAR_ROOT", m.db.folder().toUtf8());
    const QString program = m.db.filePath(QStringLiteral("quenlardesk"));
    QDir().mkpath(program);
    // Only the upper-case name is written.
    const QString upper = program + QStringLiteral("/TREVIXKIHON.DAT");
    QVERIFY(EncryptTextToFile(QStringLiteral("[定義]\r\nタイプ=ローカル版\r\ndataph=data\r\n[END]"), DefinitionFileKey(), upper));
    DBSeti = DBSeti_r{};
    basicDefinitionText.clear();
    // Cleared so that only this start's read can fill them.
    basicDefinitionFile.clear();
    const StartupResult start = RunProgramStart({});
    QVERIFY(!start.terminate);

    StartupTexts texts;
    texts.buttonCaptions = QStringLiteral("データ表,予約,データ表2,集計,抽出,電話帳").split(u',');
    TAMinmenuF window(texts);
    window.versave();
    // Unset before the checks, since a failing check returns early.
    qunsetenv("QUENLAR_ROOT");
    // Still a single file under the upper-case name: versave wrote back to the file the start read
    // and made no lower-case copy.
    QCOMPARE(QDir(program).entryList(QDir::Files), QStringList{QStringLiteral("TREVIXKIHON.DAT")});
    bool ok = false;
    QCOMPARE(GetSectionValue(DecryptFileToText(DefinitionFileKey(), upper, &ok), QStringLiteral("更新"), QStringLiteral("ver")),
             QStringLiteral("30189"));
    QVERIFY(ok);
}

QTEST_MAIN(TestVersave)
#include "tst_versave_db.moc"
