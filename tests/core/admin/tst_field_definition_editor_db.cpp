// The field-definition editor: its columns by block, the edits of one
// field's attributes, the block written back over a text another computer
// changed meanwhile, and the window on both engines (move and 登録, a
// failed update).
#include "support/WindowFixture.h"
#include "support/StandInWindows.h"

#include "core/admin/FieldDefinitionEditor.h"
#include "core/admin/FieldDefinitionEditorWindow.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SettingsRows.h"
#include "core/data/DialogRequests.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/widgets/SpokenGrid.h"

#include <QAction>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

const QString kPc = QStringLiteral("PC1");

// A small definition text: block 1 with a memo, a koumoku, an snum and a
// plain field, block 2 without unit fields, block 6, the titles and the
// migration mark.
const QString kText = QStringLiteral(
    "[1]\r\n"
    "kkid=規定=ID,名称=,表示=1,IME=0,入力=0,抽出=1,co=N,並び=右\r\n"
    "memo1=規定=メモ,名称=,表示=0,IME=1,入力=1,抽出=0,co=M,ｽｸﾛｰﾙ=垂直\r\n"
    "koumoku1=規定=項目,名称=住所,表示=1,IME=1,入力=1,抽出=1,co=E\r\n"
    "snum1=規定=数,名称=,表示=1,IME=0,入力=1,抽出=0,co=N,単位=回\r\n"
    "[END]\r\n"
    "[2]\r\n"
    "karteid=規定=ID,名称=,表示=1,IME=0,入力=0,抽出=0,co=N\r\n"
    "[END]\r\n"
    "[6]\r\n"
    "koumoku1=規定=名前,名称=,表示=1,IME=1,入力=1,抽出=0,co=E\r\n"
    "[END]\r\n"
    "[formtitol]\r\n1=患者\r\n2=主訴\r\n[END]\r\n"
    "[定義修正]\r\n済=完了\r\n[END]");

// Collects each column's title in column order, so a whole header row can be compared with a list
// in one QCOMPARE; an editor with no columns gives an empty list.
QStringList titles(const FieldDefinitionEditor &e)
{
    QStringList list;
    for (const DefinitionColumn &c : e.columns())
        list << c.title;
    return list;
}

} // namespace

// Each slot runs between init and cleanup, so every test and every data row gets its own
// WindowFixture on a fixed date, and no spoken text, shown dialog or queued answer carries over
// from the one before.
class TestFieldDefinitionEditor : public QObject
{
    Q_OBJECT

private:
    // Owned by the test object and replaced per slot; windowMovesAndStores reads its spoken text
    // and its dialog queue.
    std::unique_ptr<WindowFixture> m_fixture;

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10)); }
    void cleanup() { m_fixture.reset(); }

    // All rows share the nine-column head. widthKeys has one key per titled column, so it is one
    // entry shorter than the titles: block 1 has 14 titles and 13 keys, block 2 has 13 and 12, and
    // block 6 has 11 and 10, with the untitled last column getting no key.
    void columnsByBlock_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("widthKeys");
        const QStringList head{"No", "ﾌｨｰﾙﾄﾞ", "規定名", "設定名", "表示", "ime", "入力", "抽出", "並び"};
        QTest::newRow("unit fields") << 1 << head + QStringList{"ｽｸﾛｰﾙ", "単位", "ｺﾋﾟｰ", "co", ""}
                                     << QStringLiteral("na,fi,kitei,set,chk,ime,input,tyusyutu,AN,sc,tani,copy,co");
        QTest::newRow("no unit fields") << 2 << head + QStringList{"ｽｸﾛｰﾙ", "ｺﾋﾟｰ", "co", ""}
                                        << QStringLiteral("na,fi,kitei,set,chk,ime,input,tyusyutu,AN,sc,copy,co");
        QTest::newRow("block 6") << 6 << head + QStringList{"co", ""}
                                 << QStringLiteral("na,fi,kitei,set,chk,ime,input,tyusyutu,AN,co");
    }
    void columnsByBlock()
    {
        QFETCH(int, block);
        QFETCH(QStringList, expected);
        QFETCH(QString, widthKeys);
        // The block number given at construction decides the column layout, so the same text gives
        // three different headers.
        FieldDefinitionEditor e(block);
        e.load(kText);
        QCOMPARE(titles(e), expected);
        QCOMPARE(e.widthKeys(), widthKeys);
        // co is shown but never reached.
        QCOMPARE(e.columns().at(e.lastSelectableColumn() + 1).title, QStringLiteral("co"));
    }

    // Space cycles and check boxes: the value shown and the item written.
    void cyclesAndChecks_data()
    {
        // Row is the editor row within block 1: 1 kkid, 2 memo1, 3 koumoku1, 4 snum1. Acts is what
        // cycle or toggle returns and what changed() must then report. Shown is the cell text
        // afterwards, empty for check columns. Item is an attribute the row must then carry; an
        // empty item means nothing is checked.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("acts");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("item");
        // kkid holds 並び=右, so one step past the last value wraps to 左, while memo1 has no 並び item
        // and starts from 左.
        QTest::newRow("並び 右 wraps to 左") << 1 << "並び" << true << "左" << "並び=左";
        QTest::newRow("並び missing starts at 左") << 2 << "並び" << true << "左" << "並び=左";
        QTest::newRow("memo 垂直 gives 両方") << 2 << "ｽｸﾛｰﾙ" << true << "両方" << "ｽｸﾛｰﾙ=両方";
        QTest::newRow("koumoku なし gives 垂直") << 3 << "ｽｸﾛｰﾙ" << true << "垂直" << "ｽｸﾛｰﾙ=垂直";
        // snum1 is neither memo nor koumoku, so ｽｸﾛｰﾙ does not cycle: cycle returns false, nothing
        // is marked changed and the cell keeps なし.
        QTest::newRow("other fields keep なし") << 4 << "ｽｸﾛｰﾙ" << false << "なし" << "";
        // memo1 has IME=1, so toggling writes IME=0; koumoku1 has no ｺﾋﾟｰ item at all, so toggling
        // adds ｺﾋﾟｰ=1.
        QTest::newRow("IME ticked is unticked") << 2 << "ime" << true << "" << "IME=0";
        QTest::newRow("ｺﾋﾟｰ missing is ticked") << 3 << "ｺﾋﾟｰ" << true << "" << "ｺﾋﾟｰ=1";
        QTest::newRow("設定名 does not cycle") << 3 << "設定名" << false << "住所" << "";
    }
    void cyclesAndChecks()
    {
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(bool, acts);
        QFETCH(QString, shown);
        QFETCH(QString, item);
        FieldDefinitionEditor e(1);
        e.load(kText);
        // Column 0 holds the line number (cellText(1, 0) gives "4" after a move), so every
        // attribute column tested here must be above it.
        const int c = e.columnOf(column);
        QVERIFY(c > 0);
        // Check columns go through toggle and all others through cycle, so each row exercises the
        // operation its column takes.
        const bool check = e.columns().at(c).kind == DefinitionColumn::Check;
        QCOMPARE(check ? e.toggle(row, c) : e.cycle(row, c), acts);
        QCOMPARE(e.changed(), acts);
        QCOMPARE(e.cellText(row, c), shown);
        // Attributes are matched as whole comma-separated items, so a substring match cannot pass
        // by accident.
        if (!item.isEmpty())
            QVERIFY2(e.row(row).attributes.split(u',').contains(item), qPrintable(e.row(row).attributes));
    }

    // A typed name never cuts the field line: "," and "=" become full-width,
    // line breaks go; 訂正 is offered for 設定名 and the units of snum fields.
    void namesNeverCutTheLine()
    {
        FieldDefinitionEditor e(1);
        e.load(kText);
        const int name = e.columnOf(QStringLiteral("設定名"));
        const int unit = e.columnOf(QStringLiteral("単位"));
        // 訂正 is allowed for 設定名 on any row but for 単位 only on row 4, the snum1 field; 規定名 never
        // allows it.
        QVERIFY(e.canCorrect(1, name));
        QVERIFY(!e.canCorrect(1, unit));
        QVERIFY(e.canCorrect(4, unit));
        QVERIFY(!e.canCorrect(1, e.columnOf(QStringLiteral("規定名"))));
        // The name holds a comma, an equals sign and a CRLF. Written raw, they would split the
        // field line so that ParseFieldLine read 住所 as the name and 番地=1 as a further item.
        QVERIFY(e.setText(3, name, QStringLiteral("住所,番地=1\r\n丁目")));
        // Index 3 of the block text is koumoku1, the same field as editor row 3, so block lines
        // and editor rows are numbered alike.
        const QString line = SplitLines(e.blockText()).at(3);
        const mmc field = ParseFieldLine(line);
        QCOMPARE(field.fieldName, QStringLiteral("koumoku1"));
        QCOMPARE(field.displayName, QStringLiteral("住所，番地＝1丁目"));
        // Renaming leaves 表示, IME, 入力 and 抽出 of koumoku1 as they were, all 1.
        QVERIFY(field.shown && field.imeOn && field.input && field.extraction);
        QCOMPARE(e.displayName(3), QStringLiteral("住所，番地＝1丁目"));
        QVERIFY(e.inputParameters(3, name, 50).contains(QStringLiteral("controlW=200")));
    }

    // Moved and stored over a text another computer changed meanwhile: the
    // block is in the new order, every other part of the text as they left it.
    void storeKeepsOtherBlocks_data() { addEngineRows(); }
    void storeKeepsOtherBlocks()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        SettingsRows rows = m.rows();
        rows.setOwnValue(QStringLiteral("memo1"), kText);
        FieldDefinitionEditor e(1);
        e.load(rows.ownText(QStringLiteral("memo1")));
        // Moving row 4 to row 1 returns the row it landed on; the others shift down one, giving
        // snum1, kkid, memo1, koumoku1.
        QCOMPARE(e.move(4, 1), 1);
        QCOMPARE(e.cellText(1, 0), QStringLiteral("4"));   // line numbers stay until reopened
        // The stored text is changed after the editor loaded it: a name in block 2 and the first
        // title. Storing must merge block 1 into this newer text, not write back the one the
        // editor loaded.
        QString other = kText;
        other.replace(QStringLiteral("karteid=規定=ID,名称="), QStringLiteral("karteid=規定=ID,名称=番号"));
        other.replace(QStringLiteral("1=患者"), QStringLiteral("1=お客様"));
        rows.setOwnValue(QStringLiteral("memo1"), other);
        StoreDefinitionBlock(m.db.session(), kPc, e);
        const QString stored = rows.ownText(QStringLiteral("memo1"));
        const QStringList block = SplitLines(GetSectionBlock(stored, QStringLiteral("1"), QStringLiteral("[]")));
        // The block keeps all four fields, with snum1 first and kkid second, so the new order was
        // written.
        QCOMPARE(block.size(), 4);
        QVERIFY(block.at(0).startsWith(QStringLiteral("snum1=")));
        QVERIFY(block.at(1).startsWith(QStringLiteral("kkid=")));
        // Every other part comes from the newer text: block 2 has 名称=番号, title 1 reads お客様, the
        // [定義修正] mark still counts, and block 6 is untouched.
        QVERIFY(GetSectionBlock(stored, QStringLiteral("2"), QStringLiteral("[]")).contains(QStringLiteral("名称=番号")));
        QCOMPARE(FormTitlesFromText(stored).value(0), QStringLiteral("お客様"));
        QVERIFY(DefinitionTextMigrated(stored));
        QVERIFY(GetSectionBlock(stored, QStringLiteral("6"), QStringLiteral("[]")).startsWith(QStringLiteral("koumoku1=")));
    }

    // The window: Space ticks a box, 項目移動 through the picker, 登録 stores
    // and reloads the definitions; a failed update keeps the window open
    // and reloads nothing.
    void windowMovesAndStores_data()
    {
        // There are two rows per engine: one where 登録 succeeds, and one where a trigger makes the
        // settings update fail.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("failing");
        for (const QString &engine : engineNames()) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" stored"))) << engine << false;
            QTest::newRow(qPrintable(engine + QStringLiteral(" update fails"))) << engine << true;
        }
    }
    void windowMovesAndStores()
    {
        QFETCH(QString, engine);
        QFETCH(bool, failing);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        DbSession &s = m.db.session();
        m.rows().setOwnValue(QStringLiteral("memo1"), kText);
        // TeigiGdat is filled from the text just set; kkid leading block 1 is the baseline that
        // both branches compare against later.
        LoadOwnDefinitions();
        QCOMPARE(TeigiGdat[1].fields.first().fieldName, QStringLiteral("kkid"));
        StandIn picker;
        FormDispatcher::instance().registerRequest<ListPickerRequest>([&](const ListPickerRequest &r) -> QWidget * {
            picker.texts << r.mode + u' ' + QString::number(r.current) + u':' + r.items.join(u',');
            answerCall(ListPickAnswer{.position = 1});
            return nullptr;
        });
        FormCall call;
        auto window = openWindowFor<TCTeigiSetF>(call, FieldDefinitionRequest{1}, WindowContext::ofRun());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("患者 定義設定"));
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("患者 定義設定 1")));
        // No cell takes keys through the input method, the name column
        // included (its names are typed in the input dialog).
        QVERIFY(!window->Grid1->testAttribute(Qt::WA_InputMethodEnabled));
        // The input method is switched back on before each Right press, so the check proves that
        // every move turns it off. Five presses reach column 5, ime.
        for (int i = 0; i < 5; ++i) {
            window->Grid1->setAttribute(Qt::WA_InputMethodEnabled, true);
            QTest::keyClick(window->Grid1, Qt::Key_Right);
            QVERIFY2(!window->Grid1->testAttribute(Qt::WA_InputMethodEnabled), qPrintable(QString::number(i + 1)));
        }
        QCOMPARE(window->Grid1->gridColumn(), 5);
        // kkid has IME=0, so Space ticks it; after the move puts kkid second, a successful store
        // shows this as TeigiGdat[1].fields.at(1).imeOn.
        QTest::keyClick(window->Grid1, Qt::Key_Space);
        QVERIFY(window->editor().isChecked(1, 5));
        QTest::keyClick(window->Grid1, Qt::Key_Down);
        QTest::keyClick(window->Grid1, Qt::Key_Down);
        QTest::keyClick(window->Grid1, Qt::Key_Down);
        // Three Down presses from row 1 land on snum1, so the picker gets current 4. Items use 名称
        // when it is set (住所) and otherwise the 規定 value (ID, メモ, 数).
        QCOMPARE(window->Grid1->gridRow(), 4);
        window->idoug->trigger();
        QCOMPARE(picker.texts.value(0), QStringLiteral("定義ソート 4:ID,メモ,住所,数"));
        QCOMPARE(window->editor().row(1).fieldName, QStringLiteral("snum1"));
        QVERIFY(window->tourokug->isEnabled());
        // The failing row adds a BEFORE UPDATE trigger on set_t that raises an error: in PL/pgSQL
        // on PostgreSQL, and with RAISE(ABORT) on the other engine.
        if (failing) {
            if (s.isPostgres()) {
                s.exec(QStringLiteral("CREATE FUNCTION fail_set() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'forced'; END $$ "
                                      "LANGUAGE plpgsql"));
                s.exec(QStringLiteral("CREATE TRIGGER fail_set BEFORE UPDATE ON set_t FOR EACH ROW EXECUTE FUNCTION fail_set()"));
            } else {
                s.exec(QStringLiteral("CREATE TRIGGER fail_set BEFORE UPDATE ON set_t BEGIN SELECT RAISE(ABORT, 'forced'); END"));
            }
        }
        // Yes is queued first because 登録 asks 定義を更新しますか before storing anything.
        m_fixture->dialogs->answers.enqueue(DialogAnswer::Yes);
        window->tourokug->trigger();
        QCOMPARE(m_fixture->dialogs->shown.first().text, QStringLiteral("定義を更新しますか"));
        // After a failed update nothing has moved: the call has no answer, TeigiGdat still leads
        // with kkid, and the stored text is still kText. Closing then asks whether to go back
        // without storing, and the queued Yes lets the window close.
        if (failing) {
            QVERIFY(window->isVisible());
            QVERIFY(window->tourokug->isEnabled());
            QVERIFY(!call.answered());
            QCOMPARE(TeigiGdat[1].fields.first().fieldName, QStringLiteral("kkid"));
            QCOMPARE(m.rows().ownText(QStringLiteral("memo1")), kText);
            m_fixture->dialogs->answers.enqueue(DialogAnswer::Yes);
            window->close();
            QVERIFY(!window->isVisible());
            QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("編集中の定義設定を登録せずにデータ表に戻りますか"));
        } else {
            // On success the window closes and answers Stored, and the reloaded TeigiGdat now
            // leads with snum1.
            QVERIFY(!window->isVisible());
            QVERIFY(call.answer<WriteAnswer>() == WriteAnswer::Stored);
            QCOMPARE(TeigiGdat[1].fields.first().fieldName, QStringLiteral("snum1"));
            QVERIFY(TeigiGdat[1].fields.at(1).imeOn);
        }
        // This line is reached only when every check above passed, since a failing QVERIFY or
        // QCOMPARE returns from the test.
        FormDispatcher::instance().registerForm(QStringLiteral("選択リスト"), {});
    }
};

// QTEST_MAIN supplies main() and runs init and cleanup around every slot and data row.
QTEST_MAIN(TestFieldDefinitionEditor)
#include "tst_field_definition_editor_db.moc"
