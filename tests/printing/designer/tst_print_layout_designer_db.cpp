#include "printing/designer/BlockEditorWindow.h"
#include "printing/designer/BlockSettings.h"
#include "printing/designer/ControlEditorWindow.h"
#include "printing/designer/PrintLayoutDesignerWindow.h"
#include "printing/designer/SenderEditorWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/ListSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "platform/db/Schema.h"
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
#include <QTimer>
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
            const QString type = FormCall::current()->request<ControlEditRequest>()->type;
            test::answerCall(*ControlEditAnswer::fromText(
                QStringLiteral("0,") + type + u',' + type
                + QStringLiteral("の欄;位置=明細部,左=10.00,上=20.00,幅=30.00,高=5.00,データ=,文字=a;b@c")));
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

    PrintDesignRequest m_request;   // what the designer under test is handed

    void openNew(const QString &kind = kKind)
    {
        CommonPrintSettings = DefaultCommonPrintSettings();
        m_request = {};
        m_request.layout = PrintJobParameter{kind, 0, QString()};
        m_request.recordData = GetSectionBlock(CommonPrintSettings, kind, QStringLiteral("<>"));
    }
    // The designer for the request, shown active.
    std::unique_ptr<TInsatSet1F> openDesigner()
    {
        auto window = std::make_unique<TInsatSet1F>(m_request, WindowContext::ofRun());
        return test::showActive(window.get()) ? std::move(window) : nullptr;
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

    int rowOf(const TInsatSet1F &window, const QString &item)
    {
        for (int r = 0; r < window.design().count(); ++r)
            if (window.design().row(r).item == item)
                return r;
        return -1;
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

    // A new layout starts from the template of the settings its job hands
    // (the claim form's own), and from the common settings when the job
    // hands none, whatever an earlier job handed.
    void aNewLayoutStartsFromTheSettingsOfItsJob()
    {
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"));
        const auto settingsWith = [](const QString &text) {
            return QStringLiteral("[") + kKind + QStringLiteral("]\r\n")
                + WriteDesignRows({DesignRow{QStringLiteral("印刷分類"), kKind, QStringLiteral("基本")},
                                   DesignRow{QStringLiteral("見出し"), text, QStringLiteral("基本")}})
                + QStringLiteral("\r\n[END]\r\n");
        };
        const auto headingOf = [this](const TInsatSet1F &window) {
            const int r = rowOf(window, QStringLiteral("見出し"));
            return r < 0 ? QString() : window.design().row(r).data;
        };
        openNew();
        CommonPrintSettings = settingsWith(QStringLiteral("共通"));
        for (const QString &handed : {QStringLiteral("請求書"), QString()}) {
            m_request.windowSettings = handed.isEmpty() ? QString() : settingsWith(handed);
            FormCall call;
            std::optional<FormCallScope> scope(std::in_place, call);
            TInsatSet1F window(m_request, WindowContext::ofRun());
            scope.reset();
            QCOMPARE(headingOf(window), handed.isEmpty() ? QStringLiteral("共通") : handed);
        }
    }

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
        FormCall call;
        std::optional<FormCallScope> scope(std::in_place, call);
        TInsatSet1F window(m_request, WindowContext::ofRun());
        scope.reset();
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
        QCOMPARE(call.answer<WriteAnswer>(), WriteAnswer::Stored);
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
        TInsatSet1F window(m_request, WindowContext::ofRun());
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
        // The moved row's cell and words follow the move.
        auto *grid = window.findChild<QTableWidget *>(QStringLiteral("Grid1"));
        QCOMPARE(grid->item(at, 2)->text(), window.design().row(at).data);
        QVERIFY(grid->item(at, 2)->data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("21.00")));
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
        TInsatSet1F window(m_request, WindowContext::ofRun());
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
            TInsatSet1F window(m_request, WindowContext::ofRun());
            window.titleEdit()->setText(QStringLiteral("年賀"));
            QVERIFY(!window.save());
            QCOMPARE(messages().last(), QStringLiteral("同じタイトルがありますので変更してください。"));
            m_fixture->dialogs->defaultAnswer = DialogAnswer::Yes;
            window.close();
        }
        m_request.layout = PrintJobParameter{kKind, own, QStringLiteral("暑中")};
        m_request.parameterText = rows.printSettingText(own);
        FormCall call;
        std::optional<FormCallScope> scope(std::in_place, call);
        TInsatSet1F window(m_request, WindowContext::ofRun());
        scope.reset();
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
        // Deleted, the window closes and the menu offers the layouts again.
        QCOMPARE(call.answer<WriteAnswer>(), WriteAnswer::Stored);
    }

    // A stored title holding "," and ";" opens as typed, though the print
    // parameter of the menu item carries them full-width, and a save keeps it.
    void storedTitleOpensAsTyped_data() { test::addEngineRows(); }
    void storedTitleOpensAsTyped()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        SettingsRows rows = m.rows();
        const QString typed = QStringLiteral("年賀,家族;親戚");
        const int own = rows.addPrintLayout(kKind, typed, 20261201, DefaultPrintDefinition(kKind));
        openNew();
        m_request.layout = PrintJobParameter{kKind, own, typed};
        m_request.parameterText = rows.printSettingText(own);
        TInsatSet1F window(m_request, WindowContext::ofRun());
        QCOMPARE(window.titleEdit()->text(), typed);
        QCOMPARE(window.windowTitle(), QStringLiteral("葉書設定の 年賀,家族;親戚の 印刷設定"));
        QCOMPARE(window.deleteLayoutItem()->text(), QStringLiteral("定義 年賀,家族;親戚の削除"));
        QVERIFY(window.save());
        QCOMPARE(layoutCount(m.db.session(), typed), 1);
        QCOMPARE(m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '印刷設定'"
                                                      " AND s1 LIKE '%，%'")).toInt(), 0);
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
            FormCall *call = FormCall::take();
            QTimer::singleShot(0, editor, [editor, call, &answer] {
                QVERIFY(QTest::qWaitForWindowActive(editor));
                if (answer)
                    call->setAnswer(*ControlEditAnswer::fromText(
                        QStringLiteral("0,横文字,横文字の欄;位置=明細部,左=10.00,上=20.00,幅=30.00,高=5.00,データ=,文字=a")));
                editor->accept();
            });
            return editor;
        });
        const auto restore = qScopeGuard(
            [] { FormDispatcher::instance().registerForm(QStringLiteral("印刷コントロール"), {}); });
        openNew();
        auto window = openDesigner();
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
        auto window = openDesigner();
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
        TInsatSet1F window(m_request, WindowContext::ofRun());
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

    // By ear: Tab and Shift+Tab say each button; Space that changes nothing
    // and a move at the edges say why; Ctrl+Home and Ctrl+End say a row in
    // the words Up and Down use; the line types are said in Japanese.
    // A control whose text the preview sets too small to read says so when
    // the operator reaches its row; a control whose text fits does not.
    void crampedTextSaidOnItsRow_data() { test::addEngineRows(); }
    void crampedTextSaidOnItsRow()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        test::WindowFixture &f = *m_fixture;
        openNew();
        const QString address = QStringLiteral("北海道札幌市中央区北一条西二丁目一番地札幌市役所本庁舎内健康づくり推進課分室");
        QVERIFY(m_request.recordData.contains(QStringLiteral("東京都渋谷区神宮前1-2-3")));
        m_request.recordData.replace(QStringLiteral("東京都渋谷区神宮前1-2-3"), address + address);
        auto window = openDesigner();
        QVERIFY(window);
        auto *grid = window->findChild<QTableWidget *>(QStringLiteral("Grid1"));
        QTRY_VERIFY(grid->hasFocus());
        for (const char *item : {"住所1", "名前"}) {
            const int r = rowOf(*window, QString::fromUtf8(item));
            QVERIFY(r > 1);
            grid->setCurrentCell(r - 1, 2);
            heard();
            const QString said = RowSpeech(r, window->design().row(r))
                                 + (r == rowOf(*window, QStringLiteral("住所1")) ? QStringLiteral(" 文字が枠に収まりません")
                                                                                 : QString());
            QCOMPARE(f.press(Qt::Key_Down), QStringList{said});
        }
    }

    void designerByEar_data() { test::addEngineRows(); }
    void designerByEar()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        test::StandardSpeechOn speech;
        test::WindowFixture &f = *m_fixture;
        openNew();
        auto window = openDesigner();
        QVERIFY(window);
        auto *grid = window->findChild<QTableWidget *>(QStringLiteral("Grid1"));
        QTRY_VERIFY(grid->hasFocus());
        QCOMPARE(f.press(Qt::Key_Tab), QStringList{QStringLiteral("再描画 ボタン")});
        QCOMPARE(f.press(Qt::Key_Tab), QStringList{QStringLiteral("キャンセル ボタン")});
        QCOMPARE(f.press(Qt::Key_Backtab, Qt::ShiftModifier), QStringList{QStringLiteral("再描画 ボタン")});
        f.press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(grid->hasFocus());
        // A change enables 登録:F5, which Tab then reaches.
        window->titleEdit()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(window->titleEdit(), QStringLiteral("ab"));
        grid->setFocus(Qt::TabFocusReason);
        f.press(Qt::Key_Tab);
        const QStringList save = f.press(Qt::Key_Tab);
        QCOMPARE(save.size(), 1);
        QVERIFY2(save.first().startsWith(QStringLiteral("登録")) && save.first().endsWith(QStringLiteral(" ボタン")),
                 qPrintable(save.first()));
        grid->setFocus(Qt::TabFocusReason);

        // Space on the print kind and on a control: said why nothing changes.
        grid->setCurrentCell(0, 2);
        QCOMPARE(f.press(Qt::Key_Space), QStringList{QStringLiteral("1行目は変更できません")});
        const int name = rowOf(*window, QStringLiteral("名前"));
        QVERIFY(name > 0);
        grid->setCurrentCell(name, 2);
        QCOMPARE(f.press(Qt::Key_Space, Qt::ShiftModifier), QStringList{QStringLiteral("名前 エフ3で訂正")});
        // Moves at the edges.
        grid->setCurrentCell(1, 2);
        QCOMPARE(f.press(Qt::Key_Up, Qt::ControlModifier), QStringList{QStringLiteral("1行目は動かせません")});
        const int last = window->design().count() - 1;
        grid->setCurrentCell(last, 2);
        QCOMPARE(f.press(Qt::Key_Down, Qt::ControlModifier),
                 QStringList{words::BottomEdge + QStringLiteral("これより下へは動かせません")});
        QCOMPARE(window->design().count() - 1, last);
        // Ctrl+Home and Ctrl+End: the row's words, never its properties.
        QCOMPARE(f.press(Qt::Key_Home, Qt::ControlModifier),
                 QStringList{words::TopEdge + RowSpeech(0, window->design().row(0))});
        QCOMPARE(f.press(Qt::Key_End, Qt::ControlModifier),
                 QStringList{words::BottomEdge + RowSpeech(last, window->design().row(last))});
        const int block = rowOf(*window, QStringLiteral("差出住所"));
        grid->setCurrentCell(block, 0);
        const QStringList end = f.press(Qt::Key_End);
        QCOMPARE(end, QStringList{words::RightEdge + RowSpeech(block, window->design().row(block))});
        QVERIFY(!end.first().contains(u'='));

        // The line types: their menu items and their rows are said in Japanese.
        QStringList spokenTypes;
        for (QAction *item : window->findChildren<QAction *>())
            if (designer::CreatableTypes().contains(item->text()))
                spokenTypes << spokenMenuItem(item);
        QVERIFY(spokenTypes.contains(QStringLiteral("縦線")));
        QVERIFY(spokenTypes.contains(QStringLiteral("横線")));
        QVERIFY(!spokenTypes.join(u' ').contains(QStringLiteral("line")));
        QCOMPARE(RowSpeech(4, DesignRow{QStringLiteral("罫"), QStringLiteral("位置=ヘッダー,左=1.00,上=2.00"),
                                        QStringLiteral("y_line")}),
                 QStringLiteral("5 罫 縦線 左 1.00ミリ 上 2.00ミリ"));
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->close();
    }

    // The control editor's 決定 pressed by key closes the editor without the
    // button the disabled 決定 hands the focus to being said.
    void controlEditorConfirmSaysNoButton_data() { test::addEngineRows(); }
    void controlEditorConfirmSaysNoButton()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        test::StandardSpeechOn speech;
        registerControlEditor();
        const auto restore = qScopeGuard(
            [] { FormDispatcher::instance().registerForm(QStringLiteral("印刷コントロール"), {}); });
        openNew();
        auto window = openDesigner();
        QVERIFY(window);
        QStringList atConfirm;
        test::whenShown<TInsatuControlF1>(this, [&](TInsatuControlF1 *editor) {
            QVERIFY(QTest::qWaitForWindowActive(editor));
            auto *title = editor->findChild<QLineEdit *>(QStringLiteral("Edit1"));
            QVERIFY(title);
            title->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(title, QStringLiteral("waku"));
            auto *confirm = editor->findChild<QPushButton *>(QStringLiteral("Button1"));
            QVERIFY(confirm && confirm->isEnabled());
            confirm->setFocus(Qt::TabFocusReason);
            QTest::qWait(20);
            heard();
            QTest::keyClick(confirm, Qt::Key_Return);
        });
        const int rows = window->design().count();
        window->command(10, QStringLiteral("四角"));
        QCOMPARE(window->design().count(), rows + 1);
        const QStringList atClose = heard();
        QApplication::setActiveWindow(window.get());
        QTRY_VERIFY(window->findChild<QTableWidget *>(QStringLiteral("Grid1"))->hasFocus());
        QTest::qWait(100);
        const QStringList said = atClose + heard();
        QVERIFY2(!said.join(u'|').contains(QStringLiteral("キャンセル")), qPrintable(said.join(u'|')));
        QVERIFY2(said.join(u'|').contains(QStringLiteral("waku 四角")), qPrintable(said.join(u'|')));

        // Esc leaves the editor unanswered: the row the operator is back on
        // is said, not a button of the editor that closed.
        test::whenShown<TInsatuControlF1>(this, [&](TInsatuControlF1 *editor) {
            QVERIFY(QTest::qWaitForWindowActive(editor));
            QTest::qWait(20);
            heard();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        window->command(10, QStringLiteral("四角"));
        QCOMPARE(window->design().count(), rows + 1);
        const QStringList atEsc = heard();
        QApplication::setActiveWindow(window.get());
        QTRY_VERIFY(window->findChild<QTableWidget *>(QStringLiteral("Grid1"))->hasFocus());
        QTest::qWait(100);
        const QStringList back = atEsc + heard();
        QVERIFY2(!back.join(u'|').contains(QStringLiteral("キャンセル")), qPrintable(back.join(u'|')));
        QVERIFY2(!back.isEmpty() && back.last().startsWith(QString::number(window->currentRow() + 1) + u' '),
                 qPrintable(back.join(u'|')));
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->close();
    }

    // A value that is no number is refused with a box; the focus comes back
    // into the edit, not the grid, said as the value's edit (not by the
    // window's name), and a number typed then is stored.
    void refusedValueKeepsItsEdit_data() { test::addEngineRows(); }
    void refusedValueKeepsItsEdit()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        test::StandardSpeechOn speech;
        test::WindowFixture &f = *m_fixture;
        openNew();
        auto window = openDesigner();
        QVERIFY(window);
        const int margin = rowOf(*window, QStringLiteral("上余白"));
        QVERIFY(margin > 0);
        window->goToRow(margin);
        window->spaceOnValue(true);
        QLineEdit *edit = window->cellEdit();
        QTRY_VERIFY(edit->hasFocus());
        f.dialogs->takesFocus = true;
        f.dialogs->focusBackLate = true;
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QTest::keyClick(edit, Qt::Key_Return);
        f.dialogs->takesFocus = false;
        f.dialogs->focusBackLate = false;
        QCOMPARE(messages().last(), QStringLiteral("'abc' は数値ではありません"));
        // What the case needs is the edit holding the focus again and saying
        // so; the window's activation that brings it back comes late on a
        // busy machine, so it is waited for, never assumed.
        QVERIFY(edit->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 30000);
        QCOMPARE(edit->selectedText(), QStringLiteral("abc"));
        QStringList back;
        QTRY_VERIFY_WITH_TIMEOUT((back += heard()).contains(QStringLiteral("上余白の　数値入力 abc")), 30000);
        QTest::qWait(400); // past the moment a silent window would be said
        back += heard();
        QVERIFY2(back.last() == QStringLiteral("上余白の　数値入力 abc"), qPrintable(back.join(u'|')));
        QTest::keyClicks(edit, QStringLiteral("4"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(window->design().row(margin).data, QStringLiteral("4.00"));
        QVERIFY(edit->isHidden());
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->close();
    }

    // The detail-table editor: Tab leaves the column grid for the buttons,
    // which are said; the heading height column is said by its name; a
    // width that is no number goes back and says so.
    void blockEditorByEar_data() { test::addEngineRows(); }
    void blockEditorByEar()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        test::StandardSpeechOn speech;
        test::WindowFixture &f = *m_fixture;
        openNew(QStringLiteral("明細付領収設定"));
        DesignRow blockRow;
        {
            TInsatSet1F designer(m_request, WindowContext::ofRun());
            const int block = rowOf(designer, QStringLiteral("明細設定"));
            QVERIFY(block > 0);
            blockRow = designer.design().row(block);
            designer.close();
        }
        auto editor = std::make_unique<TInsatujyuusyoSetF>(QStringLiteral("領収"), blockRow, m_request.recordData,
                                                           DefaultCommonPrintSettings(), WindowContext::ofRun());
        QVERIFY(test::showActive(editor.get()));
        QTableWidget *table = editor->grid(0);
        QVERIFY(table);
        table->setFocus(Qt::TabFocusReason);
        const int height = table->columnCount() - 1;
        table->setCurrentCell(1, height - 1);
        QCOMPARE(f.press(Qt::Key_Right), QStringList{QStringLiteral("セル高 幅 7.00")});
        // At the grid's edges the arrow says the edge and the cell it stays on.
        QCOMPARE(f.press(Qt::Key_Right), QStringList{QStringLiteral("ﾐｷﾞﾊｼ セル高 幅 7.00")});
        table->setCurrentCell(2, 0);
        f.said();
        QCOMPARE(f.press(Qt::Key_Down), QStringList{QStringLiteral("ｼﾀﾊｼ 1列目 ") + table->verticalHeaderItem(2)->text()
                                                   + u' ' + table->item(2, 0)->text()});
        QCOMPARE(f.press(Qt::Key_Left).value(0).left(8), QStringLiteral("ﾋﾀﾞﾘﾊｼ 1"));
        table->setCurrentCell(1, height);
        f.said();
        QCOMPARE(f.press(Qt::Key_Left), QStringList{QStringLiteral("%1列目 幅 40.00").arg(height)});
        // Up and Down in a number input say the input again.
        QLineEdit *number = nullptr;
        for (int i = 0; !number && editor->input(i); ++i)
            if (auto *edit = qobject_cast<QLineEdit *>(editor->input(i)); edit && !edit->isReadOnly())
                number = edit;
        QVERIFY(number);
        number->setFocus(Qt::TabFocusReason);
        f.said();
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down})
            QCOMPARE(f.press(key), QStringList{number->accessibleName() + QStringLiteral("の数値入力 ") + number->text()});
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentCell(1, height - 1);
        f.said();
        // A width that is no number.
        QTableWidgetItem *width = table->item(1, 0);
        width->setText(QStringLiteral("abc"));
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("12.00"));
        QCOMPARE(messages().value(0), QStringLiteral("'abc' は数値ではありません"));
        // The cell's edit opens again for the value to be typed anew.
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget())
                    && table->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(table->hasFocus());
        // Tab leaves the grid: the buttons are reached and said.
        QWidget *before = QApplication::focusWidget();
        QStringList tabbed;
        for (int i = 0; i < 6 && !qobject_cast<QPushButton *>(QApplication::focusWidget()); ++i)
            tabbed = f.press(Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != before);
        auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
        QVERIFY2(button, qPrintable(tabbed.join(u'|')));
        QCOMPARE(tabbed, QStringList{spokenCaption(button->text()) + QStringLiteral(" ボタン")});
        QCOMPARE(f.press(Qt::Key_Backtab, Qt::ShiftModifier).size(), 1);
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        editor->close();
    }

    // The sender editor's buttons are said when Tab reaches them.
    void senderEditorButtonsSaid_data() { test::addEngineRows(); }
    void senderEditorButtonsSaid()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        test::StandardSpeechOn speech;
        test::WindowFixture &f = *m_fixture;
        auto editor = std::make_unique<TInsatu_sasidasiSetF>(0, QStringLiteral("新規"), WindowContext::ofRun());
        QVERIFY(test::showActive(editor.get()));
        auto *name = editor->findChild<QLineEdit *>(QStringLiteral("Edit0"));
        auto *last = editor->findChild<QLineEdit *>(QStringLiteral("Edit8"));
        name->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(name, QStringLiteral("bunin"));
        last->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.press(Qt::Key_Tab), QStringList{QStringLiteral("登録 ボタン")});
        QCOMPARE(f.press(Qt::Key_Tab), QStringList{QStringLiteral("キャンセル ボタン")});
        QCOMPARE(f.press(Qt::Key_Backtab, Qt::ShiftModifier), QStringList{QStringLiteral("登録 ボタン")});
        editor->close();
    }

    // The sender editor registers a new sender, then updates it, values
    // bound; the empty name keeps the button off.
    void senderEditorRegistersAndUpdates_data() { test::addEngineRows(); }
    void senderEditorRegistersAndUpdates()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        int idno = 0;
        {
            FormCall call;
            std::optional<FormCallScope> scope(std::in_place, call);
            TInsatu_sasidasiSetF editor(0, QStringLiteral("新規"), WindowContext::ofRun());
            scope.reset();
            QCOMPARE(editor.saveButton()->text(), QStringLiteral("登録"));
            QVERIFY(!editor.saveButton()->isEnabled());
            editor.field(1)->setText(QStringLiteral("東京都'渋谷区"));
            QVERIFY(!editor.saveButton()->isEnabled());
            QVERIFY(editor.cancelButton()->isEnabled());
            editor.nameEdit()->setText(QStringLiteral("O'Hara 治療院"));
            QVERIFY(editor.saveButton()->isEnabled());
            QVERIFY(!call.answered());
            QVERIFY(editor.save());
            QCOMPARE(call.answer<WriteAnswer>(), WriteAnswer::Stored);
        }
        const QList<PrintSettingRow> senders = m.rows().senders();
        QCOMPARE(senders.last().name, QStringLiteral("O'Hara 治療院"));
        idno = senders.last().idno;

        TInsatu_sasidasiSetF editor(idno, QStringLiteral("O'Hara 治療院"), WindowContext::ofRun());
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

    // A sender whose name and texts hold "," reaches the print whole: the
    // print finds the sender the block names, and the texts the block keeps
    // are not cut at the comma.
    void senderWithCommasReachesThePrint_data() { test::addEngineRows(); }
    void senderWithCommasReachesThePrint()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        {
            TInsatu_sasidasiSetF editor(0, QStringLiteral("新規"), WindowContext::ofRun());
            editor.nameEdit()->setText(QStringLiteral("さくら治療院,本院"));
            editor.field(2)->setText(QStringLiteral("さくらビル,301号室"));
            QVERIFY(editor.save());
        }
        SettingsRows rows = m.rows();
        const QString stored = rows.senders().constLast().name;
        BlockEditorInput in;
        in.title = QStringLiteral("年賀");
        in.item = QStringLiteral("差出住所");
        in.data = QStringLiteral("印刷=") + stored;
        in.layout = GetSectionBlock(DefaultCommonPrintSettings(), in.item, QStringLiteral("[]"));
        for (const PrintSettingRow &row : rows.senders())
            in.senders << row.name;
        BlockSettings block(in);
        QCOMPARE(block.chosenSender(), stored);
        block.showSender(rows.textOf(QStringLiteral("差出設定"), stored, QStringLiteral("memo1")));

        const PrintDefinition def =
            ReadPrintDefinition(QStringLiteral("1=0,差出住所,差出住所;") + block.answer());
        QVERIFY(!rows.textOf(QStringLiteral("差出設定"), def.sender.senderName, QStringLiteral("memo1")).isEmpty());
        QCOMPARE(def.sender.parts.at(SenderPartNames().indexOf(QStringLiteral("住所2"))).data,
                 QStringLiteral("さくらビル、301号室"));
        QCOMPARE(def.sender.parts.at(SenderPartNames().indexOf(QStringLiteral("その他"))).data, QString());
    }

    // Another computer deletes the layout being edited, or takes its title,
    // before F5: the save says so and stores nothing it did not mean; the
    // deleted layout's edits are offered as a new layout. A sender deleted
    // meanwhile answers "失敗" and stays open.
    void writesCheckWhatTheyStored_data() { test::addEngineRows(); }
    void writesCheckWhatTheyStored()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        SettingsRows rows = m.rows();
        const int own = rows.addPrintLayout(kKind, QStringLiteral("暑中"), 20261201, DefaultPrintDefinition(kKind));
        m_request.layout = PrintJobParameter{kKind, own, QStringLiteral("暑中")};
        m_request.parameterText = rows.printSettingText(own);
        {
            TInsatSet1F window(m_request, WindowContext::ofRun());
            window.titleEdit()->setText(QStringLiteral("残暑"));
            // Another computer: the same title taken by a new layout of the kind.
            QVERIFY(rows.addPrintLayout(kKind, QStringLiteral("残暑"), 20261201, DefaultPrintDefinition(kKind)) > 0);
            QCOMPARE(rows.addPrintLayout(kKind, QStringLiteral("残暑"), 20261201, DefaultPrintDefinition(kKind)), 0);
            QCOMPARE(rows.updatePrintLayout(own, QStringLiteral("残暑"), 20261201, QString()),
                     SettingsRows::kLayoutTitleTaken);
            window.titleEdit()->setText(QStringLiteral("晩夏"));
            // … and the layout being edited deleted.
            rows.deletePrintLayout(own);
            m_fixture->dialogs->answers << DialogAnswer::Yes << DialogAnswer::No;
            QVERIFY(!window.save());
            QCOMPARE(layoutCount(m.db.session(), QStringLiteral("晩夏")), 0);
            m_fixture->dialogs->answers << DialogAnswer::Yes << DialogAnswer::Yes;
            QVERIFY(window.save());
            QCOMPARE(layoutCount(m.db.session(), QStringLiteral("晩夏")), 1);
            m_fixture->dialogs->defaultAnswer = DialogAnswer::No;
            window.close();
            m_fixture->dialogs->defaultAnswer = DialogAnswer::Yes;
        }

        const int sender = rows.addSender(QStringLiteral("さくら治療院"), QString());
        FormCall call;
        std::optional<FormCallScope> scope(std::in_place, call);
        TInsatu_sasidasiSetF editor(sender, QStringLiteral("さくら治療院"), WindowContext::ofRun());
        scope.reset();
        editor.field(1)->setText(QStringLiteral("東京都"));
        m.db.session().exec(QStringLiteral("DELETE FROM set_t WHERE idno = ?"), {sender});
        QVERIFY(!editor.save());
        QCOMPARE(messages().last(), QStringLiteral("失敗"));
        QVERIFY(!call.answered());
    }

    // Opened through the dispatcher with a context of another database, the
    // designer edits and stores that database's layout; the run's database
    // is left alone.
    void editsTheLayoutOfTheContextsDatabase_data() { test::addEngineRows(); }
    void editsTheLayoutOfTheContextsDatabase()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        QUENLAR_OPEN_TEST_DB(other, engine);
        schema::createLastingTables(other.session());
        SettingsRows otherRows(other.session());
        const int own = otherRows.addPrintLayout(kKind, QStringLiteral("暑中"), 20261201, DefaultPrintDefinition(kKind));
        m_request = {};
        m_request.layout = PrintJobParameter{kKind, own, QStringLiteral("暑中")};

        registerPrintLayoutDesigner();
        quenlar::test::GivenContext given(other.session());
        auto &dispatcher = FormDispatcher::instance();
        QString title;
        bool saved = false;
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *window = dynamic_cast<TInsatSet1F *>(w);
                if (!window || !window->isVisible())
                    continue;
                driver.stop();
                title = window->windowTitle();
                window->titleEdit()->setText(QStringLiteral("残暑"));
                saved = window->save();
                window->close();
                return;
            }
        });
        driver.start(10);
        dispatcher.open(m_request);
        driver.stop();
        QCOMPARE(title, QStringLiteral("葉書設定の 暑中の 印刷設定"));
        QVERIFY(saved);
        QCOMPARE(layoutCount(other.session(), QStringLiteral("残暑")), 1);
        QCOMPARE(layoutCount(m.db.session(), QStringLiteral("残暑")), 0);
    }
};

QTEST_MAIN(TestPrintLayoutDesigner)
#include "tst_print_layout_designer_db.moc"
