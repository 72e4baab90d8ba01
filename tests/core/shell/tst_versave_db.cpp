// The version write-back into the basic definition file and this
// computer's SET_T row, once a run.
#include "support/ModuleFixture.h"

#include "core/shell/MainMenuWindow.h"
#include "core/data/StartupRecord.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/shell/ProgramStart.h"
#include "core/helpers/ParamText.h"

#include <QFileInfo>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

class TestVersave : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesVersionOnce_data();
    void writesVersionOnce();
};

void TestVersave::writesVersionOnce_data()
{
    QTest::addColumn<QString>("update");     // section 更新 as the setup left it
    QTest::addColumn<bool>("written");
    QTest::newRow("no ver") << "\r\n\r\n[更新]\r\nインストール日付=20261201" << true;
    QTest::newRow("older ver") << "\r\n\r\n[更新]\r\nver=30100" << true;
    QTest::newRow("same ver") << "\r\n\r\n[更新]\r\nver=30189" << false;
    QTest::newRow("newer ver") << "\r\n\r\n[更新]\r\nver=40000" << false;
}

void TestVersave::writesVersionOnce()
{
    QFETCH(QString, update);
    QFETCH(bool, written);
    DBSeti = DBSeti_r{};
    QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), ModuleOptions().claimedBy(QStringLiteral("PC1")));
    DBSeti.programFolder = m.db.folder();
    basicDefinitionText = QStringLiteral("[定義]\r\nタイプ=ローカル版\r\n[END]") + update;
    const QString file = m.db.filePath(kBasicDefinitionFileName);

    StartupTexts texts;
    texts.buttonCaptions = QStringLiteral("データ表,予約,データ表2,集計,抽出,電話帳").split(u',');
    TAMinmenuF window(texts);
    window.versave();
    QCOMPARE(QFileInfo::exists(file), written);
    QCOMPARE(m.rows().ownNumber(QStringLiteral("n")), written ? 30189 : 0);
    if (!written)
        return;
    bool ok = false;
    const QString text = DecryptFileToText(DefinitionFileKey(), file, &ok);
    QVERIFY(ok);
    QCOMPARE(GetSectionValue(text, QStringLiteral("更新"), QStringLiteral("ver")), QStringLiteral("30189"));
    QCOMPARE(GetSectionValue(text, QStringLiteral("定義"), QStringLiteral("タイプ")), QStringLiteral("ローカル版"));

    // Once a run: a second activation does not write again.
    QFile::remove(file);
    window.versave();
    QVERIFY(!QFileInfo::exists(file));
}

QTEST_MAIN(TestVersave)
#include "tst_versave_db.moc"
