// The designer's live preview keeps what it read of the layout between
// redraws: after every edit it must draw exactly what a fresh composition
// of the changed layout draws.

#include "printing/designer/PrintLayoutDesignerWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "platform/db/DbSession.h"
#include "printing/compose/PrintComposer.h"
#include "printing/compose/PrintWindow.h"
#include "printing/definitions/PrintTemplates.h"
#include "support/WindowFixture.h"

#include <QPlainTextEdit>
#include <QTableWidget>
#include <QtTest>

using namespace quenlar;

namespace {

const QString kKind = QStringLiteral("葉書設定");

// A key pressed on the grid, or (key 0) a menu command by its Tag.
struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
    int tag = 0;
};

// Where the two documents first differ; empty when they draw the same.
QString difference(const PrintDocument &shown, const PrintDocument &fresh)
{
    if (shown.paperWidth() != fresh.paperWidth() || shown.paperHeight() != fresh.paperHeight())
        return QStringLiteral("paper %1x%2, fresh %3x%4")
            .arg(shown.paperWidth())
            .arg(shown.paperHeight())
            .arg(fresh.paperWidth())
            .arg(fresh.paperHeight());
    if (shown.pageCount() != fresh.pageCount())
        return QStringLiteral("%1 pages, fresh %2").arg(shown.pageCount()).arg(fresh.pageCount());
    for (int p = 0; p < shown.pageCount(); ++p) {
        const QList<DrawOp> &a = shown.page(p).ops;
        const QList<DrawOp> &b = fresh.page(p).ops;
        if (a.size() != b.size())
            return QStringLiteral("page %1: %2 operations, fresh %3").arg(p).arg(a.size()).arg(b.size());
        for (int i = 0; i < a.size(); ++i) {
            const DrawOp &x = a.at(i);
            const DrawOp &y = b.at(i);
            if (x.kind != y.kind || x.p1 != y.p1 || x.p2 != y.p2 || x.rect != y.rect || x.rotation != y.rotation
                || x.text != y.text || x.face != y.face || x.fontHeight != y.fontHeight || x.bold != y.bold
                || x.penWidth != y.penWidth || x.colour != y.colour || x.penStyle != y.penStyle
                || x.imagePath != y.imagePath || x.image != y.image)
                return QStringLiteral("page %1, operation %2 (%3 at %4,%5; fresh %6 at %7,%8)")
                    .arg(p)
                    .arg(i)
                    .arg(x.text)
                    .arg(x.p1.x())
                    .arg(x.p1.y())
                    .arg(y.text)
                    .arg(y.p1.x())
                    .arg(y.p1.y());
        }
    }
    return QString();
}

QString freshDifference(const TinsatuF &preview, const QString &parameterText,
                        const QString &handOver = SamplePrintRecordData(kKind))
{
    PrintDocument fresh;
    PrintComposer composer(fresh, PrintComposerServices());
    composer.read(parameterText, handOver);
    composer.compose();
    return difference(preview.document(), fresh);
}

} // namespace

Q_DECLARE_METATYPE(Key)

class TestPrintLayoutPreview : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WindowFixture> m_fixture;
    PrintDesignRequest m_request;   // what the designer under test is handed
    DbSession m_noDatabase;         // the designer previews without one

    WindowContext context() { return WindowContext{m_noDatabase, kihon, loginSession, DBSeti}; }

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
        m_request = {};
        m_request.layout = PrintJobParameter{kKind, 0, QString()};
        m_request.recordData = SamplePrintRecordData(kKind);
        m_request.windowSettings = DefaultCommonPrintSettings();
    }
    void cleanup() { m_fixture.reset(); }

    // Keys pressed on rows of the new postcard: after each, the preview
    // draws what the changed layout composed afresh draws.
    void editsRedrawAsComposedAfresh_data()
    {
        QTest::addColumn<QStringList>("items");   // the row each step starts on
        QTest::addColumn<QList<Key>>("keys");     // one key per step
        const Key right{Qt::Key_Right, Qt::AltModifier};
        const Key left{Qt::Key_Left, Qt::AltModifier};
        const Key down{Qt::Key_Down, Qt::AltModifier};
        QTest::newRow("moved right") << QStringList{QStringLiteral("名前")} << QList<Key>{right};
        QTest::newRow("moved down twice") << QStringList{QStringLiteral("名前"), QStringLiteral("名前")}
                                          << QList<Key>{down, down};
        // Back where it was: the row's first text again.
        QTest::newRow("there and back") << QStringList{QStringLiteral("住所1"), QStringLiteral("住所1")}
                                        << QList<Key>{right, left};
        QTest::newRow("two controls") << QStringList{QStringLiteral("住所1"), QStringLiteral("名前")}
                                      << QList<Key>{right, down};
        // Every row below takes another number.
        QTest::newRow("row moved up then nudged")
            << QStringList{QStringLiteral("名前"), QStringLiteral("名前")}
            << QList<Key>{Key{Qt::Key_Up, Qt::ControlModifier}, right};
        QTest::newRow("row deleted then nudged") << QStringList{QStringLiteral("住所2"), QStringLiteral("名前")}
                                                 << QList<Key>{Key{0, Qt::NoModifier, 21}, right};
        QTest::newRow("paper turned") << QStringList{QStringLiteral("用紙方向")}
                                      << QList<Key>{Key{Qt::Key_Space, Qt::NoModifier}};
        // 住所2 moved under 住所1's column: the address, its row unchanged,
        // must now end above it and is set smaller.
        QTest::newRow("moved into the column above")
            << QStringList{QStringLiteral("住所2"), QStringLiteral("住所2"), QStringLiteral("住所2")}
            << QList<Key>{right, right, right};
    }
    void editsRedrawAsComposedAfresh()
    {
        QFETCH(QStringList, items);
        QFETCH(QList<Key>, keys);
        TInsatSet1F window(m_request, context());
        auto *grid = window.findChild<QTableWidget *>(QStringLiteral("Grid1"));
        QVERIFY(grid && window.preview());
        // "再描画" first, so even the first step finds the layout read already.
        window.rebuildPreview();
        for (int i = 0; i < keys.size(); ++i) {
            const int row = rowOf(window, items.at(i));
            QVERIFY2(row > 0, qPrintable(items.at(i)));
            window.goToRow(row);
            grid->setCurrentCell(row, 2);
            const QList<DesignRow> before = window.design().rows();
            if (keys.at(i).key)
                QTest::keyClick(grid, Qt::Key(keys.at(i).key), keys.at(i).modifiers);
            else
                window.command(keys.at(i).tag);
            QVERIFY2(window.design().rows() != before, qPrintable(QStringLiteral("step %1 changed nothing").arg(i + 1)));
            const QString differs =
                freshDifference(*window.preview(), DesignPreviewParameter(kKind, window.design().rows()));
            QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(i + 1) + differs));
        }
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window.close();
    }

    // Changes made to the preview's input directly, after a first redraw:
    // a text replaced in one row's line (the whole line when from is empty),
    // a line added (no row named), or other record data. The redraw draws
    // what a fresh composition draws.
    void inputsChangedRedrawAsComposedAfresh_data()
    {
        QTest::addColumn<QString>("item");       // the row changed; empty: a line is added
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");         // %1: the row's number
        QTest::addColumn<QString>("handOver");   // empty: the sample data
        QString renamed = SamplePrintRecordData(kKind);
        renamed.replace(QStringLiteral("山田 太郎"), QStringLiteral("山田 太郎左衛門之助"));
        // A name longer than its column is set smaller.
        QTest::newRow("other record data") << QString() << QString() << QString() << renamed;
        // Every control and the sender move with the margin, none of their rows changed.
        QTest::newRow("left margin widened") << QStringLiteral("左余白") << QStringLiteral("左余白=5.00")
                                             << QStringLiteral("左余白=12.00") << QString();
        // The card turned is shorter: columns end higher, the sender's too.
        QTest::newRow("paper turned") << QStringLiteral("用紙方向") << QStringLiteral("用紙方向=縦")
                                      << QStringLiteral("用紙方向=横") << QString();
        QTest::newRow("sender renamed") << QStringLiteral("差出住所") << QStringLiteral("青葉治療院")
                                        << QStringLiteral("若葉治療院") << QString();
        QTest::newRow("a control row made a page setting")
            << QStringLiteral("敬称") << QString() << QStringLiteral("%1=0,基本,上余白=12.00") << QString();
        QTest::newRow("a control added")
            << QString() << QString()
            << QStringLiteral("%1=0,横文字,追加;位置=明細部,左=10.00,上=10.00,幅=30.00,高=8.00,フォント高さ=5.00,文字=追加")
            << QString();
    }
    void inputsChangedRedrawAsComposedAfresh()
    {
        QFETCH(QString, item);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, handOver);
        if (handOver.isEmpty())
            handOver = SamplePrintRecordData(kKind);
        TInsatSet1F window(m_request, context());
        TinsatuF &preview = *window.preview();
        QStringList lines = DesignRowLines(window.design().rows());
        // The sender block prints a name of its own, so its drawing shows.
        const int sender = rowOf(window, QStringLiteral("差出住所"));
        QVERIFY(sender > 0 && lines.at(sender).contains(QStringLiteral("名前1データ=,")));
        lines[sender].replace(QStringLiteral("名前1データ=,"), QStringLiteral("名前1データ=青葉治療院,"));
        preview.recompose(kKind, lines, SamplePrintRecordData(kKind));
        if (!item.isEmpty()) {
            const int row = rowOf(window, item);
            QVERIFY2(row > 0, qPrintable(item));
            QVERIFY(from.isEmpty() || lines.at(row).contains(from));
            lines[row] = from.isEmpty() ? to.arg(row + 1) : QString(lines.at(row)).replace(from, to);
        } else if (!to.isEmpty()) {
            lines << to.arg(lines.size() + 1);
        }
        preview.recompose(kKind, lines, handOver);
        QCOMPARE(freshDifference(preview, PreviewParameterText(kKind, lines), handOver), QString());
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window.close();
    }

    // The memo is laid out after the command, and then shows the row as it
    // now stands: after a move, and after going to another row.
    void memoFollowsTheRow()
    {
        TInsatSet1F window(m_request, context());
        auto *grid = window.findChild<QTableWidget *>(QStringLiteral("Grid1"));
        auto *memo = window.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
        QVERIFY(grid && memo);
        const int name = rowOf(window, QStringLiteral("名前"));
        window.goToRow(name);
        QTest::keyClick(grid, Qt::Key_Right, Qt::AltModifier);
        QVERIFY(window.design().row(name).data.contains(QStringLiteral("左=")));
        QTRY_COMPARE(memo->toPlainText(), window.design().row(name).data);
        QTest::keyClick(grid, Qt::Key_Up);
        QTRY_COMPARE(memo->toPlainText(), window.design().row(name - 1).data);
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window.close();
    }

    // A row whose line holds a line break cannot stand as one line: the
    // preview reads the whole text, as a fresh composition does, and the
    // next redraw of plain rows is right again.
    void rowWithLineBreakReadWhole()
    {
        TInsatSet1F window(m_request, context());
        TinsatuF &preview = *window.preview();
        QStringList lines = DesignRowLines(window.design().rows());
        const int name = rowOf(window, QStringLiteral("名前"));
        QVERIFY(name > 0);
        QStringList broken = lines;
        broken[name] += QStringLiteral("\r\n99=0,縦文字,割込;位置=明細部,左=30.00,上=40.00,フォント高さ=8.00,文字=割込");
        preview.recompose(kKind, broken, SamplePrintRecordData(kKind));
        QCOMPARE(freshDifference(preview, PreviewParameterText(kKind, broken)), QString());
        QVERIFY(preview.composer().definition().controls.size()
                > ReadPrintDefinition(PreviewParameterText(kKind, lines)).controls.size());
        preview.recompose(kKind, lines, SamplePrintRecordData(kKind));
        QCOMPARE(freshDifference(preview, PreviewParameterText(kKind, lines)), QString());
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window.close();
    }
};

QTEST_MAIN(TestPrintLayoutPreview)
#include "tst_print_layout_preview.moc"
