// The print control editor: the answer of every control type, values found
// by their own key, free text that cannot cut the grid line, pictures kept
// inside the image folder, and the window answering its caller.

#include "printing/designer/ControlEditor.h"
#include "printing/designer/ControlEditorWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "platform/db/DbSession.h"
#include "platform/print/FontMap.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Tests ControlEditor, which turns a control request into editable fields and back into one answer
// line, and its window TInsatuControlF1. Requests are built bare or by correcting(), and most are
// passed through toText and fromText first, so the text form of a request is tested too. Editor
// tests set fields with setText, select or leaveEdit and compare the text of answer(). Window
// tests run inside a WindowFixture, which records what the window says and the dialogs it shows,
// while a FormCall receives the confirmed answer. sources() gives fixed font and picture lists, so
// results never depend on the fonts or files of the machine.
ControlEditor::Sources sources()
{
    ControlEditor::Sources s;
    s.fonts = [](bool vertical) {
        return vertical ? QStringList{QStringLiteral("@IPAexゴシック")} : QStringList{QStringLiteral("IPAexゴシック")};
    };
    s.pictures = [] { return QStringList{QStringLiteral("logo.jpg"), QStringLiteral("map.jpeg")}; };
    return s;
}

// Each variable is written as key;label, with commas between them. valuesByExactKey shows the
// split: a stored データ=jyusyo1 shows as 住所, and the answer writes jyusyo1 back.
const QString kVariables = QStringLiteral("namae1;氏名,jyusyo1;住所");

// A request with correcting set gives a caption ending in 訂正 instead of 新規作成, as the tests at 294
// and 476 check; the stored properties come from their text form.
ControlEditRequest correcting(const QString &type, const QString &name, const QString &properties)
{
    ControlEditRequest r;
    r.correcting = true;
    r.type = type;
    r.name = name;
    r.properties = ParseProperties(properties);
    r.variables = kVariables;
    return r;
}

// A property's input in the window.
template <class Input>
Input *inputOf(const TInsatuControlF1 &window, const QString &property)
{
    // indexOf gives the property's place in the editor's field list, and input maps that place to
    // its widget. qobject_cast gives null when the widget is of another class, so every caller
    // checks the pointer.
    return qobject_cast<Input *>(window.input(window.editor().indexOf(property)));
}

// Moves to the input as by Tab and types over what it holds.
void typeOver(QLineEdit *edit, const QString &text)
{
    // Focus with TabFocusReason makes the window act as on a Tab arrival, which is when it says
    // the input's name and value. selectAll makes the typed keys replace the old text instead of
    // adding to it.
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// A refused answer gives an empty QString, so a compare with an expected line fails cleanly
// instead of reading an empty optional; the editor fills refusal when a pointer is given.
QString answerOf(const ControlEditor &editor, QString *refusal = nullptr)
{
    const std::optional<ControlEditAnswer> a = editor.answer(refusal);
    return a ? a->toText() : QString();
}

} // namespace

class TestControlEditor : public QObject
{
    Q_OBJECT

    // The editor needs no database: a context without one.
    DbSession m_none;
    // m_none is a DbSession built by default and never opened. kihon, loginSession and DBSeti are
    // passed as they are.
    WindowContext noDatabase() { return WindowContext{m_none, kihon, loginSession, DBSeti}; }

private Q_SLOTS:
    void newControlAnswers_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("answer");
        const QString font = QStringLiteral("フォント名=ＭＳ ゴシック");
        const QString vfont = QStringLiteral("フォント名=@ＭＳ ゴシック");
        // Each expected answer is "0,type,title;" followed by every property in the editor's
        // order, with the title T set by the test. 縦文字 gets the @ face by default, and バーコード has
        // no 位置.
        QTest::newRow("横文字") << "横文字"
                             << "0,横文字,T;位置=ヘッダー,左=0.00,上=0.00,幅=0.00,高=0.00,フォント高さ=0.00,"
                                "文字位置=左,文字位置縦=中,文字間隔=0.00,"
                                    + font + ",文字強調=普通,文字枠線=しない,ペン太=0.00,データ=,文字=";
        QTest::newRow("カスタム横文字")
            << "カスタム横文字"
            << "0,カスタム横文字,T;位置=ヘッダー,左=0.00,上=0.00,幅=0.00,高=0.00,フォント高さ=0.00,文字位置=左,"
               "文字位置縦=中,間隔=0.00,"
                   + font + ",文字強調=普通,文字枠線=しない,ペン太=0.00,縦複写数=1,縦間隔=0.00,横複写数=1,"
                            "横間隔=0.00,データ=,文字=";
        QTest::newRow("メモ") << "メモ"
                            << "0,メモ,T;位置=ヘッダー,左=0.00,上=0.00,幅=0.00,高=0.00,フォント高さ=0.00," + font
                                   + ",文字強調=普通,データ=,文字=";
        QTest::newRow("縦文字") << "縦文字"
                             << "0,縦文字,T;位置=ヘッダー,左=0.00,上=0.00,フォント高さ=0.00," + vfont
                                    + ",文字強調=普通,データ=,文字=";
        QTest::newRow("四角") << "四角" << "0,四角,T;位置=ヘッダー,左=0.00,上=0.00,幅=0.00,高=0.00,ペン太=0.00,線種別=実線";
        QTest::newRow("y_line") << "y_line"
                                << "0,y_line,T;位置=ヘッダー,左=0.00,上=0.00,高=0.00,線数=1,間隔=0.00,ペン太=0.00,"
                                   "線種別=実線";
        QTest::newRow("x_line") << "x_line"
                                << "0,x_line,T;位置=ヘッダー,左=0.00,上=0.00,幅=0.00,線数=1,間隔=0.00,ペン太=0.00,"
                                   "線種別=実線";
        QTest::newRow("画像") << "画像" << "0,画像,T;位置=ヘッダー,左=0.00,上=0.00,高=0.00,幅=0.00,データ=未定義";
        QTest::newRow("バーコード") << "バーコード"
                                 << "0,バーコード,T;左=0.00,上=0.00,高=0.00,幅=0.00,フォント高さ=0.00,データ=,文字=";
        QTest::newRow("背景画像") << "背景画像" << "0,背景画像,T;位置=ヘッダー,左=0.00,上=0.00,幅=0.00,高=0.00,データ=未定義";
    }

    // Every type of the table answers its properties in order, with the defaults of a new control.
    void newControlAnswers()
    {
        QFETCH(QString, type);
        QFETCH(QString, answer);
        ControlEditRequest r;
        r.type = type;
        r.variables = kVariables;
        // The request is written to text and read back before use, so a field lost in that round
        // trip shows up as a wrong answer.
        ControlEditor editor(ControlEditRequest::fromText(r.toText()), sources());
        QCOMPARE(editor.caption(), QStringLiteral("コントロール ") + type + QStringLiteral(" 新規作成"));
        QCOMPARE(editor.fields().size(), ControlEditor::propertiesOf(type).size());
        editor.setText(editor.indexOf(QStringLiteral("タイトル")), QStringLiteral("T"));
        QCOMPARE(answerOf(editor), answer);
        // The ten rows above match the ten types, so a type added without a row makes this count
        // fail.
        QCOMPARE(ControlEditor::controlTypes().size(), 10);
    }

    // A value is the one of exactly its key: 位置 is not read out of
    // 文字位置=, 間隔 not out of 文字間隔=, 上 not out of 文字位置縦=上.
    void valuesByExactKey()
    {
        // Keys that hold a shorter key inside them come first (文字位置 before 位置, 文字間隔 before 間隔), so
        // a lookup by substring would pick the wrong value. 上 is not given at all and must show
        // its default 0.00.
        const ControlEditRequest r = correcting(
            QStringLiteral("カスタム横文字"), QStringLiteral("宛名"),
            QStringLiteral("文字位置=右,文字位置縦=上,文字間隔=9.00,位置=フッター,間隔=2.00,左=12.50,縦複写数=2.50,"
                           "フォント名=Noto Sans CJK JP,データ=jyusyo1,文字=様"));
        ControlEditor editor(ControlEditRequest::fromText(r.toText()), sources());
        QCOMPARE(editor.caption(), QStringLiteral("コントロール カスタム横文字 訂正"));
        auto field = [&](const char *name) { return editor.fields().at(editor.indexOf(QString::fromUtf8(name))); };
        auto shown = [&](const char *name) {
            const ControlField f = field(name);
            return f.kind == ControlInputKind::Choice ? f.items.value(f.selected) : f.text;
        };
        QCOMPARE(shown("位置"), QStringLiteral("フッター"));
        QCOMPARE(shown("文字位置"), QStringLiteral("右"));
        QCOMPARE(shown("文字位置縦"), QStringLiteral("上"));
        QCOMPARE(shown("間隔"), QStringLiteral("2.00"));
        QCOMPARE(shown("上"), QStringLiteral("0.00"));
        QCOMPARE(shown("左"), QStringLiteral("12.50"));
        QCOMPARE(shown("縦複写数"), QStringLiteral("250"));   // a count keeps its digits only
        QCOMPARE(shown("フォント名"), QStringLiteral("Noto Sans CJK JP"));
        QCOMPARE(shown("データ"), QStringLiteral("住所"));
        QCOMPARE(shown("タイトル"), QStringLiteral("宛名"));
        // With a variable chosen the fixed text is not written.
        const QString answer = answerOf(editor);
        QVERIFY2(answer.endsWith(QStringLiteral(",データ=jyusyo1,文字=")), qPrintable(answer));
        // Item 0 of データ is the choice that the answer writes as an empty データ=. Once it is chosen,
        // the fixed text 様 kept in the field is written again.
        editor.select(editor.indexOf(QStringLiteral("データ")), 0);
        QVERIFY(answerOf(editor).endsWith(QStringLiteral(",データ=,文字=様")));
    }

    // Free text can neither cut the grid line at ";" nor the list at ",";
    // what the editor answers reads back to the same control.
    void freeTextKeepsTheLine()
    {
        ControlEditRequest r;
        r.type = QStringLiteral("横文字");
        ControlEditor editor(r, sources());
        const int title = editor.indexOf(QStringLiteral("タイトル"));
        const int text = editor.indexOf(QStringLiteral("文字"));
        editor.setText(title, QStringLiteral("a;b,c"));
        editor.setText(text, QStringLiteral("x,y;z"));
        const std::optional<ControlEditAnswer> a = editor.answer();
        QVERIFY(a);
        QCOMPARE(a->name, QStringLiteral("a；b、c"));
        QCOMPARE(a->properties.last().value, QStringLiteral("x、y;z"));
        const std::optional<ControlEditAnswer> back = ControlEditAnswer::fromText(a->toText());
        QVERIFY(back);
        QCOMPARE(back->type, QStringLiteral("横文字"));
        QCOMPARE(back->name, a->name);
        QCOMPARE(WriteProperties(back->properties), WriteProperties(a->properties));
        QCOMPARE(WriteDefinitionLine(back->line(3)), QStringLiteral("3=0,横文字,") + a->toText().mid(6));
        // Corrected again, the stored control shows as stored.
        ControlEditor again(ControlEditRequest::fromText(correcting(QStringLiteral("横文字"), back->name,
                                                                   WriteProperties(back->properties)).toText()),
                            sources());
        QCOMPARE(again.fields().at(title).text, QStringLiteral("a；b、c"));
        QCOMPARE(again.fields().at(text).text, QStringLiteral("x、y;z"));
        // Text with no ";" and nothing after the type is refused.
        QVERIFY(!ControlEditAnswer::fromText(QStringLiteral("0,横文字")));
    }

    void leavingAnEdit_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("entry");   // the text held on entry
        QTest::addColumn<QString>("left");
        // Each row types a text, leaves the edit with the text held on entry, and expects the text
        // that remains. Lengths get two decimals and full-width digits are read. An unreadable
        // length or a count with a point goes back to the entry text, an empty length stays empty,
        // and commas in the title become 、.
        QTest::newRow("length takes two decimals") << "左" << "3" << "7.00" << "3.00";
        QTest::newRow("full-width length") << "上" << "１２.５" << "7.00" << "12.50";
        QTest::newRow("unreadable length goes back") << "幅" << "1.2.3" << "7.00" << "7.00";
        QTest::newRow("empty length stays empty") << "高" << "" << "7.00" << "";
        QTest::newRow("count as typed") << "縦複写数" << "2" << "1" << "2";
        QTest::newRow("count with a point goes back") << "横複写数" << "2.5" << "3" << "3";
        QTest::newRow("title loses its commas") << "タイトル" << "a,b" << "" << "a、b";
    }

    void leavingAnEdit()
    {
        QFETCH(QString, property);
        QFETCH(QString, typed);
        QFETCH(QString, entry);
        QFETCH(QString, left);
        ControlEditRequest r;
        r.type = QStringLiteral("カスタム横文字");
        ControlEditor editor(r, sources());
        const int field = editor.indexOf(property);
        QVERIFY(field >= 0);
        editor.setText(field, typed);
        // leaveEdit returns the text that remains and also stores it in the field, so both are
        // checked.
        QCOMPARE(editor.leaveEdit(field, entry), left);
        QCOMPARE(editor.fields().at(field).text, left);
    }

    // An empty edit is refused, but for 文字.
    void emptyEditRefused()
    {
        ControlEditRequest r;
        r.type = QStringLiteral("四角");
        ControlEditor editor(r, sources());
        QString refusal;
        // A new 四角 starts with an empty title, so the editor refuses with Missing. An emptied 幅 is
        // refused as well, until 1.00 is set.
        QVERIFY(!editor.answer(&refusal));
        QCOMPARE(refusal, controledit::Missing);
        editor.setText(editor.indexOf(QStringLiteral("タイトル")), QStringLiteral("枠"));
        editor.setText(editor.indexOf(QStringLiteral("幅")), QString());
        QVERIFY(!editor.answer(&refusal));
        editor.setText(editor.indexOf(QStringLiteral("幅")), QStringLiteral("1.00"));
        QVERIFY(editor.answer());
    }

    // A picture comes from the image folder: a stored path elsewhere is
    // refused until a file of the folder is chosen; a file of the folder
    // that has gone is kept as it was.
    void picturesStayInTheFolder()
    {
        // A relative path that climbs out of the folder, an absolute Unix path and a Windows drive
        // path. None of them matches an item, so nothing is selected and the answer is refused
        // with PictureOutside.
        for (const QString &outside : {QStringLiteral("../secret.jpg"), QStringLiteral("/etc/x.jpg"),
                                       QStringLiteral("C:\\pics\\a.jpg")}) {
            ControlEditor editor(correcting(QStringLiteral("画像"), QStringLiteral("印影"),
                                            QStringLiteral("左=1.00,上=1.00,高=1.00,幅=1.00,データ=") + outside),
                                 sources());
            const int data = editor.indexOf(QStringLiteral("データ"));
            QCOMPARE(editor.fields().at(data).selected, -1);
            QString refusal;
            QVERIFY2(!editor.answer(&refusal), qPrintable(outside));
            QCOMPARE(refusal, controledit::PictureOutside);
            // Index 2 gives map.jpeg, the second of the two source pictures, so one item stands
            // before them in the list.
            editor.select(data, 2);
            QVERIFY(answerOf(editor).endsWith(QStringLiteral(",データ=map.jpeg")));
        }
        // old.jpg is not among the source pictures, but as a plain file name it is kept instead of
        // refused.
        ControlEditor gone(correcting(QStringLiteral("背景画像"), QStringLiteral("地"),
                                      QStringLiteral("左=1.00,上=1.00,幅=1.00,高=1.00,データ=old.jpg")),
                           sources());
        QVERIFY(answerOf(gone).endsWith(QStringLiteral(",データ=old.jpg")));

        QTemporaryDir dir;
        // Empty files are enough, since picturesIn only lists names. The expected list is in name
        // order, ignores the case of extensions and leaves out f.png.txt and g.gif.
        for (const char *name : {"b.JPG", "a.jpeg", "c.png", "d.jpg.bak", "e.PNG", "f.png.txt", "g.gif"}) {
            QFile f(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(ControlEditor::picturesIn(dir.path()),
                 (QStringList{QStringLiteral("a.jpeg"), QStringLiteral("b.JPG"), QStringLiteral("c.png"),
                              QStringLiteral("d.jpg.bak"), QStringLiteral("e.PNG")}));
    }

    // The window on its own sources: the faces offered are the ones that
    // print Japanese, by their Japanese names, as in the block editor; a
    // count takes digits alone, so "3." typed is 3 lines.
    void windowFacesAndCounts()
    {
        WindowFixture fixture;
        for (const QString &type : {QStringLiteral("横文字"), QStringLiteral("縦文字")}) {
            ControlEditRequest r;
            r.type = type;
            // No sources are passed here, so the window offers its own faces. They must equal
            // PrintFaceNames for the direction, and ＭＳ ゴシック or its @ form is chosen at first.
            TInsatuControlF1 window(r, noDatabase());
            auto *box = inputOf<QComboBox>(window, QStringLiteral("フォント名"));
            QVERIFY(box);
            QStringList faces;
            for (int i = 0; i < box->count(); ++i)
                faces << box->itemText(i);
            QCOMPARE(faces, PrintFaceNames(type == QStringLiteral("縦文字")));
            QCOMPARE(box->currentText(), type == QStringLiteral("縦文字") ? QStringLiteral("@ＭＳ ゴシック")
                                                                          : QStringLiteral("ＭＳ ゴシック"));
        }
        QCOMPARE(PrintFaceNames(false), (QStringList{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("ＭＳ 明朝"),
                                                     QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("ＭＳ Ｐ明朝")}));

        FormCall call;
        // openWindowFor opens the window with the correcting request, its context, a null pointer
        // and the fixed sources; the FormCall receives its answer.
        auto window = openWindowFor<TInsatuControlF1>(
            call,
            correcting(QStringLiteral("y_line"), QStringLiteral("罫"),
                       QStringLiteral("位置=明細部,左=1.00,上=2.00,高=4.00,線数=2,間隔=5.00,ペン太=0.10,線種別=実線")),
            noDatabase(), nullptr, sources());
        QVERIFY(window);
        auto *count = inputOf<QLineEdit>(*window, QStringLiteral("線数"));
        QVERIFY(count);
        // A count keeps digits only, so the point of "3." is dropped when Tab leaves the edit, and
        // the confirmed answer carries 線数=3.
        typeOver(count, QStringLiteral("3."));
        QTest::keyClick(count, Qt::Key_Tab);
        QCOMPARE(count->text(), QStringLiteral("3"));
        window->Button1Click(1);
        QVERIFY(call.answer<ControlEditAnswer>()->toText().contains(QStringLiteral(",線数=3,")));
    }

    // The window: a length typed and left shows two decimals, 決定 answers
    // the control to its caller; closing with changes asks first.
    void windowAnswersItsCaller()
    {
        WindowFixture fixture;
        const ControlEditRequest r = correcting(QStringLiteral("四角"), QStringLiteral("枠"),
                                                QStringLiteral("位置=明細部,左=1.00,上=2.00,幅=3.00,高=4.00,ペン太=0.10,"
                                                               "線種別=点線"));
        FormCall call;
        auto window = openWindowFor<TInsatuControlF1>(call, r, noDatabase(), nullptr, sources());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("コントロール 四角 訂正"));
        // On opening, the window says its caption and the first input with its value, and the
        // fixture records that.
        QVERIFY(fixture.said().contains(QStringLiteral("コントロール 四角 訂正 タイトルの文字入力 枠")));
        QVERIFY(!window->Button1->isEnabled());
        auto *left = inputOf<QLineEdit>(*window, QStringLiteral("左"));
        QVERIFY(left);
        left->setFocus(Qt::TabFocusReason);
        QCOMPARE(fixture.said().last(), QStringLiteral("左の数値入力 1.00"));
        left->selectAll();
        QTest::keyClicks(left, QStringLiteral("3"));
        QVERIFY(window->Button1->isEnabled());
        QTest::keyClick(left, Qt::Key_Tab);
        QCOMPARE(left->text(), QStringLiteral("3.00"));
        // Enter in a length takes it as a leave would and says it; the
        // focus stays.
        auto *top = inputOf<QLineEdit>(*window, QStringLiteral("上"));
        QVERIFY(top);
        typeOver(top, QStringLiteral("2.5"));
        QTest::keyClick(top, Qt::Key_Return);
        QCOMPARE(top->text(), QStringLiteral("2.50"));
        QCOMPARE(fixture.said().last(), QStringLiteral("2.50"));
        QVERIFY(top->hasFocus());
        auto *box = inputOf<QComboBox>(*window, QStringLiteral("線種別"));
        QVERIFY(box);
        box->setFocus(Qt::TabFocusReason);
        QVERIFY(fixture.said().contains(QStringLiteral("線種別の選択 点線")));

        // The queued No answers the question shown on close, so the window stays open with its
        // changes.
        fixture.dialogs->answers << DialogAnswer::No;
        window->close();
        QVERIFY(window->isVisible());
        QCOMPARE(fixture.dialogs->shown.last().text, QStringLiteral("編集中の設定を登録せずに印刷設定に戻りますか"));

        // A refused close must not answer the caller. Only Button1Click sends the answer, with 左
        // and 上 as changed above and the rest as stored.
        QVERIFY(!call.answered());   // closing was refused: nothing answered
        window->Button1Click(1);
        QCOMPARE(call.answer<ControlEditAnswer>()->toText(),
                 QStringLiteral("0,四角,枠;位置=明細部,左=3.00,上=2.50,幅=3.00,高=4.00,ペン太=0.10,線種別=点線"));
        QVERIFY(!window->isVisible());
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestControlEditor)
#include "tst_control_editor.moc"
