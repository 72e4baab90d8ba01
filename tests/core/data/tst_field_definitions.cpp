// The definition text: field lines, titles, list-coded fields, the blocks
// a load replaces, the fields it refuses, the one-time conversion of the
// older line format, and the default definitions of a new practice.

#include "core/data/DefaultDefinitions.h"
#include "core/data/FieldDefinitions.h"
#include "core/widgets/SpokenGrid.h"
#include "core/helpers/ParamText.h"
#include "platform/db/Schema.h"

#include <QtTest>

using namespace quenlar;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Joins the lines with CRLF and adds a final CRLF, so the last line, usually [END], is also
// terminated as in a stored definition text.
QString text(const QStringList &lines)
{
    return lines.join(kCrLf) + kCrLf;
}

// TeigiGdat is global and keeps its state between tests, so every entry is reset to a default Gdat
// before each test through init.
void clearTable()
{
    for (Gdat &entry : TeigiGdat)
        entry = Gdat{};
}

// Returns the field names of one window in the order the load stored them, so comparisons also
// check the order.
QStringList fieldNames(int window)
{
    QStringList names;
    for (const mmc &field : TeigiGdat[window].fields)
        names << field.fieldName;
    return names;
}

} // namespace

class TestFieldDefinitions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so no test sees fields left over by
    // another.
    void init() { clearTable(); }

    void fieldLineGivesEveryAttribute()
    {
        // The first argument lists the windows whose blocks are replaced; "12345" names all five,
        // although this text holds only block [1].
        LoadDefinitionsFromText(QStringLiteral("12345"),
                                text({QStringLiteral("[1]"),
                                      QStringLiteral("koumoku1=規定=氏名,名称=,表示=1,IME=1,入力=1,抽出=0,co=E"),
                                      QStringLiteral("memo1=規定=メモ,co=M"),
                                      QStringLiteral("num1=co=N,並び=右,単位=円,ｽｸﾛｰﾙ=垂直,カスタム=1,ｺﾋﾟｰ=1,名称=料金"),
                                      QStringLiteral("[END]")}));
        QCOMPARE(TeigiGdat[1].fields.size(), 3);
        const mmc &f = TeigiGdat[1].fields.at(0);
        QCOMPARE(f.fieldName, QStringLiteral("koumoku1"));
        QCOMPARE(f.displayName, QString());
        QCOMPARE(f.standardName, QStringLiteral("氏名"));
        QVERIFY(f.shown && f.imeOn && f.input);
        QVERIFY(!f.extraction && !f.custom && !f.copy);
        QCOMPARE(f.controlCode, QStringLiteral("E"));
        QCOMPARE(f.scrollBars, QStringLiteral("なし"));
        QCOMPARE(f.alignment, 0);
        // koumoku1 has an empty 名称, so the lookup falls back to the 規定 name 氏名. num1 below returns
        // its 名称, 料金, instead.
        QCOMPARE(teiginamesyutoku(QStringLiteral("koumoku1"), 1), QStringLiteral("氏名"));

        // With no ｽｸﾛｰﾙ key, a field with code E gets なし and one with code M gets 両方.
        QCOMPARE(TeigiGdat[1].fields.at(1).scrollBars, QStringLiteral("両方")); // memo default

        const mmc &n = TeigiGdat[1].fields.at(2);
        QCOMPARE(n.alignment, 3);
        QCOMPARE(n.unit, QStringLiteral("円"));
        QCOMPARE(n.scrollBars, QStringLiteral("垂直"));
        // num1 gives no 表示 key, so shown stays false even though custom and copy are set.
        QVERIFY(n.custom && n.copy && !n.shown);
        QCOMPARE(teiginamesyutoku(QStringLiteral("num1"), 1), QStringLiteral("料金"));

        // Exact names only, and only in the window asked.
        QCOMPARE(teiginamesyutoku(QStringLiteral("koumoku"), 1), QString());
        // The lookup matches a field only within the window asked; another window or an unused
        // number such as 99 gives an empty string.
        QCOMPARE(teiginamesyutoku(QStringLiteral("koumoku1"), 2), QString());
        QCOMPARE(teiginamesyutoku(QStringLiteral("koumoku1"), 99), QString());
        // These table and key names are expected after the load, even for window 3, whose block
        // this text does not contain.
        QCOMPARE(TeigiGdat[1].tableName, QStringLiteral("user_t"));
        QCOMPARE(TeigiGdat[3].keyField, QStringLiteral("sejyutuid"));
    }

    // Only 左, 中 and 右 map to 1, 2 and 3. A letter or an empty value gives 0, meaning no alignment
    // was set.
    void alignmentWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("alignment");
        QTest::newRow("left") << QStringLiteral("左") << 1;
        QTest::newRow("centre") << QStringLiteral("中") << 2;
        QTest::newRow("right") << QStringLiteral("右") << 3;
        QTest::newRow("letter") << QStringLiteral("L") << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void alignmentWords()
    {
        QFETCH(QString, word);
        QFETCH(int, alignment);
        // ParseFieldLine is called directly here, so this test leaves TeigiGdat untouched.
        QCOMPARE(ParseFieldLine(QStringLiteral("namae1=規定=氏名,並び=") + word).alignment, alignment);
    }

    // The rows show which names count as list-coded. tanto is list-coded but tanto2 is not, so
    // tanto is matched as the whole name and not as a prefix.
    void listCodedFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("listCoded");
        QTest::newRow("slistn1") << QStringLiteral("slistn1") << true;
        QTest::newRow("slists1") << QStringLiteral("slists1") << true;
        QTest::newRow("clist1") << QStringLiteral("clist1") << true;
        QTest::newRow("mlista") << QStringLiteral("mlista") << true;
        QTest::newRow("tanto") << QStringLiteral("tanto") << true;
        QTest::newRow("tanto2") << QStringLiteral("tanto2") << false;
        QTest::newRow("namae1") << QStringLiteral("namae1") << false;
    }
    void listCodedFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, listCoded);
        QCOMPARE(IsListCodedField(field), listCoded);
    }

    // listFields keeps only the list-coded fields, in block order, so num1 is left out and three
    // of four remain. Each takes its 名称 when one is given, otherwise the 規定 name, as 担当 shows.
    void listCodedFieldsCarryTheirTitles()
    {
        LoadDefinitionsFromText(QStringLiteral("3"),
                                text({QStringLiteral("[3]"), QStringLiteral("mlista=規定=施術項目,名称=コース"),
                                      QStringLiteral("tanto=規定=担当"), QStringLiteral("num1=規定=料金"),
                                      QStringLiteral("clist1=規定=症状"), QStringLiteral("[END]")}));
        QCOMPARE(TeigiGdat[3].listFields.size(), 3);
        QCOMPARE(TeigiGdat[3].listFields.at(0).fieldName, QStringLiteral("mlista"));
        QCOMPARE(TeigiGdat[3].listFields.at(0).displayName, QStringLiteral("コース"));
        QCOMPARE(TeigiGdat[3].listFields.at(1).displayName, QStringLiteral("担当"));
        QCOMPARE(TeigiGdat[3].listFields.at(2).fieldName, QStringLiteral("clist1"));
    }

    // Titles come from the [formtitol] lines in the order they appear, not by the number before
    // '='. Each value is everything after the first '=', and the list is always five long, padded
    // with empty strings.
    void formTitles_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("five") << text({QStringLiteral("[formtitol]"), QStringLiteral("1=患者"), QStringLiteral("2=主訴"),
                                       QStringLiteral("3=施術"), QStringLiteral("4=予定"), QStringLiteral("5=電話"),
                                       QStringLiteral("[END]")})
                              << QStringList{QStringLiteral("患者"), QStringLiteral("主訴"), QStringLiteral("施術"),
                                             QStringLiteral("予定"), QStringLiteral("電話")};
        QTest::newRow("by position, not by number")
            << text({QStringLiteral("[formtitol]"), QStringLiteral("5=甲"), QStringLiteral("1=乙=丙"),
                     QStringLiteral("[END]")})
            << QStringList{QStringLiteral("甲"), QStringLiteral("乙=丙"), QString(), QString(), QString()};
        QTest::newRow("two lines") << text({QStringLiteral("[formtitol]"), QStringLiteral("1=患者"),
                                            QStringLiteral("2=主訴"), QStringLiteral("[END]")})
                                   << QStringList{QStringLiteral("患者"), QStringLiteral("主訴"), QString(),
                                                  QString(), QString()};
        QTest::newRow("no block") << text({QStringLiteral("[1]"), QStringLiteral("[END]")})
                                  << QStringList{QString(), QString(), QString(), QString(), QString()};
        QTest::newRow("empty text") << QString() << QStringList{QString(), QString(), QString(), QString(), QString()};
    }
    void formTitles()
    {
        QFETCH(QString, block);
        QFETCH(QStringList, titles);
        QCOMPARE(FormTitlesFromText(block), titles);
        // Every title is set to "old" first, so the checks prove a load overwrites titles and
        // clears them when the block or the text is missing.
        for (int n = 1; n <= 5; ++n)
            TeigiGdat[n].windowTitle = QStringLiteral("old");
        LoadDefinitionsFromText(QStringLiteral("12345"), block);
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(TeigiGdat[n].windowTitle, titles.at(n - 1));
    }

    // The second load names windows 1 and 3 only. Block [2] in its text is ignored, so window 2
    // keeps koumoku1, and windows 4 and 5 are not in the text at all.
    void onlyTheNamedBlocksAreReplaced()
    {
        const QString first = text({QStringLiteral("[1]"), QStringLiteral("namae1=規定=氏名"), QStringLiteral("[END]"),
                                    QStringLiteral("[2]"), QStringLiteral("koumoku1=規定=主訴"), QStringLiteral("[END]"),
                                    QStringLiteral("[3]"), QStringLiteral("num1=規定=料金"), QStringLiteral("[END]"),
                                    QStringLiteral("[4]"), QStringLiteral("tanto=規定=担当"), QStringLiteral("[END]"),
                                    QStringLiteral("[5]"), QStringLiteral("tel1=規定=電話"), QStringLiteral("[END]")});
        LoadDefinitionsFromText(QStringLiteral("12345"), first);
        const QString second = text({QStringLiteral("[1]"), QStringLiteral("furigana1=規定=フリガナ"),
                                     QStringLiteral("[END]"), QStringLiteral("[2]"), QStringLiteral("memo1=規定=所見"),
                                     QStringLiteral("[END]"), QStringLiteral("[3]"), QStringLiteral("num2=規定=物販"),
                                     QStringLiteral("[END]")});
        LoadDefinitionsFromText(QStringLiteral("13"), second);
        QCOMPARE(fieldNames(1), QStringList{QStringLiteral("furigana1")});
        QCOMPARE(fieldNames(2), QStringList{QStringLiteral("koumoku1")});
        QCOMPARE(fieldNames(3), QStringList{QStringLiteral("num2")});
        QCOMPARE(fieldNames(4), QStringList{QStringLiteral("tanto")});
        QCOMPARE(fieldNames(5), QStringList{QStringLiteral("tel1")});
        // tanto is list-coded, so window 4's list holds it.
        QCOMPARE(TeigiGdat[4].listFields.size(), 1);

        // A block without fields (or a text without the block) keeps the
        // fields, while its list-coded list is rebuilt empty.
        LoadDefinitionsFromText(QStringLiteral("4"), text({QStringLiteral("[4]"), QStringLiteral("[END]")}));
        QCOMPARE(fieldNames(4), QStringList{QStringLiteral("tanto")});
        QVERIFY(TeigiGdat[4].listFields.isEmpty());
        // An empty text with window 5 named also leaves the fields in place.
        LoadDefinitionsFromText(QStringLiteral("5"), QString());
        QCOMPARE(fieldNames(5), QStringList{QStringLiteral("tel1")});
    }

    // Refused lines: a name with spaces and SQL, an unknown column, a column of another table, a
    // name starting with a digit, "tel1=" with nothing after the '=', and a line with no '=' at
    // all.
    void unsafeAndUnknownFieldsAreSkipped()
    {
        LoadDefinitionsFromText(
            QStringLiteral("1"),
            text({QStringLiteral("[1]"), QStringLiteral("namae1=規定=氏名"),
                  QStringLiteral("namae1 FROM user_t;--=規定=x"), QStringLiteral("nosuchcolumn=規定=x"),
                  QStringLiteral("karteid=規定=x"),          // a column of another table
                  QStringLiteral("1bad=規定=x"), QStringLiteral("tel1="), QStringLiteral("no line break"),
                  QStringLiteral("TEL2=規定=電話2"), QStringLiteral("[END]")}));
        // TEL2 is accepted and kept as written, so the column check against window 1's table does
        // not depend on letter case.
        QCOMPARE(fieldNames(1), (QStringList{QStringLiteral("namae1"), QStringLiteral("TEL2")}));
    }

    void aBlockWithoutEndStopsAtTheNextBlock()
    {
        // Block [1] has no [END]; the [2] header ends it, and namae1 stays out of window 2.
        LoadDefinitionsFromText(QStringLiteral("12"),
                                text({QStringLiteral("[1]"), QStringLiteral("namae1=規定=氏名"), QStringLiteral("[2]"),
                                      QStringLiteral("timeline=規定=日付"), QStringLiteral("[END]")}));
        QCOMPARE(fieldNames(1), QStringList{QStringLiteral("namae1")});
        QCOMPARE(fieldNames(2), QStringList{QStringLiteral("timeline")});
    }

    // Older lines read "n=field,standard,display,shown,ime,input,extraction,align,code". Tracing
    // "5=furigana1,フリガナ,,1,0,1,1,L,E": the leading number is dropped, L becomes 並び=左, and every
    // value gets its key.
    void olderLinesAreConverted()
    {
        const QString older = text({QStringLiteral("[1]"),
                                    QStringLiteral("5=furigana1,フリガナ,,1,0,1,1,L,E"),
                                    QStringLiteral("6=namae1,氏名,お名前,1,1,1,0,R,E"),
                                    QString(), // older blocks ended with an empty line
                                    QString(),
                                    QStringLiteral("[3]"),
                                    QStringLiteral("1=num1,料金,,1,0,1,1,X,N"),
                                    QStringLiteral("[END]"),
                                    QString(),
                                    QStringLiteral("[formtitol]"),
                                    QStringLiteral("1=患者"),
                                    QStringLiteral("2=x,y,z"),
                                    QStringLiteral("[END]")});
        QVERIFY(!DefinitionTextMigrated(older));
        const QString migrated = MigrateDefinitionText(older);
        const QStringList lines = SplitLines(migrated);
        QCOMPARE(lines.at(1), QStringLiteral("furigana1=規定=フリガナ,名称=,表示=1,IME=0,入力=1,抽出=1,並び=左,co=E"));
        QCOMPARE(lines.at(2), QStringLiteral("namae1=規定=氏名,名称=お名前,表示=1,IME=1,入力=1,抽出=0,並び=右,co=E"));
        QCOMPARE(lines.at(3), QStringLiteral("[END]"));
        QCOMPARE(lines.at(4), QString()); // an empty line after [END] stays
        // An alignment letter other than L or R, such as X, becomes an empty 並び value.
        QCOMPARE(lines.at(6), QStringLiteral("num1=規定=料金,名称=,表示=1,IME=0,入力=1,抽出=1,並び=,co=N"));
        QCOMPARE(lines.at(11), QStringLiteral("2=x,y,z")); // from [formtitol] on nothing changes
        // The converted text ends with a [定義修正] block. Finding that block is what marks a text as
        // converted, so converting it a second time returns it unchanged.
        QVERIFY(migrated.endsWith(QStringLiteral("\r\n\r\n[定義修正]\r\n済=完了")));
        QVERIFY(DefinitionTextMigrated(migrated));
        QCOMPARE(MigrateDefinitionText(migrated), migrated);

        LoadDefinitionsFromText(QStringLiteral("12345"), migrated);
        QCOMPARE(fieldNames(1), (QStringList{QStringLiteral("furigana1"), QStringLiteral("namae1")}));
        // 並び=左 gives alignment 1, and IME=0 turns imeOn off; namae1's display name お名前 takes
        // precedence over 氏名.
        QCOMPARE(TeigiGdat[1].fields.at(0).alignment, 1);
        QVERIFY(!TeigiGdat[1].fields.at(0).imeOn);
        QCOMPARE(teiginamesyutoku(QStringLiteral("namae1"), 1), QStringLiteral("お名前"));
        QCOMPARE(TeigiGdat[1].windowTitle, QStringLiteral("患者"));
    }

    // Conversion applies only to the blocks before [7]. The keyed line in [1] is kept as it is,
    // and "1=a,b,c" under [7] stays in the older form.
    void conversionStopsAtWindowSevenAndKeepsKeyedLines()
    {
        const QString mixed = text({QStringLiteral("[1]"), QStringLiteral("namae1=規定=氏名,名称=,表示=1,co=E"),
                                    QStringLiteral("[END]"), QStringLiteral("[7]"), QStringLiteral("1=a,b,c"),
                                    QString()});
        const QStringList lines = SplitLines(MigrateDefinitionText(mixed));
        QCOMPARE(lines.at(1), QStringLiteral("namae1=規定=氏名,名称=,表示=1,co=E"));
        QCOMPARE(lines.at(4), QStringLiteral("1=a,b,c"));
        QCOMPARE(lines.at(5), QString());
        // An empty text stays empty, with no marker block appended.
        QCOMPARE(MigrateDefinitionText(QString()), QString());
    }

    void defaultDefinitionsLoadCompletely()
    {
        const QString defaults = defaultDefinitionText();
        // The defaults already carry the marker, so conversion leaves them exactly as they are.
        QVERIFY(DefinitionTextMigrated(defaults));
        QCOMPARE(MigrateDefinitionText(defaults), defaults);

        LoadDefinitionsFromText(QStringLiteral("12345"), defaults);
        const QStringList titles = {QStringLiteral("患者"), QStringLiteral("主訴"), QStringLiteral("施術"),
                                    QStringLiteral("予定"), QStringLiteral("電話")};
        for (int window = 1; window <= 5; ++window) {
            const QString block = GetSectionBlock(defaults, QString::number(window), QStringLiteral("[]"));
            const QStringList lines = SplitLines(block);
            QVERIFY(!lines.isEmpty());
            // Every line of the block became a field: nothing was refused.
            QCOMPARE(TeigiGdat[window].fields.size(), lines.size());
            QCOMPARE(TeigiGdat[window].windowTitle, titles.at(window - 1));
            const quenlar::TableDef *table = quenlar::schema::findTable(TeigiGdat[window].tableName);
            QVERIFY(table);
            QStringList seen;
            for (const mmc &field : TeigiGdat[window].fields) {
                // Each default field must be a column of its window's table in the schema, appear
                // once, have a 規定 name and use one of the five control codes, with alignment set
                // and input on.
                QVERIFY2(table->hasColumn(field.fieldName), qPrintable(field.fieldName));
                QVERIFY2(!seen.contains(field.fieldName), qPrintable(field.fieldName));
                seen << field.fieldName;
                QVERIFY(!field.standardName.isEmpty());
                QVERIFY(QStringList({QStringLiteral("E"), QStringLiteral("N"), QStringLiteral("C"),
                                     QStringLiteral("M"), QStringLiteral("H")})
                            .contains(field.controlCode));
                QVERIFY(field.alignment >= 1);
                QVERIFY(field.input);
            }
        }
        const QStringList patient = fieldNames(1);
        // The patient window must offer at least these fields, whatever else the defaults add.
        for (const char *wanted : {"furigana1", "namae1", "birthday1", "jyusyo1", "tel1", "email1", "hoken",
                                   "kadouchk", "memo1"})
            QVERIFY2(patient.contains(QString::fromUtf8(wanted)), wanted);
        const QStringList treatment = fieldNames(3);
        for (const char *wanted : {"timeline", "gikoku1", "mlista", "mlistb", "tanto", "num1"})
            QVERIFY2(treatment.contains(QString::fromUtf8(wanted)), wanted);
        QCOMPARE(teiginamesyutoku(QStringLiteral("namae1"), 1), QStringLiteral("氏名"));

        // The input widths text gives the widths the data module reads.
        const QString widths = QStringLiteral("[入力幅]\r\n")
            + GetSectionBlock(defaultWidthText(), QStringLiteral("入力用"), QStringLiteral("[]"));
        QCOMPARE(GetCommaItem(GetSectionValue(widths, QStringLiteral("入力幅"), QStringLiteral("jyusyo")), 8),
                 QStringLiteral("560"));
    }

    void spokenGridsNameKindsByTheLoadedTitles()
    {
        // ConnectRecordKindTitles runs before the load, so the status text can take its title from
        // the definitions loaded next.
        ConnectRecordKindTitles();
        LoadDefinitionsFromText(QStringLiteral("12345"), defaultDefinitionText());
        quenlar::SpokenGrid grid;
        grid.setGridColumnCount(2);
        grid.setGridRowCount(2);
        grid.setCell(0, 1, QStringLiteral("1"));
        int marked = 0;
        QString status;
        // For kind 3 the status must start with 施術, the title loaded for window 3, followed by the
        // count of one.
        ToggleRowCheck(&grid, marked, 3, status, 1);
        QVERIFY2(status.startsWith(QStringLiteral("施術 1件")), qPrintable(status));
        // The record kind title provider is reset to empty, so it does not carry into tests that
        // run after this one.
        quenlar::setRecordKindTitleProvider({});
    }
};

QTEST_MAIN(TestFieldDefinitions)
#include "tst_field_definitions.moc"
