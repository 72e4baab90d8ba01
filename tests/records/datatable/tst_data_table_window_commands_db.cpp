// The data table's commands and keys offscreen on both engines, with
// stand-ins for the windows it opens (they record the parameter text they
// were handed and answer as the real window would): adding and deleting
// through the record input form, the fiscal-year lock, the enlargement and
// mark keys, the data print and the fields of marked rows.

#include "support/DataTablePractice.h"
#include "support/PrintJobCalls.h"
#include "support/WindowFixture.h"
#include "support/StandInWindows.h"
#include "core/data/AccountRequests.h"

#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/listwindows/CellActions.h"
#include "core/listwindows/ListExports.h"
#include "printing/definitions/CheckedRowsPrint.h"
#include "printing/definitions/PrintTemplates.h"
#include "core/speech/GridSpeech.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "records/datatable/DataTableWindow.h"
#include "platform/TextCodec.h"

#include <QAction>
#include <QMenu>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

const QString kComputer = QStringLiteral("PC1");

// Registers the stand-ins for the test and removes them afterwards.
struct StandIns {
    StandIn recordForm, print, itemised;
    StandIns()
    {
        FormDispatcher::instance().registerForm(QStringLiteral("入力フォーム"), [this] { return new StandInForm(&recordForm); });
        FormDispatcher::instance().registerForm(QStringLiteral("印刷"), [this] { return new StandInForm(&print); });
        FormDispatcher::instance().registerForm(QStringLiteral("明細付領収書期間入力"),
                                                [this] { return new StandInForm(&itemised); });
    }
    ~StandIns()
    {
        FormDispatcher::instance().registerForm(QStringLiteral("入力フォーム"), {});
        FormDispatcher::instance().registerForm(QStringLiteral("印刷"), {});
        FormDispatcher::instance().registerForm(QStringLiteral("明細付領収書期間入力"), {});
    }
};

ModuleOptions options(int mode = 0)
{
    return ModuleOptions().lastingTablesOnly().withFreshCaches().inMode(mode);
}

void prepare(ConnectedModule &m)
{
    prepareDataTableWindow(m, kComputer);
}

QString value(const QString &text, const char *key)
{
    return GetSectionValue(text, QStringLiteral("設定"), QString::fromUtf8(key));
}

bool shown(const FakeDialogs &dialogs, const QString &part)
{
    for (const auto &box : dialogs.shown)
        if (box.text.contains(part))
            return true;
    return false;
}

} // namespace

class TestDataTableWindowCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;
    FakeSpeech *m_speech = nullptr;
    FakeDialogs *m_dialogs = nullptr;

    QString said() { return takeSpoken(*m_speech, AD4->voiceQueue()).join(u'|'); }

    // Opens the window on patient 1 (山田, the last of three) with its newest records.
    std::unique_ptr<TMainF> openOnYamada()
    {
        auto w = openWindow<TMainF>(DataTableRequest{1}.toText());
        if (w)
            w->timer2().stop();
        return w;
    }

    static void enter(TMainF *w, int grid)
    {
        w->grid(grid)->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(w->currentGrid(), grid);
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<WindowFixture>(QDate(2024, 4, 1));
        m_speech = m_fixture->speech;
        m_dialogs = m_fixture->dialogs;
    }
    void cleanup() { m_fixture.reset(); }

    // F2 in the chief complaints hands the form the patient and complaint;
    // after the form's OK the cursor rests on the new chief complaint (sorted
    // first, not the newest) and the treatments show its none. Viewing and
    // closing without change refills nothing. Timer2 runs again either way.
    void addPutsTheCursorOnTheNewRecord_data() { addEngineRows(); }
    void addPutsTheCursorOnTheNewRecord()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options(1));
        prepare(m);
        StandIns standIns;
        int added = 0;
        standIns.recordForm.act = [&] {
            added = int(AD4->session().insertReturning(
                QStringLiteral("INSERT INTO karte_t (kkid, timeline) VALUES (?, ?)"), {1, 20231201},
                QStringLiteral("karteid")));
            answerCall(RecordRequest::Answer{.id = added});
        };
        auto w = openOnYamada();
        QVERIFY(w);
        enter(w.get(), 2);
        QCOMPARE(w->cursorKey(2).complaintId, 2);
        QTest::keyClick(w->grid(2), Qt::Key_F2);
        QCOMPARE(standIns.recordForm.texts.size(), 1);
        const QString text = standIns.recordForm.texts.first();
        QCOMPARE(value(text, "命令"), QStringLiteral("追加"));
        QCOMPARE(value(text, "gindex"), QStringLiteral("2"));
        QCOMPARE(value(text, "kkid"), QStringLiteral("1"));
        QCOMPARE(value(text, "krid"), QStringLiteral("2"));
        QCOMPARE(value(text, "hizuke"), QStringLiteral("20240301"));
        QCOMPARE(w->rowCount(2), 3);
        QCOMPARE(w->grid(2)->gridRow(), 1);
        QCOMPARE(w->cursorKey(2).complaintId, added);
        QCOMPARE(w->rowCount(3), 0);
        QVERIFY(w->timer2().isActive());

        // Viewing: the form closes without registering.
        w->timer2().stop();
        standIns.recordForm.act = [] {};
        QTest::keyClick(w->grid(2), Qt::Key_Up);
        QTest::keyClick(w->grid(2), Qt::Key_Return);
        QCOMPARE(standIns.recordForm.texts.size(), 2);
        QCOMPARE(value(standIns.recordForm.texts.last(), "命令"), QStringLiteral("閲覧"));
        QCOMPARE(w->rowCount(2), 3);
        QVERIFY(w->timer2().isActive());
    }

    // The form deleted the patient at the cursor: the patients are refilled
    // and the cursor goes to the row that followed, never the stale id.
    void deletionLeavesNoStaleSelection_data() { addEngineRows(); }
    void deletionLeavesNoStaleSelection()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        StandIns standIns;
        standIns.recordForm.act = [] {
            AD4->session().exec(QStringLiteral("DELETE FROM user_t WHERE kkid = 2"));
            answerCall(RecordRequest::Answer{.deleted = true});
        };
        auto w = openWindow<TMainF>(DataTableRequest{2}.toText());
        QVERIFY(w);
        QCOMPARE(w->cursorKey(1).patientId, 2);
        QTest::keyClick(w->grid(1), Qt::Key_F3);
        QCOMPARE(value(standIns.recordForm.texts.value(0), "idno"), QStringLiteral("2"));
        QCOMPARE(w->rowCount(1), 2);
        QCOMPARE(w->cursorKey(1).patientId, 1);
        QCOMPARE(w->rowCount(2), 2);
        QCOMPARE(w->cursorKey(2).complaintId, 2);
    }

    // 住所CSV書き出し writes the marked patients, or every patient listed.
    void addressExportTakesTheMarkedElseAllPatients_data() { addEngineRows(); }
    void addressExportTakesTheMarkedElseAllPatients()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        auto exported = [] {
            QFile file(AddressCsvPath(QStringLiteral("カルテ")));
            return file.open(QIODevice::ReadOnly) ? fromCp932(file.readAll()) : QString();
        };
        m_dialogs->defaultAnswer = DialogAnswer::Yes;
        auto w = openOnYamada();
        QVERIFY(w);
        w->HensyuCon(70);
        QCOMPARE(m_dialogs->shown.last().text, QStringLiteral("書き出しが完了しました"));
        QString text = exported();
        QCOMPARE(text.count(QStringLiteral("\r\n")), 4);   // the titles and three patients
        for (const char *name : {"山田花子", "田中一郎", "青木三郎"})
            QVERIFY2(text.contains(QString::fromUtf8(name)), name);

        QTest::keyClick(w->grid(1), Qt::Key_Space);
        w->HensyuCon(70);
        text = exported();
        QCOMPARE(text.count(QStringLiteral("\r\n")), 2);
        QVERIFY(text.contains(QStringLiteral("山田花子")));
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }

    // In client mode the fiscal-year lock refuses correcting a chief
    // complaint dated before the year: its message, and no form. A patient
    // has no date and is corrected.
    void fiscalLockRefusesCorrection()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options(2));
        prepare(m);
        kihon.fiscalLockOn = true;
        kihon.fiscalLockFrom = 20240401;
        kihon.fiscalLockTo = 20250331;
        StandIns standIns;
        auto w = openOnYamada();
        QVERIFY(w);
        enter(w.get(), 2);
        said();
        QTest::keyClick(w->grid(2), Qt::Key_F3);
        QVERIFY(standIns.recordForm.texts.isEmpty());
        QVERIFY(shown(*m_dialogs, QStringLiteral("過ぎていますので編集できません")));
        enter(w.get(), 1);
        QTest::keyClick(w->grid(1), Qt::Key_F3);
        QCOMPARE(standIns.recordForm.texts.size(), 1);
    }

    // F5 opens the simple extraction only where its menu would: not from
    // the treatments, where the extraction menu is disabled.
    void aKeyActsOnlyWhereItsMenuItemWould()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        StandIn extraction;
        FormDispatcher::instance().registerForm(QStringLiteral("簡易抽出"), [&extraction] { return new StandInForm(&extraction); });
        auto w = openOnYamada();
        QVERIFY(w);
        enter(w.get(), 3);
        QVERIFY(!w->menuItem(QStringLiteral("Tyu0"))->isEnabled());
        said();
        QTest::keyClick(w->grid(3), Qt::Key_F5);
        QVERIFY(extraction.texts.isEmpty());
        QVERIFY(said().contains(QStringLiteral("使用できません")));
        enter(w.get(), 1);
        QTest::keyClick(w->grid(1), Qt::Key_F5);
        QCOMPARE(extraction.texts.size(), 1);
        FormDispatcher::instance().registerForm(QStringLiteral("簡易抽出"), {});
    }

    // The keys of the menu items act exactly where their items would, also
    // on a window that has not built its menus yet (as it is until it is
    // first shown) and with no menu ever opened: a key whose item is hidden
    // or disabled is refused aloud and runs nothing.
    void menuKeysActBeforeAnyMenuIsOpened_data()
    {
        QTest::addColumn<int>("grid");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("effect");   // what the command does; empty: refused
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        QTest::newRow("F2 adds") << 1 << int(Qt::Key_F2) << none << "Addg" << "form";
        QTest::newRow("Ctrl+F2 adds a family member") << 1 << int(Qt::Key_F2) << ctrl << "add2g" << "form";
        QTest::newRow("F3 corrects") << 1 << int(Qt::Key_F3) << none << "teiseig" << "form";
        QTest::newRow("Enter views") << 1 << int(Qt::Key_Return) << none << "teiseig" << "form";
        QTest::newRow("Ctrl+A marks all") << 1 << int(Qt::Key_A) << ctrl << "searthen5" << "marks";
        QTest::newRow("F5 extracts") << 1 << int(Qt::Key_F5) << none << "tyusyutu1" << "extraction";
        QTest::newRow("Shift+F3 without the cell-width menu") << 1 << int(Qt::Key_F3) << shift << "cellWg" << "";
        QTest::newRow("Ctrl+F4 off a memo column") << 1 << int(Qt::Key_F4) << ctrl << "memoopen" << "";
        QTest::newRow("Ctrl+Enter marks the treatments") << 3 << int(Qt::Key_Return) << ctrl << "sejyutuitirang"
                                                         << "marks";
        QTest::newRow("F5 not from the treatments") << 3 << int(Qt::Key_F5) << none << "tyusyutu1" << "";
    }
    void menuKeysActBeforeAnyMenuIsOpened()
    {
        QFETCH(int, grid);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, item);
        QFETCH(QString, effect);
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        StandIns standIns;
        StandIn extraction;
        FormDispatcher::instance().registerForm(QStringLiteral("簡易抽出"), [&extraction] { return new StandInForm(&extraction); });
        std::unique_ptr<TMainF> w;
        if (grid == 1) {
            w = std::make_unique<TMainF>(DataTableRequest{1}, WindowContext::ofRun());
            w->timer2().stop();
        } else {
            w = openOnYamada();
            QVERIFY(w);
            enter(w.get(), grid);
        }
        said();
        QTest::keyClick(w->grid(grid), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const QString spoken = said();
        FormDispatcher::instance().registerForm(QStringLiteral("簡易抽出"), {});
        QCOMPARE(standIns.recordForm.texts.size(), effect == u"form" ? 1 : 0);
        QCOMPARE(extraction.texts.size(), effect == u"extraction" ? 1 : 0);
        QCOMPARE(w->markCount() > 0, effect == u"marks");
        QCOMPARE(spoken.contains(QStringLiteral("使用できません")), effect.isEmpty());
        if (!effect.isEmpty())
            return;
        // A refused key's item cannot be chosen from the menus either.
        QAction *action = w->menuItem(item);
        QVERIFY(action);
        bool usable = action->isEnabled() && action->isVisible();
        for (auto *menu = qobject_cast<QMenu *>(action->parent()); menu; menu = qobject_cast<QMenu *>(menu->parent()))
            usable = usable && menu->menuAction()->isEnabled() && menu->menuAction()->isVisible();
        QVERIFY(!usable);
    }

    // On a window just shown, with no menu ever opened and not one turn of
    // the event loop since, Alt and a menu's letter opens that menu with its
    // items, and the item's letter runs the item: never a letter gone past
    // an empty menu to the bar.
    void menuLettersWorkFromTheFirstKey_data()
    {
        QTest::addColumn<int>("menuLetter");
        QTest::addColumn<int>("itemLetter");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Alt+F C imports a CSV file") << int(Qt::Key_F) << int(Qt::Key_C) << "file0" << "csv";
        QTest::newRow("Alt+E A adds") << int(Qt::Key_E) << int(Qt::Key_A) << "searthen0" << "form";
        QTest::newRow("Alt+E U corrects") << int(Qt::Key_E) << int(Qt::Key_U) << "searthen0" << "form";
    }
    void menuLettersWorkFromTheFirstKey()
    {
        QFETCH(int, menuLetter);
        QFETCH(int, itemLetter);
        QFETCH(QString, menu);
        QFETCH(QString, effect);
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        StandIns standIns;
        auto *chooser = m_fixture->services.fileChooser(std::make_unique<FakeFileChooser>());
        TMainF w(DataTableRequest{1}, WindowContext::ofRun());
        w.timer2().stop();
        // The first key comes before the window has had a turn of its own.
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(menuLetter), Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QCOMPARE(popup->objectName(), menu);
        QTest::keyClick(popup, Qt::Key(itemLetter));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(chooser->titles, effect == u"csv" ? QStringList{QStringLiteral("CSVデータの取り込み")} : QStringList());
        QCOMPARE(standIns.recordForm.texts.size(), effect == u"form" ? 1 : 0);
    }

    void enlargementKeysWrap()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        auto w = openOnYamada();
        QVERIFY(w);
        said();
        QTest::keyClick(w->grid(1), Qt::Key_PageUp, Qt::AltModifier);
        QCOMPARE(kihon.enlargementLevel, 8);
        QVERIFY(said().contains(QStringLiteral("拡大 7")));
        QCOMPARE(w->cursorKey(1).patientId, 1);
        // Saved at once.
        const QString stored = m.db.session()
                                   .scalar(QStringLiteral("SELECT memo3 FROM set_t WHERE s = ?"), {kComputer})
                                   .toString();
        QVERIFY2(!stored.isEmpty(), "settings not saved");
        QTest::keyClick(w->grid(1), Qt::Key_F6);
        QCOMPARE(kihon.enlargementLevel, 1);
        QVERIFY(said().contains(QStringLiteral("拡大　標準")));
        // The menu item of the current level does nothing but speak the row.
        w->HensyuCon(51);
        QCOMPARE(kihon.enlargementLevel, 1);
        QVERIFY(!said().contains(QStringLiteral("拡大")));
    }

    // Space on a treatment with a receipt number is refused while the
    // receipt column is shown, and marks it while hidden; Ctrl+A marks all.
    void marksInTheTreatments()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        kihon.receiptNumberShown = true;
        {
            auto w = openOnYamada();
            QVERIFY(w);
            enter(w.get(), 3);
            said();
            QTest::keyClick(w->grid(3), Qt::Key_Space);
            QVERIFY(said().contains(QStringLiteral("領収書ﾅﾝﾊﾞｰあり")));
            QVERIFY(w->grid(3)->markedRows().isEmpty());
        }
        kihon.receiptNumberShown = false;
        auto w = openOnYamada();
        QVERIFY(w);
        enter(w.get(), 3);
        QTest::keyClick(w->grid(3), Qt::Key_Space);
        QCOMPARE(w->grid(3)->markedRows(), QList<int>{3});
        QCOMPARE(w->markCount(), 1);
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("山田花子様 ")));
        QCOMPARE(w->menuItem(QStringLiteral("set4"))->text(), QStringLiteral("施術領収書発行"));
        QTest::keyClick(w->grid(3), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->grid(3)->markedRows().size(), 3);
        QVERIFY(!w->menuItem(QStringLiteral("searthen5"))->isEnabled());
        QVERIFY(w->menuItem(QStringLiteral("searthen6"))->isEnabled());
        // A second Ctrl+A finds 全データ選択 disabled: nothing is done, and
        // the operator hears why.
        said();
        QTest::keyClick(w->grid(3), Qt::Key_A, Qt::ControlModifier);
        const QString again = said();
        QVERIFY(!again.contains(QStringLiteral("全て選択")));
        QVERIFY2(again.contains(QStringLiteral("全データ選択 使用できません")), qPrintable(again));

        // The receipt is handed the marked treatments; recorded, they are
        // read again, unmarked: the caption counts no marks either.
        StandIn receipt;
        qsizetype handed = -1;
        receipt.act = [&handed] {
            const FormCall *call = FormCall::current();
            const ReceiptRequest *request = call ? call->request<ReceiptRequest>() : nullptr;
            handed = request ? request->treatmentIds.size() : -1;
            test::answerCall(true);
        };
        FormDispatcher::instance().registerForm(QStringLiteral("領収書"), [&receipt] { return new StandInForm(&receipt); });
        QAction item(QStringLiteral("領収書"));
        w->insatuClick(&item);
        FormDispatcher::instance().registerForm(QStringLiteral("領収書"), {});
        QCOMPARE(receipt.texts.size(), 1);
        QCOMPARE(handed, 3);
        QVERIFY(w->grid(3)->markedRows().isEmpty());
        QCOMPARE(w->markCount(), 0);
        QVERIFY2(!w->windowTitle().contains(QStringLiteral("ﾁｪｯｸ")), qPrintable(w->windowTitle()));
        QVERIFY(w->menuItem(QStringLiteral("searthen5"))->isEnabled());
    }

    // A receipt with no treatment marked opens no receipt of 0 yen, in any
    // grid, nor when the marks are gone since the menu was drawn (the grid
    // was read again under it): the operator is told.
    void receiptWithoutMarksSaysSo_data()
    {
        QTest::addColumn<int>("grid");
        QTest::addColumn<bool>("marksGone");
        QTest::newRow("patients") << 1 << false;
        QTest::newRow("chief complaints") << 2 << false;
        QTest::newRow("treatments") << 3 << false;
        QTest::newRow("marks gone under the menu") << 3 << true;
    }
    void receiptWithoutMarksSaysSo()
    {
        QFETCH(int, grid);
        QFETCH(bool, marksGone);
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        kihon.receiptNumberShown = false;
        auto w = openOnYamada();
        QVERIFY(w);
        enter(w.get(), grid);
        if (marksGone) {
            QTest::keyClick(w->grid(3), Qt::Key_Space);
            QCOMPARE(w->menuItem(QStringLiteral("set4"))->text(), QStringLiteral("施術領収書発行"));
            for (int r : w->grid(3)->markedRows())
                w->grid(3)->setCell(0, r, GridSpeech::markedCell(w->grid(3)->cell(0, r), false));
        } else {
            QCOMPARE(w->menuItem(QStringLiteral("set4"))->text(), QStringLiteral("領収書発行"));
        }
        StandIn receipt;
        FormDispatcher::instance().registerForm(QStringLiteral("領収書"), [&receipt] { return new StandInForm(&receipt); });
        QAction item(QStringLiteral("領収書"));
        said();
        w->insatuClick(&item);
        FormDispatcher::instance().registerForm(QStringLiteral("領収書"), {});
        QVERIFY(receipt.texts.isEmpty());
        QVERIFY2(shown(*m_dialogs, QStringLiteral("チェックした施術がありません。")), qPrintable(said()));
    }

    // An address print takes the address from the record: the postcode
    // and the address lines print though the grid shows neither.
    void addressPrintTakesTheAddressFromTheRecord_data() { addEngineRows(); }
    void addressPrintTakesTheAddressFromTheRecord()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, options());
        prepare(m);
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("UPDATE user_t SET postcode1 = ?, jyusyo1 = ? WHERE kkid = 1"),
               {QStringLiteral("154-0015"), QStringLiteral("東京都世田谷区桜新町2丁目12-5")});
        CommonPrintSettings = DefaultCommonPrintSettings();
        s.exec(QStringLiteral("INSERT INTO set_t (key, s, s1, s2, s3, n, memo1) VALUES ('印刷設定', ?, ?, '', '', 0, ?)"),
               {QStringLiteral("葉書設定"), QStringLiteral("年賀状"), DefaultPrintDefinition(QStringLiteral("葉書設定"))});
        StandIns standIns;
        QString recordData;
        standIns.print.act = [&recordData] { recordData = test::currentPrintJob()->recordData; };
        auto w = openOnYamada();
        QVERIFY(w);
        QAction *postcard = nullptr;
        for (QAction *item : w->submenu(QStringLiteral("atena0"))->findChildren<QAction *>())
            if (item->text() == u"年賀状")
                postcard = item;
        QVERIFY(postcard);
        QTest::keyClick(w->grid(1), Qt::Key_Space);
        w->AtenaClick(postcard);
        QCOMPARE(standIns.print.texts.size(), 1);
        QVERIFY2(recordData.contains(QStringLiteral("\r\npostcode1=1540015\r\n")), qPrintable(recordData));
        QVERIFY(recordData.contains(QStringLiteral("\r\njyusyo1=東京都世田谷区桜新町2丁目12-5\r\n")));
        QVERIFY(recordData.contains(QStringLiteral("\r\nnamae1=山田花子\r\n")));
        QCOMPARE(recordData.count(QStringLiteral("namae1=")), 1);
    }

    // The data print needs exactly one marked row; it prints the cursor
    // rows of the grids up to the current one.
    void dataPrintNeedsOneMark()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        m.db.session().exec(QStringLiteral("INSERT INTO set_t (key, s, memo1) VALUES ('印刷設定', 'データプリント', ?)"),
                            {QStringLiteral("[印刷基本]\r\n用紙サイズ=A4\r\n[END]\r\n[1]\r\nnamae1=氏名\r\n[END]\r\n"
                                            "[2]\r\ntimeline=初診日\r\n[END]")});
        StandIns standIns;
        auto w = openOnYamada();
        QVERIFY(w);
        w->HensyuCon(115);
        QVERIFY(shown(*m_dialogs, QStringLiteral("チェックは１つだけにしてください。")));
        QVERIFY(standIns.print.texts.isEmpty());

        QTest::keyClick(w->grid(1), Qt::Key_Space);
        w->HensyuCon(115);
        QCOMPARE(standIns.print.texts.size(), 1);
        const QString text = standIns.print.texts.first();
        QVERIFY2(text.contains(QStringLiteral("[データ]\r\n《患者》\r\n氏名 山田花子\r\n[END]")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("《主訴》")));

        QTest::keyClick(w->grid(1), Qt::Key_Up);
        QTest::keyClick(w->grid(1), Qt::Key_Space);
        m_dialogs->shown.clear();
        w->HensyuCon(115);
        QVERIFY(shown(*m_dialogs, QStringLiteral("チェックは１つだけにしてください。")));
        QCOMPARE(standIns.print.texts.size(), 1);
    }

    // A menu command acts on the marks the operator saw when choosing it:
    // the focus coming back to the grid as the menu closes (menu bar by Alt,
    // or a popup) is no new entry that would clear the mark-dependent items.
    void menuChoiceKeepsTheMarks()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        StandIns standIns;
        auto w = openOnYamada();
        QVERIFY(w);
        enter(w.get(), 1);
        QTest::keyClick(w->grid(1), Qt::Key_Space);
        QCOMPARE(w->markCount(), 1);
        QAction *itemised = w->menuItem(QStringLiteral("meisairyosyug"));
        QVERIFY(itemised->isEnabled());
        for (const Qt::FocusReason reason : {Qt::MenuBarFocusReason, Qt::PopupFocusReason}) {
            w->grid(1)->clearFocus();
            w->grid(1)->setFocus(reason);
            QVERIFY2(itemised->isEnabled(), qPrintable(QString::number(reason)));
            QVERIFY(w->menuItem(QStringLiteral("atena0"))->isEnabled());
        }
        // Leaving and entering the same grid again keeps what its marks allow.
        w->grid(1)->clearFocus();
        w->grid(1)->setFocus(Qt::OtherFocusReason);
        QVERIFY(itemised->isEnabled());
        bool receiptMode = false;
        standIns.itemised.act = [&receiptMode] {
            const PeriodRequest *request = FormCall::current()->request<PeriodRequest>();
            receiptMode = request && request->receipt;
        };
        itemised->trigger();
        QCOMPARE(standIns.itemised.texts.size(), 1);
        QVERIFY(standIns.itemised.texts.first().contains(QStringLiteral("山田")));
        QVERIFY(receiptMode);   // the receipts' three dates, not the totals' two
    }

    // The grid's column kinds and the shared list helpers count columns
    // alike: a marked row prints under its own fields and the date column
    // of the treatments is read as a date.
    void markedRowsKeepTheirFields()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"), options());
        prepare(m);
        auto w = openOnYamada();
        QVERIFY(w);
        SpokenGrid *patients = w->grid(1);
        QTest::keyClick(patients, Qt::Key_Space);
        const QString data = CheckedRowsPrintData(*patients, patients->markedRows(), patients->columnKinds());
        QVERIFY2(data.contains(QStringLiteral("\r\nnamae1=山田花子\r\n")), qPrintable(data));
        QVERIFY(!data.contains(QStringLiteral("No=")));
        QCOMPARE(GridSpeech::columnKind(w->grid(3)->columnKinds(), 1), CellKind::Date);
    }
};

QTEST_MAIN(TestDataTableWindowCommands)
#include "tst_data_table_window_commands_db.moc"
