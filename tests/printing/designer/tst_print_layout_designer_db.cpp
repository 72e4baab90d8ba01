#include "printing/designer/BlockEditorWindow.h"
#include "printing/designer/PrintLayoutDesignerWindow.h"
#include "printing/designer/SenderEditorWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "printing/compose/PrintWindow.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/PrintTemplates.h"
#include "support/StandInWindows.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

namespace {

const QString kKind = QStringLiteral("葉書設定");

// The control editor's stand-in answers a control of the type it was asked
// for, with a title and a text that hold ";" and "@".
struct ControlEditorStandIn {
    test::StandIn form;
    ControlEditorStandIn()
    {
        form.act = [] {
            const QString type = GetSectionValue(ExchangeString, QStringLiteral("編集定義"), QStringLiteral("項目"));
            ExchangeString = QStringLiteral("0,") + type + u',' + type + QStringLiteral("の欄;位置=明細部,左=10.00,上=20.00,"
                                                                                      "幅=30.00,高=5.00,データ=,文字=a;b@c");
            kihon.okFlag = true;
        };
        FormDispatcher::instance().registerForm(QStringLiteral("印刷コントロール"),
                                                [this] { return new test::StandInForm(&form); });
    }
    ~ControlEditorStandIn() { FormDispatcher::instance().registerForm(QStringLiteral("印刷コントロール"), {}); }
};

int layoutCount(DbSession &s, const QString &title)
{
    return s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '印刷設定' AND s1 = ?"), {title}).toInt();
}

} // namespace

class TestPrintLayoutDesigner : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WindowFixture> m_fixture;
    QTemporaryDir m_program;

    void openNew(const QString &kind = kKind)
    {
        kihon.printParameter = kind + QStringLiteral(",0,");
        PrintWindowSettings = DefaultCommonPrintSettings();
        HandOverText = GetSectionBlock(PrintWindowSettings, kind, QStringLiteral("<>"));
        ExchangeString.clear();
    }

    QStringList messages() const
    {
        QStringList texts;
        for (const auto &box : m_fixture->dialogs->shown)
            if (!box.isQuestion)
                texts << box.text;
        return texts;
    }

    // What was said since the last call, the stops left out.
    QStringList heard()
    {
        QStringList words = m_fixture->said();
        words.removeAll(QStringLiteral("<stop>"));
        return words;
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<test::WindowFixture>(QDate(2026, 12, 15));
        m_fixture->dialogs->defaultAnswer = DialogAnswer::Yes;
        SetClientSettingDefaults(kihon);
        kihon.directPrint = false;
        kihon.printDialog = false;
        QDir(m_program.path()).mkpath(QStringLiteral("image"));
        QFile picture(m_program.path() + QStringLiteral("/image/logo.jpg"));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        DBSeti.programFolder = m_program.path();
    }
    void cleanup() { m_fixture.reset(); }

    // Every control type made through the control editor lands in the grid
    // and in the saved definition text as the editor answered it; the new
    // row's key is the one its insert gave, under the designer's kind, and
    // a title with "'" is stored as typed.
    void createsEveryControlTypeAndSaves_data() { test::addEngineRows(); }
    void createsEveryControlTypeAndSaves()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        ControlEditorStandIn editor;
        openNew();
        TInsatSet1F window;
        QCOMPARE(window.windowTitle(), QStringLiteral("葉書設定の 新規印刷設定"));
        QVERIFY(window.preview());
        QVERIFY(window.preview()->composer().checkMode());
        const int before = window.design().count();
        const int shipped = int(ReadPrintDefinition(window.design().definitionText()).controls.size());
        for (const QString &type : designer::CreatableTypes())
            window.command(10, type);
        QCOMPARE(editor.form.texts.size(), designer::CreatableTypes().size());
        QCOMPARE(GetSectionValue(editor.form.texts.first(), QStringLiteral("編集定義"), QStringLiteral("編集")),
                 QStringLiteral("新規作成"));
        QCOMPARE(window.design().count(), before + designer::CreatableTypes().size());
        const DesignRow &last = window.design().row(window.design().count() - 1);
        QCOMPARE(last.fi, QStringLiteral("背景画像"));
        QCOMPARE(last.item, QStringLiteral("背景画像の欄"));
        QVERIFY(window.saveEnabled());
        QCOMPARE(m_fixture->said().last(),
                 QString::number(window.design().count())
                     + QStringLiteral(" 背景画像の欄 背景画像 左 10.00ミリ 上 20.00ミリ 幅 30.00ミリ 高 5.00ミリ"));

        // Correcting sends the row to the editor as 訂正.
        window.goToRow(before);
        window.command(19);
        QCOMPARE(GetSectionValue(editor.form.texts.last(), QStringLiteral("編集定義"), QStringLiteral("編集")),
                 QStringLiteral("訂正"));
        QVERIFY(editor.form.texts.last().contains(QStringLiteral("タイトル=横文字の欄,位置=明細部")));

        const QString title = QStringLiteral("院長's 葉書");
        window.titleEdit()->setText(title);
        QVERIFY(window.save());
        QVERIFY(!window.saveEnabled());
        // A print from the designer is named after the layout it saved.
        QCOMPARE(window.preview()->jobName(), title);
        const auto row = m.rows().printLayout(window.idno());
        QVERIFY(row);
        QCOMPARE(row->title, title);
        QCOMPARE(row->kind, kKind);
        QCOMPARE(row->s3, QStringLiteral("新規登録"));
        QCOMPARE(row->definition, window.design().definitionText());
        QCOMPARE(m.db.session().scalar(QStringLiteral("SELECT MAX(idno) FROM set_t")).toInt(), window.idno());
        QCOMPARE(ReadDesignRows(row->definition), window.design().rows());
        QCOMPARE(ReadPrintDefinition(row->definition).controls.size(), shipped + designer::CreatableTypes().size());
        window.close();
        QVERIFY(kihon.okFlag);
    }

    // Delete on row 1 is refused; a control is deleted after the question;
    // copy and paste keep ";" and "@"; a move says where the control stands.
    void editsByKeys_data() { test::addEngineRows(); }
    void editsByKeys()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        ControlEditorStandIn editor;
        openNew();
        TInsatSet1F window;
        window.goToRow(0);
        window.command(21);
        QCOMPARE(messages().last(), QStringLiteral("用紙の設定は削除できません"));
        QVERIFY(!window.moveCurrentRow(1));
        window.command(31);
        QCOMPARE(messages().last(), QStringLiteral("コントロールしかコピーできません"));

        window.command(10, QStringLiteral("縦文字"));
        const int at = window.currentRow();
        window.selectRows(at, at);
        window.command(31);
        QCOMPARE(messages().last(), QStringLiteral("1件のコピー"));
        window.command(32);
        QCOMPARE(messages().last(), QStringLiteral("1件の貼り付け"));
        QCOMPARE(window.design().row(at + 1), window.design().row(at));
        QVERIFY(window.design().row(at + 1).data.endsWith(QStringLiteral("文字=a;b@c")));

        window.goToRow(at);
        m_fixture->said();
        QVERIFY(window.nudgeCurrent(0, 100));
        QCOMPARE(m_fixture->said().last(), QStringLiteral("縦文字の欄 左 10.00ミリ 上 21.00ミリ"));
        QVERIFY(window.moveCurrentRow(-1));
        QVERIFY(m_fixture->said().last().startsWith(QString::number(at) + QStringLiteral("行目へ移動 ")));

        const int rows = window.design().count();
        window.goToRow(rows - 1);
        window.command(21);
        QCOMPARE(window.design().count(), rows - 1);

        // Space steps a choice; a typed length is stored with two decimals.
        int paper = -1, margin = -1;
        for (int r = 0; r < window.design().count(); ++r) {
            if (window.design().row(r).item == QStringLiteral("用紙"))
                paper = r;
            if (window.design().row(r).item == QStringLiteral("上余白"))
                margin = r;
        }
        QVERIFY(paper > 0 && margin > 0);
        window.goToRow(paper);
        window.spaceOnValue(true);
        QCOMPARE(window.design().row(paper).data, QStringLiteral("A4"));
        window.goToRow(margin);
        window.spaceOnValue(true);
        QVERIFY(!window.cellEdit()->isHidden());
        window.cellEdit()->setText(QStringLiteral("3"));
        window.storeCellEdit();
        QCOMPARE(window.design().row(margin).data, QStringLiteral("3.00"));
        // The live preview was rebuilt with the new margin.
        QCOMPARE(window.preview()->composer().definition().page.top, 300);
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window.close();
    }

    // A change is drawn in the same preview, the control where it now
    // stands; only a new zoom makes a new one. The preview's own menus are
    // gone, so Alt+F opens the designer's ファイル and no other.
    void previewFollowsInPlace_data() { test::addEngineRows(); }
    void previewFollowsInPlace()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        openNew();
        TInsatSet1F window;
        const auto fileMenus = [&] {
            int count = 0;
            for (const QMenuBar *bar : window.findChildren<QMenuBar *>())
                for (const QAction *action : bar->actions())
                    count += action->text().contains(QStringLiteral("(&F)")) ? 1 : 0;
            return count;
        };
        const auto nameTop = [&] {
            for (const ControlRecord &c : window.preview()->composer().definition().controls)
                if (c.name == QStringLiteral("名前"))
                    return c.top;
            return -1;
        };
        QCOMPARE(fileMenus(), 1);
        int name = -1;
        for (int r = 0; r < window.design().count(); ++r)
            if (window.design().row(r).item == QStringLiteral("名前"))
                name = r;
        QVERIFY(name > 0);
        const QPointer<TinsatuF> first = window.preview();
        const int top = nameTop();
        const QList<DrawOp> before = first->document().page(0).ops;
        window.goToRow(name);
        QVERIFY(window.nudgeCurrent(0, 100));
        QCOMPARE(window.preview(), first.data());
        QCOMPARE(nameTop(), top + 100);
        QVERIFY(first->document().page(0).ops.size() == before.size());
        bool moved = false;
        for (int i = 0; i < before.size(); ++i)
            moved = moved || before.at(i).p1 != first->document().page(0).ops.at(i).p1;
        QVERIFY(moved);

        window.command(150);
        QVERIFY(first.isNull());
        QCOMPARE(window.preview()->zoom(), 150);
        QCOMPARE(nameTop(), top + 100);
        QCOMPARE(fileMenus(), 1);
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window.close();
    }

    // A new layout may not take a title its kind already has, and an
    // existing one may not be renamed to one; its own title is no clash.
    void duplicateTitlesRefused_data() { test::addEngineRows(); }
    void duplicateTitlesRefused()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        SettingsRows rows = m.rows();
        rows.addPrintLayout(kKind, QStringLiteral("年賀"), 20261201, DefaultPrintDefinition(kKind));
        const int own = rows.addPrintLayout(kKind, QStringLiteral("暑中"), 20261201, DefaultPrintDefinition(kKind));
        openNew();
        {
            TInsatSet1F window;
            window.titleEdit()->setText(QStringLiteral("年賀"));
            QVERIFY(!window.save());
            QCOMPARE(messages().last(), QStringLiteral("同じタイトルがありますので変更してください。"));
            m_fixture->dialogs->defaultAnswer = DialogAnswer::Yes;
            window.close();
        }
        kihon.printParameter = kKind + QStringLiteral(",%1,暑中").arg(own);
        ExchangeString = rows.printSettingText(own);
        TInsatSet1F window;
        QCOMPARE(window.windowTitle(), QStringLiteral("葉書設定の 暑中の 印刷設定"));
        QVERIFY(window.deleteLayoutItem()->isVisible());
        window.titleEdit()->setText(QStringLiteral("年賀"));
        QVERIFY(!window.save());
        QCOMPARE(messages().last(), QStringLiteral("同じタイトルがありますので変更してください。"));
        window.titleEdit()->setText(QStringLiteral("暑中"));
        QVERIFY(window.save());
        window.titleEdit()->setText(QStringLiteral("残暑"));
        QVERIFY(window.save());
        QCOMPARE(layoutCount(m.db.session(), QStringLiteral("残暑")), 1);
        QCOMPARE(layoutCount(m.db.session(), QStringLiteral("年賀")), 1);
        window.command(30);
        QCOMPARE(layoutCount(m.db.session(), QStringLiteral("残暑")), 0);
        QVERIFY(kihon.okFlag);
    }

    // A new control's row is said once when the control editor has closed:
    // the focus coming back to the grid (the window manager makes the
    // designer active again afterwards) does not say it a second time; an
    // editor left without an answer leaves the grid to say where it is.
    void controlEditorClosingSaysTheRowOnce_data() { test::addEngineRows(); }
    void controlEditorClosingSaysTheRowOnce()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        bool answer = true;
        FormDispatcher::instance().registerForm(QStringLiteral("印刷コントロール"), [&answer] {
            auto *editor = new QDialog;
            QTimer::singleShot(0, editor, [editor, &answer] {
                QVERIFY(QTest::qWaitForWindowActive(editor));
                ExchangeString = QStringLiteral("0,横文字,横文字の欄;位置=明細部,左=10.00,上=20.00,幅=30.00,高=5.00,"
                                                "データ=,文字=a");
                kihon.okFlag = answer;
                editor->accept();
            });
            return editor;
        });
        const auto restore = qScopeGuard(
            [] { FormDispatcher::instance().registerForm(QStringLiteral("印刷コントロール"), {}); });
        openNew();
        auto window = test::openWindow<TInsatSet1F>();
        QVERIFY(window);
        auto *grid = window->findChild<QTableWidget *>(QStringLiteral("Grid1"));
        QTRY_VERIFY(grid->hasFocus());
        QVERIFY(heard().constLast().startsWith(window->windowTitle()));

        for (bool answered : {true, false}) {
            answer = answered;
            const int rows = window->design().count();
            window->command(10, QStringLiteral("横文字"));
            const QStringList atClose = heard();
            QApplication::setActiveWindow(window.get());
            QTRY_VERIFY(grid->hasFocus());
            QTest::qWait(100);
            const QStringList said = atClose + heard();
            QCOMPARE(said.size(), 1);
            QVERIFY(said.first().startsWith(QString::number(window->currentRow() + 1)
                                            + QStringLiteral(" 横文字の欄 横文字 ")));
            QCOMPARE(window->design().count(), rows + (answered ? 1 : 0));
        }
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->close();
    }

    // Printing from the file menu: nothing is said between the choice and
    // the printer dialog (the grid the menu gives the focus back to is no
    // new entry); a print left undone says the row the operator is back on.
    void printChoiceLeavesTheVoiceToTheDialog_data() { test::addEngineRows(); }
    void printChoiceLeavesTheVoiceToTheDialog()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        openNew();
        auto window = test::openWindow<TInsatSet1F>();
        QVERIFY(window);
        auto *grid = window->findChild<QTableWidget *>(QStringLiteral("Grid1"));
        QTRY_VERIFY(grid->hasFocus());
        heard();

        QStringList beforeDialog{QStringLiteral("(no dialog)")};
        test::whenShown<QPrintDialog>(this, [&](QPrintDialog *dialog) {
            beforeDialog = heard();
            dialog->reject();
        });
        QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *file = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QAction *print = nullptr;
        for (QAction *item : file->actions())
            if (item->text() == QStringLiteral("印刷"))
                print = item;
        QVERIFY(print);
        file->setActiveAction(print);
        heard();
        QTest::keyClick(file, Qt::Key_Return);
        QCOMPARE(beforeDialog, QStringList());

        QApplication::setActiveWindow(window.get());
        QTRY_VERIFY(grid->hasFocus());
        QTest::qWait(100);
        const QStringList back = heard();
        QCOMPARE(back.size(), 1);
        QVERIFY(back.first().startsWith(QString::number(window->currentRow() + 1) + u' '));
    }

    // The block row opens the block editor, whose answer becomes the row's
    // データ; its sender list shows the sender rows.
    void blockEditorAnswersIntoRow_data() { test::addEngineRows(); }
    void blockEditorAnswersIntoRow()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        SettingsRows rows = m.rows();
        for (const PrintSettingRow &sender : rows.senders())
            if (sender.name == QStringLiteral("当院"))
                rows.updateSender(sender.idno, sender.name, QStringLiteral("[差出]\r\n郵便番号=150-0001\r\n名前1=当院\r\n[END]"));
        openNew();
        TInsatSet1F window;
        int block = -1;
        for (int r = 0; r < window.design().count(); ++r)
            if (window.design().row(r).item == QStringLiteral("差出住所"))
                block = r;
        QVERIFY(block > 0);
        window.goToRow(block);
        QTimer::singleShot(0, [] {
            auto *editor = dynamic_cast<TInsatujyuusyoSetF *>(QApplication::activeModalWidget());
            QVERIFY(editor);
            auto *print = qobject_cast<QComboBox *>(editor->input(0));
            QVERIFY(print->findText(QStringLiteral("当院")) >= 0);
            const int postcode = editor->settings().indexOf(QStringLiteral("郵便データ"));
            QCOMPARE(qobject_cast<QLineEdit *>(editor->input(postcode))->text(), QStringLiteral("150-0001"));
            editor->confirm();
        });
        window.command(20);
        const QString data = window.design().row(block).data;
        QVERIFY(data.startsWith(QStringLiteral("印刷=当院,文字方向=縦,")));
        QVERIFY(data.contains(QStringLiteral(",郵便データ=150-0001,")));
        QVERIFY(window.saveEnabled());
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window.close();
    }

    // The sender editor registers a new sender, then updates it, values
    // bound; the empty name keeps the button off.
    void senderEditorRegistersAndUpdates_data() { test::addEngineRows(); }
    void senderEditorRegistersAndUpdates()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        ExchangeString = QStringLiteral("0,新規");
        int idno = 0;
        {
            TInsatu_sasidasiSetF editor;
            QCOMPARE(editor.saveButton()->text(), QStringLiteral("登録"));
            QVERIFY(!editor.saveButton()->isEnabled());
            editor.field(1)->setText(QStringLiteral("東京都'渋谷区"));
            QVERIFY(!editor.saveButton()->isEnabled());
            QVERIFY(editor.cancelButton()->isEnabled());
            editor.nameEdit()->setText(QStringLiteral("O'Hara 治療院"));
            QVERIFY(editor.saveButton()->isEnabled());
            QVERIFY(editor.save());
            QCOMPARE(ExchangeString, QStringLiteral("更新"));
        }
        const QList<PrintSettingRow> senders = m.rows().senders();
        QCOMPARE(senders.last().name, QStringLiteral("O'Hara 治療院"));
        idno = senders.last().idno;

        ExchangeString = QString::number(idno) + QStringLiteral(",O'Hara 治療院");
        TInsatu_sasidasiSetF editor;
        QCOMPARE(editor.saveButton()->text(), QStringLiteral("更新"));
        QCOMPARE(editor.field(1)->text(), QStringLiteral("東京都'渋谷区"));
        editor.field(6)->setText(QStringLiteral("03-1234-5678"));
        editor.cancelEdits();
        QCOMPARE(editor.field(6)->text(), QString());
        editor.nameEdit()->setText(QStringLiteral("新's院"));
        QVERIFY(editor.save());
        const auto row = m.rows().senderRow(idno);
        QCOMPARE(row->value(0).toString(), QStringLiteral("新's院"));
        QCOMPARE(row->value(1).toString(), QStringLiteral("[差出]\r\n郵便番号=\r\n住所1=東京都'渋谷区\r\n住所2=\r\n住所3=\r\n"
                                                          "名前1=\r\nその他=\r\n電話1=\r\n電話2=\r\n[END]"));
    }
};

QTEST_MAIN(TestPrintLayoutDesigner)
#include "tst_print_layout_designer_db.moc"
