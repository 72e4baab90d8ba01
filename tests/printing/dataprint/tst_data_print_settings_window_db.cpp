// The data-print settings window on both engines: fields checked by keys,
// a field moved, a length normalised and a non-number refused, the export
// of the text held, and the stored text the data table then prints.

#include "printing/dataprint/DataPrintSettingsWindow.h"

#include "support/WindowFixture.h"

#include "core/data/FieldDefinitions.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/TextCodec.h"
#include "records/datatable/DataTableCommands.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

mmc field(const char *name, const char *title)
{
    mmc f;
    f.fieldName = QString::fromUtf8(name);
    f.displayName = QString::fromUtf8(title);
    f.shown = true;
    return f;
}

void setFields()
{
    for (Gdat &entry : TeigiGdat)
        entry = Gdat{};
    mmc hidden = field("memo2", "隠れ");
    hidden.shown = false;
    TeigiGdat[1].fields = {field("namae1", "氏名"), hidden, field("tel1", "電話"), field("jyusyo1", "住所")};
    TeigiGdat[2].fields = {field("koumoku1", "主訴")};
    TeigiGdat[3].fields = {field("timeline", "施術日"), field("tanto", "担当")};
}

QString stored(ConnectedModule &m)
{
    return m.rows().textOf(QStringLiteral("印刷設定"), QStringLiteral("データプリント"), QStringLiteral("memo1"));
}

} // namespace

class TestDataPrintSettingsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // The export goes to the documents folder of this home.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")).toUtf8());
    }
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10)); }
    void cleanup() { m_fixture.reset(); }

    void editAndStore_data() { addEngineRows(); }

    void editAndStore()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));
        setFields();
        m.rows().upsert(QStringLiteral("印刷設定"), QStringLiteral("データプリント"), {QStringLiteral("memo1")},
                        {QStringLiteral("[印刷基本]\r\n用紙サイズ=B5\r\n上余白=10.00\r\n"
                                        "[1]\r\ntel1=電話\r\nnamae1=氏名\r\n[END]\r\n[3]\r\ntanto=担当\r\n[END]")});
        FormCall call;
        auto w = openWindowFor<Tdatainsatu_setF>(call, DataPrintSettingsRequest{3}, WindowContext::ofRun());
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("データプリント印刷設定"));
        // Opened, it says itself and the field the cursor stands on.
        QVERIFY(m_fixture->said().contains(QStringLiteral("データプリント印刷設定 患者 印刷項目 1 氏名 ﾁｪｯｸ")));

        // The shown fields, checked where the text holds them; the layout in the text's order.
        SpokenGrid *select1 = w->selectionGrids.at(0);
        QCOMPARE(select1->rowCount(), 3);
        QCOMPARE(select1->cell(2, 3), QStringLiteral("住所"));
        QVERIFY(w->isChecked(1, 1));
        QVERIFY(!w->isChecked(1, 3));
        QCOMPARE(w->layoutGrids.at(0)->cell(1, 1), QStringLiteral("tel1"));
        QCOMPARE(w->paperBox->currentText(), QStringLiteral("B5"));
        QCOMPARE(w->layoutEdits.value(QStringLiteral("上余白"))->text(), QStringLiteral("10.00"));
        QCOMPARE(w->layoutEdits.value(QStringLiteral("下余白"))->text(), QStringLiteral("0.00"));
        QCOMPARE(w->layoutEdits.value(QStringLiteral("タイトル"))->text(), QString());

        // Space checks 住所: the window's order becomes the selection order.
        select1->setFocus();
        select1->setGridCursor(1, 3);
        m_fixture->said();
        QTest::keyClick(select1, Qt::Key_Space);
        QVERIFY(w->changed());
        QCOMPARE(m_fixture->said().last(), QStringLiteral("住所 ﾁｪｯｸ "));
        QCOMPARE(w->settings().text(), QStringLiteral("[1]\r\nnamae1=氏名\r\ntel1=電話\r\njyusyo1=住所\r\n[END]\r\n"
                                                      "[3]\r\ntanto=担当\r\n[END]"));
        // The export writes the text held now (each line ended, as every text file is).
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        w->FileClick(1);
        QCOMPARE(readSystemTextFile(QDir(m_home.path()).filePath(QStringLiteral("データ印刷定義.txt"))),
                 w->settings().text() + QStringLiteral("\r\n"));
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("書き出し完了"));

        // Ctrl+Down moves 氏名 below 電話.
        w->PageControl1->setCurrentIndex(1);
        SpokenGrid *layout1 = w->layoutGrids.at(0);
        layout1->setFocus();
        layout1->setGridCursor(1, 1);
        QTest::keyClick(layout1, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(layout1->cell(1, 1), QStringLiteral("tel1"));
        QCOMPARE(layout1->cell(1, 2), QStringLiteral("namae1"));
        QCOMPARE(layout1->gridRow(), 2);

        // A length is normalised when left; a non-number is refused and said.
        QLineEdit *top = w->layoutEdits.value(QStringLiteral("上余白"));
        top->setFocus(Qt::TabFocusReason);
        top->selectAll();
        QTest::keyClicks(top, QStringLiteral("8"));
        QTest::keyClick(top, Qt::Key_Return);
        QCOMPARE(top->text(), QStringLiteral("8.00"));
        QLineEdit *height = w->layoutEdits.value(QStringLiteral("高さ"));
        height->setFocus(Qt::TabFocusReason);
        height->selectAll();
        QTest::keyClicks(height, QStringLiteral("x"));
        QTest::keyClick(height, Qt::Key_Tab);
        QCOMPARE(height->text(), QStringLiteral("0.00"));
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("高さは数値で入力してください。"));
        QLineEdit *title = w->layoutEdits.value(QStringLiteral("タイトル"));
        title->setText(QStringLiteral("経過 Ver.2"));

        // Closing stores it; the data table prints the title as typed and the lengths in hundredths.
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        w->close();
        QVERIFY(!w->isVisible());
        const QString text = stored(m);
        QCOMPARE(text, QStringLiteral("[印刷基本]\r\n用紙サイズ=B5\r\n上余白=8.00\r\n左余白=0.00\r\n右余白=0.00\r\n"
                                      "下余白=0.00\r\n左右余白=0.00\r\nタイトル=経過 Ver.2\r\nタイトル文字高さ=0.00\r\n"
                                      "文字高さ=0.00\r\n高さ=0.00\r\n[1]\r\ntel1=電話\r\nnamae1=氏名\r\n"
                                      "jyusyo1=住所\r\n[END]\r\n[3]\r\ntanto=担当\r\n[END]"));
        const QString printed = datatable::dataPrintText(
            text, 1, [](int, const QString &f) { return f == u"tel1" ? QStringLiteral("03-1234") : QString(); },
            {QStringLiteral("患者")});
        QVERIFY2(printed.contains(QStringLiteral("上余白=800\r\n")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("タイトル=経過 Ver.2\r\n")));
        QVERIFY(printed.contains(QStringLiteral("《患者》\r\n電話 03-1234\r\n氏名 なし\r\n住所 なし")));
    }

    // By ear: Tab reaches the page tabs and says the page; moving in a grid
    // says what entering it says, never a field's database name; a field
    // that cannot move further says so.
    void byEar_data() { addEngineRows(); }
    void byEar()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));
        test::StandardSpeechOn speech;
        setFields();
        m.rows().upsert(QStringLiteral("印刷設定"), QStringLiteral("データプリント"), {QStringLiteral("memo1")},
                        {QStringLiteral("[1]\r\ntel1=電話\r\nnamae1=氏名\r\n[END]")});
        FormCall call;
        auto w = openWindowFor<Tdatainsatu_setF>(call, DataPrintSettingsRequest{3}, WindowContext::ofRun());
        QVERIFY(w);
        WindowFixture &f = *m_fixture;
        SpokenGrid *select1 = w->selectionGrids.at(0);
        QTRY_VERIFY(select1->hasFocus());
        const auto latin = [](const QStringList &words) {
            for (const QString &w : words)
                for (const QChar ch : w)
                    if (ch.unicode() < 0x80 && ch.isLetter())
                        return true;
            return false;
        };
        // Moving says the row and cells as entering does.
        QStringList moves;
        for (const auto &[key, expected] :
             QList<QPair<Qt::Key, QString>>{{Qt::Key_Down, QStringLiteral("2 電話 ﾁｪｯｸ")},
                                            {Qt::Key_Down, QStringLiteral("3 住所")},
                                            {Qt::Key_Down, QStringLiteral("ｼﾀﾊｼ 3 住所")},
                                            {Qt::Key_Left, QStringLiteral("番号 3")},
                                            {Qt::Key_Left, QStringLiteral("ﾋﾀﾞﾘﾊｼ 番号 3")},
                                            {Qt::Key_Right, QStringLiteral("名前 住所")},
                                            {Qt::Key_Right, QStringLiteral("チェック ﾅｼ")},
                                            {Qt::Key_Right, QStringLiteral("ﾐｷﾞﾊｼ チェック ﾅｼ")},
                                            {Qt::Key_Up, QStringLiteral("2 電話 ﾁｪｯｸ")}}) {
            const QStringList said = f.press(key);
            QCOMPARE(said, QStringList{expected});
            moves << said;
        }
        QVERIFY(!latin(moves));
        // Back from a menu, the row is said in the same words.
        SayThenWhereFocusIs(QStringLiteral("メニュー終了"));
        QStringList back;
        QTRY_VERIFY2((back += f.said()).join(u'|').contains(QStringLiteral("メニュー終了")), qPrintable(back.join(u'|')));
        back.removeAll(QStringLiteral("<stop>"));
        QVERIFY2(back.join(u'|').contains(QStringLiteral("2 電話 ﾁｪｯｸ")) && !latin(back), qPrintable(back.join(u'|')));
        // Tab reaches the page tabs, which say the page in front.
        QStringList atTabs;
        for (int i = 0; i < 8 && !qobject_cast<QTabBar *>(QApplication::focusWidget()); ++i)
            atTabs = f.press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(qobject_cast<QTabBar *>(QApplication::focusWidget()));
        QCOMPARE(atTabs, QStringList{QStringLiteral("印刷項目設定 ページ")});
        // A field at the top or bottom of its order says it stays.
        w->PageControl1->setCurrentIndex(1);
        SpokenGrid *layout1 = w->layoutGrids.at(0);
        layout1->setFocus(Qt::TabFocusReason);
        layout1->setGridCursor(2, 1);
        QCOMPARE(f.press(Qt::Key_Up, Qt::ControlModifier),
                 QStringList{QStringLiteral("ｳｴﾊｼ これより上へは動かせません")});
        layout1->setGridCursor(2, 2);
        QCOMPARE(f.press(Qt::Key_Down, Qt::ControlModifier),
                 QStringList{QStringLiteral("ｼﾀﾊｼ これより下へは動かせません")});
        QCOMPARE(layout1->cell(1, 1), QStringLiteral("tel1"));
        QCOMPARE(f.press(Qt::Key_Up), QStringList{QStringLiteral("1 電話")});
        m_fixture->dialogs->answers << DialogAnswer::No;
        w->close();
    }

    // Nothing checked: the layout tab is refused; closing without storing leaves the row.
    void nothingChecked_data() { addEngineRows(); }

    void nothingChecked()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));
        setFields();
        const QString before = stored(m);
        FormCall call;
        auto w = openWindowFor<Tdatainsatu_setF>(call, DataPrintSettingsRequest{3}, WindowContext::ofRun());
        QVERIFY(w);
        for (int n = 1; n <= 3; ++n) {
            SpokenGrid *g = w->selectionGrids.at(n - 1);
            for (int r = 1; r <= g->rowCount(); ++r)
                if (w->isChecked(n, r))
                    w->toggleCheck(n, r);
        }
        QVERIFY(w->settings().isEmpty());
        QCOMPARE(w->layoutGrids.at(0)->rowCount(), 0);
        w->PageControl1->setCurrentIndex(1);
        QCOMPARE(w->PageControl1->currentIndex(), 0);
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("チェックが１件もありません"));
        m_fixture->dialogs->answers << DialogAnswer::No;
        w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(stored(m), before);
    }
};

QTEST_MAIN(TestDataPrintSettingsWindow)
#include "tst_data_print_settings_window_db.moc"
