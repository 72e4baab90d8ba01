// CSV exports of checked rows: quoting by column kind, CP932 bytes with
// CR LF, quotes doubled, and nothing written when the chooser is cancelled.

#include "core/listwindows/ListExports.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/TextCodec.h"
#include "support/FakeServices.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Kinds of grid columns 1 to 4; checkedRowLines shows idno and num1 written bare, and furigana1
// and memo1 quoted.
const QString kKinds = QStringLiteral("idno,furigana1,num1,memo1");

void fill(SpokenGrid &grid)
{
    grid.setGridColumnCount(5);
    grid.setGridRowCount(3);
    grid.setTitles({QStringLiteral("No"), QStringLiteral("ID"), QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("回数"),
                    QStringLiteral("メモ")});
    // Row 1 is unmarked and row 2 is marked by the "C" after its number; the memo has both quotes
    // and a line break.
    const QStringList rows[] = {
        {QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("ヤマダ"), QStringLiteral("3"), QStringLiteral("skip")},
        {QStringLiteral("2C"), QStringLiteral("12"), QStringLiteral("ｽｽﾞｷ"), QStringLiteral("10"),
         QStringLiteral("\"大\"事\n二行目")},
    };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c)
            grid.setCell(c, r + 1, rows[r].at(c));
}

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of the read.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestListExports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "山田" << "\"山田\"";
        QTest::newRow("inner quotes doubled") << "a\"b\"" << "\"a\"\"b\"\"\"";
        QTest::newRow("comma kept inside") << "東京都,港区" << "\"東京都,港区\"";
        // The line break stays inside the quotes but is written as CR LF.
        QTest::newRow("LF becomes CR LF") << "1\n2" << "\"1\r\n2\"";
        QTest::newRow("empty") << "" << "\"\"";
    }
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(CsvQuoted(value), expected);
    }

    void checkedRowLines()
    {
        SpokenGrid grid;
        fill(grid);
        // Only the marked row is exported, and its "2C" number comes out as 1; the header repeats
        // the titles unquoted.
        const QStringList lines = CheckedRowsCsvLines(grid, grid.markedRows(), kKinds);
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("No,ID,ﾌﾘｶﾞﾅ,回数,メモ"),
                              QStringLiteral("1,12,\"ｽｽﾞｷ\",10,\"\"\"大\"\"事\r\n二行目\"")}));
    }

    void goldenBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out"));
        QVERIFY(WriteCsvFile(path, {QStringLiteral("No,ﾌﾘｶﾞﾅ"), QStringLiteral("1,\"ｱ\"\"山\"")}));
        // CP932: ﾌ ﾘ ｶ ﾞ ﾅ single bytes, 山 = 8E 52; every line ended by CR LF.
        QCOMPARE(readAll(path), QByteArray("No,\xCC\xD8\xB6\xDE\xC5\r\n1,\"\xB1\"\"\x8E\x52\"\r\n"));
    }

    void exportUnderChosenName()
    {
        QTemporaryDir dir;
        ScopedServices services;
        FakeFileChooser *chooser = services.fileChooser(std::make_unique<FakeFileChooser>());
        FakeDialogs *dialogs = services.dialogs(std::make_unique<FakeDialogs>());
        SpokenGrid grid;
        fill(grid);

        // The chooser has no fileAnswer yet, which counts as cancelled, so no file is created.
        ExportCheckedRowsCsv(&grid, kKinds);  // cancelled
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);

        chooser->fileAnswer = dir.filePath(QStringLiteral("list"));
        ExportCheckedRowsCsv(&grid, kKinds);
        // The chosen name is used exactly as given, with no .csv added.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("list"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("list.csv"))));
        const QString text = fromCp932(readAll(dir.filePath(QStringLiteral("list"))));
        QVERIFY(text.startsWith(QStringLiteral("No,ID,ﾌﾘｶﾞﾅ,回数,メモ\r\n1,12,")));
        // A successful export here shows no dialog at all.
        QVERIFY(dialogs->shown.isEmpty());
    }

    void unwritableFileReported()
    {
        QTemporaryDir dir;
        ScopedServices services;
        FakeFileChooser *chooser = services.fileChooser(std::make_unique<FakeFileChooser>());
        FakeDialogs *dialogs = services.dialogs(std::make_unique<FakeDialogs>());
        dialogs->speaksText = false;
        SpokenGrid grid;
        fill(grid);
        // The parent folder does not exist, so the write fails; exactly one dialog is shown, and
        // it is not the completion message.
        chooser->fileAnswer = dir.filePath(QStringLiteral("missing/list.csv"));
        ExportCheckedRowsCsv(&grid, kKinds);
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(dialogs->shown.at(0).text != QStringLiteral("書き出しが完了しました"));
    }
};

QTEST_MAIN(TestListExports)
#include "tst_list_exports.moc"
