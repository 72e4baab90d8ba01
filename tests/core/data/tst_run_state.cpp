// The run state's reset: every piece a run changes goes back to its value at
// program start, whatever a case left in it, and the data module it points
// at is left to its owner.

#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/RunState.h"
#include "core/data/StartupRecord.h"
#include "core/data/ListSettings.h"

#include <QtTest>

using namespace quenlar;

class TestRunState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resetPutsEveryPieceBack()
    {
        TAD4 module;
        module.setMode(2);
        kihon.typingEcho = false;   // starts true: a reset that zeroes would miss it
        loginSession.userName = QStringLiteral("管理者");
        kihon.today = 20261214;
        DBSeti.mode = 1;
        DBSeti.computerSettingName = QStringLiteral("PC1");
        basicDefinitionText = QStringLiteral("[定義]\r\nタイプ=ローカル版\r\n[END]");
        basicDefinitionFile = QStringLiteral("/tmp/trevixkihon.dat");
        AD4 = &module;
        for (int n = 0; n <= kDefinitionWindowCount; ++n) {
            TeigiGdat[n].windowTitle = QStringLiteral("窓%1").arg(n);
            TeigiGdat[n].fields.append(mmc{});
        }
        CommonPrintSettings = QStringLiteral("[印刷種別]");
        DisplayPeriodFrom = 20240601;
        DisplayPeriodTo = 20240630;

        ResetRunState();

        QVERIFY(kihon.typingEcho);
        QVERIFY(loginSession.userName.isEmpty());
        QCOMPARE(kihon.today, 0);
        QCOMPARE(DBSeti.mode, 0);
        QVERIFY(DBSeti.computerSettingName.isEmpty());
        QVERIFY(basicDefinitionText.isEmpty());
        QVERIFY(basicDefinitionFile.isEmpty());
        QCOMPARE(AD4, nullptr);
        for (int n = 0; n <= kDefinitionWindowCount; ++n) {
            QVERIFY(TeigiGdat[n].windowTitle.isEmpty());
            QVERIFY(TeigiGdat[n].fields.isEmpty());
        }
        QVERIFY(CommonPrintSettings.isEmpty());
        QCOMPARE(DisplayPeriodFrom, 0);
        QCOMPARE(DisplayPeriodTo, 0);
        // The module was the caller's and is still there.
        QCOMPARE(module.mode(), 2);
    }
};

QTEST_MAIN(TestRunState)
#include "tst_run_state.moc"
