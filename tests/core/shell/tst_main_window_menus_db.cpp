// The main window's buttons and menus: the server-settings password, the
// shared folder, the settings menu, the print and title menus, the windows
// the buttons and menu items open.
#include "support/MainWindowFixture.h"

#include "core/data/AccountRequests.h"
#include "core/data/PrintRequests.h"
#include "core/helpers/ParamText.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/RuntimeControls.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

#include <functional>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Returns the first plain item of the menu whose data converts to the tag, skipping submenu
// entries; a null menu or no match gives nullptr. An item with no data converts to 0, so tag 0
// would match any untagged item.
QAction *itemWithTag(QMenu *menu, int tag)
{
    if (!menu)
        return nullptr;
    for (QAction *a : menu->actions())
        if (!a->menu() && a->data().toInt() == tag)
            return a;
    return nullptr;
}

// Collects every action's text in menu order, including submenu entries and separators, so the
// count also shows whether a rebuild added items.
QStringList captions(QMenu *menu)
{
    QStringList list;
    for (const QAction *a : menu->actions())
        list << a->text();
    return list;
}

// A field of the settings record by name, as a number.
int settingOf(const TKihon &k, const QString &field)
{
    // Built once on first call. Booleans are turned into 0 or 1 so that a row can compare them
    // with the plain ints of its expected values. A field name not in the table gives an empty
    // std::function, and calling that throws std::bad_function_call.
    static const QHash<QString, std::function<int(const TKihon &)>> fields{
        {"textShown", [](const TKihon &r) { return int(r.textShown); }},
        {"enlargedInput", [](const TKihon &r) { return int(r.enlargedInput); }},
        {"noticeSpeech", [](const TKihon &r) { return int(r.noticeSpeech); }},
        {"receiptNumberShown", [](const TKihon &r) { return int(r.receiptNumberShown); }},
        {"memoDisplayMode", [](const TKihon &r) { return r.memoDisplayMode; }},
        {"weekdayWithDates", [](const TKihon &r) { return int(r.weekdayWithDates); }},
        {"versionUpNotice", [](const TKihon &r) { return int(r.versionUpNotice); }},
        {"cellWidthMenu", [](const TKihon &r) { return int(r.cellWidthMenu); }},
        {"printChangeMode", [](const TKihon &r) { return int(r.printChangeMode); }},
    };
    return fields.value(field)(k);
}

} // namespace

class TestMainWindowMenus : public MainWindowTest
{
    Q_OBJECT

private Q_SLOTS:
    // Mode is the practice's start mode. A stored value starting with '#' is saved as the no-case
    // hash of the rest, while any other value is saved as it is. Typed is the answer queued for
    // the password prompt, and opened is the one window expected to open, or none.
    void serverSettingsPassword_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("stored");   // S3 of 'sever'
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened");
        // With "#admin" stored, "Admin" is still accepted because the hash ignores case. In the
        // "clear password" row, the plain "admin" accepts "ADMIN", and the stored value is then
        // expected to turn into a hash.
        QTest::newRow("no password") << 1 << "" << "" << "サーバー設定";
        QTest::newRow("right password") << 2 << "#admin" << "Admin" << "サーバー設定";
        QTest::newRow("wrong password") << 1 << "#admin" << "nimda" << "";
        QTest::newRow("clear password") << 1 << "admin" << "ADMIN" << "サーバー設定";
        QTest::newRow("local start-up password window") << 0 << "" << "" << "パスワード";
    }

    void serverSettingsPassword()
    {
        QFETCH(int, mode);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        p.addOwnRow();
        // For example, "#admin" becomes hashPasswordNoCase("admin"), while "admin" is stored
        // unhashed.
        const QString s3 = stored.startsWith(u'#') ? hashPasswordNoCase(stored.mid(1)) : stored;
        p.rows().setValue(settingkey::Server, QStringLiteral("s3"), s3);
        // Both candidate windows are recorded, so the expected list shows which one, if either,
        // the click opened.
        recordOpening(QStringLiteral("サーバー設定"));
        recordOpening(QStringLiteral("パスワード"));
        auto w = makeWindow();
        w->FormActivate();
        // Activation starts the timers. Stopping them keeps anything but the click itself from
        // acting during the check.
        w->timer1().stop();
        w->timer2().stop();
        // An empty answer is queued only in rows where no prompt is expected. In those rows
        // nothing is left waiting for input.
        if (!typed.isEmpty())
            m_input.typed << typed;
        w->etcClick(w->action(QStringLiteral("passwordset0")));
        QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList{opened});
        // The prompt appears once exactly when a password is stored, and it is handed no preset
        // data.
        QCOMPARE(m_input.parameterTexts.size(), stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty())
            QVERIFY(InputParams::parse(m_input.parameterTexts.constFirst()).data.isEmpty());
        const QString after = p.rows().firstText(settingkey::Server, QStringLiteral("s3"));
        // Only the plain stored password is rewritten, as a hash that still verifies "admin". A
        // hash, or an empty value, stays as it was.
        if (stored == u"admin")
            QVERIFY(isPasswordHash(after) && verifyPasswordNoCase(QStringLiteral("admin"), after));
        else
            QCOMPARE(after, s3);
        // Clears the two recording handlers so that later tests open nothing through them.
        FormDispatcher::instance().registerForm(QStringLiteral("サーバー設定"), {});
        FormDispatcher::instance().registerForm(QStringLiteral("パスワード"), {});
    }

    void sharedFolder_data()
    {
        // Tag 110 picks the folder through the chooser ("verup1"), and tag 112 has it typed
        // ("verup4"). The "missing" answer is never created on disk, so it must be refused. The
        // quote in the first row checks that the name goes through storage intact.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("answer");   // chosen or typed; "" cancels
        QTest::addColumn<bool>("stored");
        QTest::newRow("chosen folder with a quote") << 110 << "it's 共有" << true;
        QTest::newRow("chooser cancelled") << 110 << "" << false;
        QTest::newRow("typed folder") << 112 << "typed" << true;
        QTest::newRow("typed folder that does not exist") << 112 << "missing" << false;
    }

    void sharedFolder()
    {
        QFETCH(int, tag);
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        // An empty answer leaves the folder empty, which the chooser or the prompt treats as a
        // cancel.
        const QString folder = answer.isEmpty() ? QString() : p.root.path() + u'/' + answer;
        if (answer != u"missing" && !folder.isEmpty())
            QVERIFY(QDir().mkpath(folder));
        // The application's chooser must be the fake, or the answer could not be planted.
        auto *chooser = dynamic_cast<FakeFileChooser *>(&AppContext::instance().fileChooser());
        QVERIFY(chooser);
        if (tag == 110)
            chooser->folderAnswer = folder;
        else
            m_input.typed << folder;
        auto w = makeWindow();
        w->FormActivate();
        w->etcClick(w->action(tag == 110 ? QStringLiteral("verup1") : QStringLiteral("verup4")));
        // A stored folder must appear in three places: server setting s2, the live record, and the
        // "verup2" caption after a full-width space. A refused folder leaves all three empty.
        const QString s2 = p.rows().firstText(settingkey::Server, QStringLiteral("s2"));
        QCOMPARE(s2, stored ? folder : QString());
        QCOMPARE(kihon.sharedFolder, stored ? folder : QString());
        QCOMPARE(w->action(QStringLiteral("verup2"))->text(), QStringLiteral("共有　") + (stored ? folder : QString()));
        if (stored) {
            // The last dialog always confirms the change. Only the chooser path also asks first,
            // so its first dialog is the question.
            QCOMPARE(m_dialogs->texts.constLast(),
                     QStringLiteral("バージョンアップ用共有フォルダを\r\n") + folder + QStringLiteral("にしました。"));
            if (tag == 110)
                QCOMPARE(m_dialogs->texts.constFirst(),
                         QStringLiteral("バージョンアップ用共有フォルダを\r\n") + folder + QStringLiteral("にしますか"));
        } else {
            // A cancel or a missing folder shows no dialog at all.
            QVERIFY(m_dialogs->texts.isEmpty());
        }
    }

    // The help viewer and the folder chooser are windows opened from here
    // too: a setting changed meanwhile is read again when they close.
    void activationAfterHelpAndChooser_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("help viewer") << "help2";
        QTest::newRow("folder chooser, cancelled") << "verup1";
    }
    void activationAfterHelpAndChooser()
    {
        QFETCH(QString, item);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        const QString changed = p.root.path() + QStringLiteral("/elsewhere");
        // The folder is written straight to the database after activation. Only a reload on the
        // window's return can bring it into the record and the caption.
        p.rows().setValue(settingkey::Server, QStringLiteral("s2"), changed);
        // No chooser answer is set here, so "verup1" cancels, and the reload must happen all the
        // same.
        w->action(item)->trigger();
        QCOMPARE(kihon.sharedFolder, changed);
        QCOMPARE(w->action(QStringLiteral("verup2"))->text(), QStringLiteral("共有　") + changed);
    }

    // Rebuilding the selection menus at every activation leaves one set.
    void selectionMenusDoNotPileUp()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        auto w = makeWindow();
        // Twenty-one activations must still leave six selection submenus, one per kind.
        for (int i = 0; i < 21; ++i)
            w->FormActivate();
        QCOMPARE(int(w->menu(QStringLiteral("selectset0"))->findChildren<QMenu *>().size()), 6);
    }

    // ---- settings menu ---------------------------------------------------------

    void settingsMenu_data()
    {
        // Tags are clicked in order, and values holds the field expected after each click. When
        // saved is true, the items form a group of which one stays checked and the result is
        // written to the own row's memo3. When saved is false, the item toggles, so clicking the
        // same tag twice goes 1 and then 0.
        QTest::addColumn<QString>("menuName");
        QTest::addColumn<QList<int>>("tags");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<bool>("saved");
        // For example, tag 2 sets textShown to 0, and tag 1 then sets it back to 1.
        QTest::newRow("text shown") << "N1" << QList<int>{2, 1} << "textShown" << QList<int>{0, 1} << true;
        QTest::newRow("enlarged input") << "inputkakudaig" << QList<int>{103, 104} << "enlargedInput" << QList<int>{1, 0} << true;
        QTest::newRow("notice speech") << "henkomsg" << QList<int>{114, 113} << "noticeSpeech" << QList<int>{0, 1} << true;
        QTest::newRow("receipt number") << "sejyutu_ryosyuNohyoji" << QList<int>{116, 115} << "receiptNumberShown"
                                        << QList<int>{0, 1} << true;
        QTest::newRow("memo display") << "memo0g" << QList<int>{118, 119, 117} << "memoDisplayMode" << QList<int>{1, 2, 0}
                                      << true;
        QTest::newRow("weekday") << "hizukeyobi0" << QList<int>{121, 122} << "weekdayWithDates" << QList<int>{1, 0} << true;
        QTest::newRow("version-up notice") << "cliantveruposiraseg" << QList<int>{123, 124} << "versionUpNotice"
                                           << QList<int>{1, 0} << true;
        // The two "settei0" toggles are not expected in memo3, so their rows check only the live
        // record and the mark.
        QTest::newRow("cell width toggles") << "settei0" << QList<int>{101, 101} << "cellWidthMenu" << QList<int>{1, 0}
                                            << false;
        QTest::newRow("print change toggles") << "settei0" << QList<int>{102, 102} << "printChangeMode" << QList<int>{1, 0}
                                              << false;
    }

    void settingsMenu()
    {
        QFETCH(QString, menuName);
        QFETCH(QList<int>, tags);
        QFETCH(QString, field);
        QFETCH(QList<int>, values);
        QFETCH(bool, saved);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        QMenu *menu = w->menu(menuName);
        QVERIFY(menu);
        for (int i = 0; i < tags.size(); ++i) {
            QAction *item = itemWithTag(menu, tags.at(i));
            QVERIFY(item);
            w->etcClick(item);
            QCOMPARE(settingOf(kihon, field), values.at(i));
            // An item of a group is always checked after its click, while a toggle is checked only
            // when its value is 1.
            QCOMPARE(item->isChecked(), saved || values.at(i) == 1);
            if (saved) {
                // Within a group, each other item must lose its mark. The failure message names
                // the item's text.
                for (QAction *other : menu->actions())
                    if (other != item)
                        QVERIFY2(!other->isChecked(), qPrintable(other->text()));
                // The saved text is parsed into a fresh record, so the check reads what reached
                // the database rather than the live record.
                TKihon stored;
                ApplyClientSettingsText(stored, p.own(QStringLiteral("memo3")));
                QCOMPARE(settingOf(stored, field), values.at(i));
            }
        }
        // The next activation reloads the settings and keeps the mark.
        w->FormActivate();
        // After the final click, the reload must keep the last value and the last item's mark.
        QCOMPARE(settingOf(kihon, field), values.constLast());
        QCOMPARE(itemWithTag(menu, tags.constLast())->isChecked(), saved || values.constLast() == 1);
    }

    // A setting the database refused is shown as it is really stored: the
    // record and the menu check go back, and the error goes on to the guard.
    void unsavedSettingGoesBack()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        QMenu *menu = w->menu(QStringLiteral("N1"));
        QAction *shown = itemWithTag(menu, 1);
        QAction *hidden = itemWithTag(menu, 2);
        w->etcClick(shown);
        QVERIFY(kihon.textShown);
        // The trigger aborts every memo3 update on set_t, so the next save fails inside the
        // database.
        p.db().exec(QStringLiteral("CREATE TRIGGER refuse_settings BEFORE UPDATE OF memo3 ON set_t "
                                   "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END"));
        // The error must leave the click as DatabaseError, and both the record and the marks must
        // stay as they were before it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, w->etcClick(hidden));
        QVERIFY(kihon.textShown);
        QVERIFY(shown->isChecked());
        QVERIFY(!hidden->isChecked());
    }

    // The same item through the menu, as the operator clicks it.
    void settingsMenuByTrigger()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        // Triggering goes through the action's own connection rather than a direct call, as a real
        // click would.
        QAction *cell = w->action(QStringLiteral("cellwsetg"));
        cell->trigger();
        QVERIFY(kihon.cellWidthMenu);
        QVERIFY(cell->isChecked());
        QAction *shown = itemWithTag(w->menu(QStringLiteral("N1")), 1);
        QVERIFY(shown->isChecked());
        shown->trigger(); // clicking the checked item leaves it checked
        QVERIFY(shown->isChecked());
        QVERIFY(kihon.textShown);
    }

    // ---- print menus, titles, imported files ----------------------------------

    void printSettingMenus()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        // A practice whose layouts are the ones the case adds.
        p.db().exec(QStringLiteral("DELETE FROM set_t WHERE key = '印刷設定' AND s1 <> ''"));
        const QString kinds = QStringLiteral("葉書,タックシール,封筒,領収書,明細付領収書,帳票1");
        // The common print row's memo1 lists the six kinds, and their order becomes the order of
        // the initial-settings menu.
        p.db().exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE idno = ?"),
                    {QStringLiteral("[印刷種別]\r\n名前=") + kinds + QStringLiteral("\r\n[END]\r\n<葉書>\r\n宛名=1\r\n<END>\r\n"),
                     seedrow::kCommonPrint});
        const QString insert = QStringLiteral("INSERT INTO set_t (key, s, s1) VALUES ('印刷設定', ?, ?)");
        // Two postcard layouts, in this order, and one receipt layout. The imported row has no
        // kind, so it belongs to no kind's submenu.
        p.db().exec(insert, {QStringLiteral("葉書"), QStringLiteral("年賀状")});
        p.db().exec(insert, {QStringLiteral("領収書"), QStringLiteral("標準")});
        p.db().exec(insert, {QStringLiteral("葉書"), QStringLiteral("暑中見舞い")});
        p.db().exec(insert, {QString(), QStringLiteral("予約領収書")}); // imported: found by name only
        auto w = makeWindow();
        w->FormActivate();

        QMenu *initial = w->menu(QStringLiteral("insatuadd"));
        // The initial menu has one item per kind. The third kind, which has no row, carries key 封筒
        // and id 0.
        QCOMPARE(captions(initial), kinds.split(u','));
        QCOMPARE(initial->actions().at(2)->objectName(), QStringLiteral("N_3"));
        QCOMPARE(MenuItemRecord(initial->actions().at(2)).key, QStringLiteral("封筒"));
        QCOMPARE(MenuItemRecord(initial->actions().at(2)).id, 0);
        QMenu *postcards = w->menu(QStringLiteral("set1"));
        // The postcard submenu keeps insertion order, and each item's record carries the row's
        // key, its name and its database id.
        QCOMPARE(captions(postcards), (QStringList{"年賀状", "暑中見舞い"}));
        QCOMPARE(postcards->actions().at(1)->objectName(), QStringLiteral("A_2"));
        const TPMeisyoData record = MenuItemRecord(postcards->actions().at(1));
        QCOMPARE(record.key, QStringLiteral("葉書"));
        QCOMPARE(record.name, QStringLiteral("暑中見舞い"));
        QCOMPARE(record.id, p.db().scalar(QStringLiteral("SELECT idno FROM set_t WHERE s1 = ?"), {record.name}).toInt());
        QCOMPARE(w->menu(QStringLiteral("set4"))->actions().constFirst()->objectName(), QStringLiteral("D_1"));
        // Kinds 2, 3, 5 and 6 have no layout rows, so their submenus are disabled. The imported
        // receipt does not enable kind 5.
        for (int j : {2, 3, 5, 6})
            QVERIFY(!w->menu(QStringLiteral("set%1").arg(j))->menuAction()->isEnabled());
        QVERIFY(w->menu(QStringLiteral("set1"))->menuAction()->isEnabled());

        // A definition saved for a kind without rows enables its submenu; the
        // rebuild does not repeat items.
        p.db().exec(insert, {QStringLiteral("帳票1"), QStringLiteral("問診票")});
        // Rebuilds only the print menus, after a layout is added for kind 6.
        w->insatusetMenuAdd();
        QMenu *forms = w->menu(QStringLiteral("set6"));
        QVERIFY(forms->menuAction()->isEnabled());
        QCOMPARE(captions(forms), QStringList{QStringLiteral("問診票")});
        QCOMPARE(forms->actions().constFirst()->objectName(), QStringLiteral("_1"));
        // The rebuild must not add to menus that already existed: the postcards stay at 2 and the
        // kinds at 6.
        QCOMPARE(captions(postcards).size(), 2);
        QCOMPARE(initial->actions().size(), 6);
    }

    // The designer opened from 初期設定 or a layout's item is handed no print
    // settings of its own, so it reads its template and block layouts from
    // the common settings.
    void printSettingItemHandsTheCommonSettings()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        const QString common = QStringLiteral("[印刷種別]\r\n名前=葉書設定\r\n[END]\r\n[葉書設定]\r\nn=0,基本,用紙=葉書\r\n"
                                              "[END]\r\n[差出住所]\r\n印刷\r\n[END]\r\n");
        p.db().exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE idno = ?"), {common, seedrow::kCommonPrint});
        p.db().exec(QStringLiteral("INSERT INTO set_t (key, s, s1) VALUES ('印刷設定', '葉書設定', '年賀状')"));
        QStringList seen;
        // Records the window settings handed to the designer, or "no request" if the call carries
        // no PrintDesignRequest. The handler opens nothing.
        FormDispatcher::instance().registerForm(QStringLiteral("印刷設定"), [&seen]() -> QWidget * {
            const FormCall *call = FormCall::current();
            const PrintDesignRequest *request = call ? call->request<PrintDesignRequest>() : nullptr;
            seen << (request ? request->windowSettings : QStringLiteral("no request"));
            return nullptr;
        });
        // Clears the handler even if a check fails, because it captures the local list.
        auto guard = qScopeGuard([] { FormDispatcher::instance().registerForm(QStringLiteral("印刷設定"), {}); });
        auto w = makeWindow();
        w->FormActivate();
        // The first kind of the initial menu and the first postcard layout each open the designer
        // once.
        for (QAction *item : {w->menu(QStringLiteral("insatuadd"))->actions().constFirst(),
                              w->menu(QStringLiteral("set1"))->actions().constFirst()}) {
            item->trigger();
        }
        // Both calls carry a request, each with empty window settings, and the common settings
        // global holds memo1's text unchanged.
        QCOMPARE(seen, (QStringList{QString(), QString()}));
        QCOMPARE(CommonPrintSettings, common);
    }

    void renamingTitles()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        // The title tick applies the titles and must stop its own timer.
        w->Timer3Timer();
        QVERIFY(!w->timer3().isActive());
        // Menu items "titol1" to "titol5" show titles 1 to 5. Button 2 and "data3" show title 4,
        // and button 6 shows title 5.
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(w->action(QStringLiteral("titol%1").arg(n))->text(), TeigiGdat[n].windowTitle);
        QCOMPARE(w->button(2)->text(), TeigiGdat[4].windowTitle);
        QCOMPARE(w->action(QStringLiteral("data3"))->text(), TeigiGdat[4].windowTitle);
        QCOMPARE(w->button(6)->text(), TeigiGdat[5].windowTitle);
        const QString oldTitle = TeigiGdat[4].windowTitle;

        // Cancelled: nothing changes.
        QAction *title4 = w->action(QStringLiteral("titol4"));
        // No answer is queued, so the rename prompt is cancelled.
        w->Formtitolhenkoclick(title4);
        QCOMPARE(title4->text(), oldTitle);
        const InputParams asked = InputParams::parse(m_input.parameterTexts.constFirst());
        QCOMPARE(asked.formCaption, QStringLiteral("表の名前変更"));
        QCOMPARE(asked.labelCaption, QStringLiteral("4の変更"));
        QCOMPARE(asked.text, oldTitle);
        // The prompt offers the current title with a limit of 16 characters.
        QCOMPARE(asked.max, 16);

        m_input.typed << QStringLiteral("予約帳");
        w->Formtitolhenkoclick(title4);
        QCOMPARE(title4->text(), QStringLiteral("予約帳"));
        QCOMPARE(w->button(2)->text(), QStringLiteral("予約帳"));
        QCOMPARE(w->action(QStringLiteral("data3"))->text(), QStringLiteral("予約帳"));
        QCOMPARE(TeigiGdat[4].windowTitle, QStringLiteral("予約帳"));
        // Memo1 keeps the titles from index 0, so title 4 is read at index 3.
        QCOMPARE(FormTitlesFromText(p.own(QStringLiteral("memo1"))).value(3), QStringLiteral("予約帳"));
        // The title survives the next activation and its title tick.
        w->FormActivate();
        w->Timer3Timer();
        QCOMPARE(w->button(2)->text(), QStringLiteral("予約帳"));
        QCOMPARE(w->button(6)->text(), TeigiGdat[5].windowTitle);
    }

    // ---- buttons -----------------------------------------------------------------

    void buttons()
    {
        // Start mode 2 leaves timer1 running after activation.
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 2);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        QVERIFY(w->timer1().isActive());

        // The buttons open their windows in this order. Only the third opened window, the totals,
        // is handed over 1.
        for (int n : {1, 2, 4, 5, 6})
            w->Buttonclk(n);
        QCOMPARE(m_opened, (QStringList{"データ表", "予定", "集計", "抽出入力", "電話帳"}));
        QCOMPARE(m_handOver, (QList<int>{0, 0, 1, 0, 0}));
        // Polling goes on only behind the data table, the appointment book and the phone book.
        QCOMPARE(m_timer1WhileOpen, (QList<bool>{true, true, false, false, true}));
        // Timer1 must be running again once the windows are done.
        QVERIFY(w->timer1().isActive());

        // The last focused button: Button3 does not count.
        QCOMPARE(w->lastFocusedButton(), 1);
        // Sends a tab focus-in straight to button n, without moving real focus.
        auto focus = [&](int n) {
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(w->button(n), &in);
        };
        focus(4);
        QCOMPARE(w->lastFocusedButton(), 4);
        focus(3);
        QCOMPARE(w->lastFocusedButton(), 4);
        // A button number outside the visible ones is still recorded. The voice queue's next tick
        // then speaks 終了.
        focus(99);
        QCOMPARE(w->lastFocusedButton(), 99);
        VoiceQueue::current().Timer1Timer();
        QCOMPARE(m_speech->spoken.constLast(), QStringLiteral("終了"));
        // A running screen reader says the button; the number is still kept.
        setScreenReaderRunning(true);
        focus(5);
        QCOMPARE(w->lastFocusedButton(), 5);
        // With the screen reader running, nothing is queued for speech.
        QVERIFY(!VoiceQueue::current().isArmed());
        // Drops the forced screen-reader state, and the stopped timers keep later tests quiet.
        setScreenReaderRunning(std::nullopt);
        w->timer1().stop();
        w->timer2().stop();
    }

    // Backup and restore are the local and the server computer's, never a
    // client's; the server computer keeps its data in the database server,
    // so it has no data folder to find.
    void backupMenuByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withDataFolder");
        QTest::addColumn<bool>("enabled");
        // Mode 0 is the local computer, 1 the server computer and 2 a client. Only the client gets
        // a disabled "menteg" menu.
        QTest::newRow("local") << 0 << true << true;
        QTest::newRow("server without a data folder") << 1 << false << true;
        QTest::newRow("client") << 2 << true << false;
    }

    void backupMenuByMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, withDataFolder);
        QFETCH(bool, enabled);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        p.addOwnRow();
        if (!withDataFolder)
            DBSeti.dataFolder = p.root.path() + QStringLiteral("/severdata/data");
        auto w = makeWindow();
        w->FormActivate();
        w->timer1().stop();
        w->timer2().stop();
        QCOMPARE(w->action(QStringLiteral("menteg"))->isEnabled(), enabled);
    }

    // Menu items that open windows, triggered as the operator clicks them (the
    // activation after the window rebuilds the very menu the item is in).
    void menuWindows_data()
    {
        QTest::addColumn<QString>("menuName");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parameters");
        // Kind is the window expected to open and parameters its parameter text. An empty kind
        // means nothing opens and only a notice is shown. For example, tag 32 opens the totals
        // with kind 3, and restoring from an automatic backup passes "1".
        QTest::newRow("detailed extraction") << "tyusyutu0" << 13 << "抽出入力" << "";
        QTest::newRow("backup") << "menteg" << 20 << "バックアップ" << "";
        QTest::newRow("restore from a manual backup") << "menteg" << 22 << "リストア" << "";
        QTest::newRow("restore from an automatic backup") << "menteg" << 21 << "リストア" << "1";
        QTest::newRow("no automatic backup") << "menteg" << 21 << "" << "";
        QTest::newRow("totals by patient") << "syubetu0" << 30 << "集計" << "1";
        QTest::newRow("totals by staff") << "syubetu0" << 32 << "集計" << "3";
        QTest::newRow("data print settings") << "insatusetg" << 120 << "データ印刷設定表" << "3";
    }

    void menuWindows()
    {
        QFETCH(QString, menuName);
        QFETCH(int, tag);
        QFETCH(QString, kind);
        QFETCH(QString, parameters);
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        const QString shared = p.root.path() + QStringLiteral("/shared");
        // The automatic backup folder always exists. A backup file is written only for the row
        // that expects the restore window, so the "no automatic backup" row finds the folder
        // empty.
        QDir().mkpath(shared + QStringLiteral("/AutoBackUp"));
        p.rows().setValue(settingkey::Server, QStringLiteral("s2"), shared);
        if (tag == 21 && !kind.isEmpty())
            writeProgramFile(shared + QStringLiteral("/AutoBackUp/2612010900.bkp"), QStringLiteral("x"));
        QStringList seen;
        for (const QString &k : QStringList{"抽出入力", "バックアップ", "リストア", "データ印刷設定表"}) {
            // Each handler appends "kind|parameter text" and opens nothing.
            FormDispatcher::instance().registerForm(k, [&seen, k]() -> QWidget * {
                seen << k + u'|' + FormCall::current()->parameterText();
                return nullptr;
            });
        }
        // The totals take their kind typed.
        FormDispatcher::instance().registerRequest<TotalsRequest>([&seen](const TotalsRequest &request) -> QWidget * {
            // Typed totals requests are written in the same "word|kind" form, so one comparison
            // serves every row.
            seen << TotalsRequest::kindWord() + u'|' + QString::number(request.kind);
            return nullptr;
        });
        auto w = makeWindow();
        w->FormActivate();
        QAction *item = itemWithTag(w->menu(menuName), tag);
        QVERIFY(item);
        item->trigger();
        QCOMPARE(seen, kind.isEmpty() ? QStringList()
                                      : QStringList{kind + u'|' + parameters});
        QCOMPARE(m_dialogs->texts, kind.isEmpty() ? QStringList{QStringLiteral("自動バックアップファイルはありません")}
                                                  : QStringList());
        // Resets every name used here, including 集計.
        for (const QString &k : QStringList{"抽出入力", "バックアップ", "リストア", "集計", "データ印刷設定表"})
            FormDispatcher::instance().registerForm(k, {});
    }

    void selectionListItem()
    {
        QUENLAR_OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        int opened = 0;
        FormDispatcher::instance().registerForm(QStringLiteral("分類設定"), [&opened]() -> QWidget * {
            ++opened;
            return nullptr;
        });
        auto w = makeWindow();
        w->FormActivate();
        // Focusing button 6 makes it the last focused button, whose caption the spoken
        // confirmation uses.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(w->button(6), &in);
        QAction *item = nullptr;
        // Takes the first item of the first kind submenu that has items. The null check keeps
        // later submenus from replacing it.
        for (QAction *kindItem : w->menu(QStringLiteral("selectset0"))->actions())
            if (kindItem->menu() && !kindItem->menu()->actions().isEmpty() && !item)
                item = kindItem->menu()->actions().constFirst();
        QVERIFY(item);
        // Clears earlier speech, so the last spoken line can only come from this trigger.
        m_speech->spoken.clear();
        item->trigger();
        QCOMPARE(opened, 1);
        VoiceQueue::current().Timer1Timer();
        QCOMPARE(m_speech->spoken.constLast(), w->button(6)->text() + QStringLiteral("の　確認"));
        FormDispatcher::instance().registerForm(QStringLiteral("分類設定"), {});
    }
};

// Generates a main that runs every private slot. The class is declared in this source file, so its
// moc output is included below.
QTEST_MAIN(TestMainWindowMenus)
#include "tst_main_window_menus_db.moc"
