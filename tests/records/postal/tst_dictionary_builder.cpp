// Making the postal-code dictionary: a KEN_ALL-format CSV in CP932 with its
// quirks (the catch-all code, remarks in brackets running over lines, names
// repeated under one code), the master files of the npm package, and the
// file written whole or not at all; then the known codes looked up in it.

#include "core/data/DataModule.h"
#include "platform/TextCodec.h"
#include "records/postal/PostalDictionary.h"
#include "records/postal/PostalDictionaryBuilder.h"

#include "support/FakeServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::postal;
using namespace quenlar::test;

namespace {

const char *const kKenAll[] = {
    R"~(01101,"060  ","0600000","ﾎｯｶｲﾄﾞｳ","ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ","ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ","北海道","札幌市中央区","以下に掲載がない場合",0,0,0,0,0,0)~",
    R"~(01101,"064  ","0640941","ﾎｯｶｲﾄﾞｳ","ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ","ｱｻﾋｶﾞｵｶ(1ﾁｮｳﾒ)","北海道","札幌市中央区","旭ケ丘（１丁目）",0,0,1,0,0,0)~",
    R"~(01101,"064  ","0640941","ﾎｯｶｲﾄﾞｳ","ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ","ｱｻﾋｶﾞｵｶ(2ﾁｮｳﾒ)","北海道","札幌市中央区","旭ケ丘（２丁目）",0,0,1,0,0,0)~",
    R"~(03366,"02955","0295503","ｲﾜﾃｹﾝ","ﾜｶﾞｸﾞﾝﾆｼﾜｶﾞﾏﾁ","ｱﾅｱｹ22ﾁﾜﾘ(ｵｵｱｲｷﾞ､ｶｷﾞｶｹ､","岩手県","和賀郡西和賀町","穴明２２地割（大相木、鍵掛、",1,1,0,0,0,0)~",
    R"~(03366,"02955","0295503","ｲﾜﾃｹﾝ","ﾜｶﾞｸﾞﾝﾆｼﾜｶﾞﾏﾁ","ﾔﾏｸﾞﾁ)","岩手県","和賀郡西和賀町","山口）",1,1,0,0,0,0)~",
    R"~(08546,"30603","3060433","ｲﾊﾞﾗｷｹﾝ","ｻｼﾏｸﾞﾝｻｶｲﾏﾁ","ｻｶｲﾏﾁﾉﾂｷﾞﾆﾊﾞﾝﾁｶﾞｸﾙﾊﾞｱｲ","茨城県","猿島郡境町","境町の次に番地がくる場合",0,0,0,0,0,0)~",
    R"~(13101,"100  ","1000001","ﾄｳｷｮｳﾄ","ﾁﾖﾀﾞｸ","ﾁﾖﾀﾞ","東京都","千代田区","千代田",0,0,0,0,0,0)~",
    R"~(13362,"10003","1000301","ﾄｳｷｮｳﾄ","ﾄｼﾏﾑﾗ","ﾄｼﾏﾑﾗｲﾁｴﾝ","東京都","利島村","利島村一円",0,0,0,0,0,0)~",
    R"~(25443,"52203","5220300","ｼｶﾞｹﾝ","ｲﾇｶﾐｸﾞﾝﾀｶﾞﾁｮｳ","ｲﾁｴﾝ","滋賀県","犬上郡多賀町","一円",0,0,0,0,0,0)~",
    R"~(27127,"530  ","5300001","ｵｵｻｶﾌ","ｵｵｻｶｼｷﾀｸ","ｳﾒﾀﾞ","大阪府","大阪市北区","梅田",0,0,1,0,0,0)~",
};

// Every line, the last included, ends in CRLF as in the published file, and the whole text goes
// through toCp932 so the reader gets the bytes it would get from disk.
QByteArray kenAllBytes(const QStringList &lines)
{
    return toCp932(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// The lines are kept in fixture order so tests can slice them by index, as
// malformedKenAllIsRefusedByLine does with mid(0, 2) and mid(6).
QStringList fixtureLines()
{
    QStringList lines;
    for (const char *line : kKenAll)
        lines << QString::fromUtf8(line);
    return lines;
}

// A short write counts as failure, so a truncated fixture stops the test at its QVERIFY instead of
// surfacing later as a parse error.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Renders each district as "kenno kuno postcode name|reading", one per line, so a whole list is
// checked in one QCOMPARE and a mismatch prints all of it. Codes are integers, so "01101" shows as
// 1101.
QString districtsText(const QList<District> &districts)
{
    QStringList out;
    for (const District &d : districts)
        out << QStringLiteral("%1 %2 %3 %4|%5").arg(d.kenno).arg(d.kuno).arg(d.postcode, d.name, d.reading);
    return out.join(u'\n');
}

} // namespace

class TestPostalDictionaryBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // This is the file path through readKenAll: the fixture is written to disk in CP932 and read
    // back from there.
    void kenAllInCp932IsCleanedAsThePostalServiceAdvises()
    {
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("KEN_ALL.CSV"));
        QVERIFY(writeFile(csv, kenAllBytes(fixtureLines())));
        PostalRows rows;
        QString error;
        QVERIFY2(readKenAll(csv, rows, &error), qPrintable(error));
        // kenno in kana order: 北海道 40, 岩手県 6, 茨城県 5, 東京都 26, 滋賀県 22, 大阪府 9.
        const QStringList expected = {
            QStringLiteral("40 1101 0600000 |"),                 // the rest of the municipality: no area
            QStringLiteral("40 1101 0640941 旭ケ丘|ｱｻﾋｶﾞｵｶ"),     // two remarks, one area
            QStringLiteral("6 3366 0295503 穴明２２地割|ｱﾅｱｹ22ﾁﾜﾘ"), // a remark over two lines
            QStringLiteral("5 8546 3060433 |"),
            QStringLiteral("26 13101 1000001 千代田|ﾁﾖﾀﾞ"),
            QStringLiteral("26 13362 1000301 |"),                // the whole village
            QStringLiteral("22 25443 5220300 一円|ｲﾁｴﾝ"),         // a place named 一円
            QStringLiteral("9 27127 5300001 梅田|ｳﾒﾀﾞ"),
        };
        // The remarks in brackets are dropped from both name and reading. The two 旭ケ丘 lines become
        // one district, and so do the two halves of the 穴明 remark. The catch-all, 境町 and 利島村一円
        // lines keep their code but lose their area, while 一円 on its own stays a name.
        QCOMPARE(districtsText(rows.districts), expected.join(u'\n'));
        // Only distinct municipal codes count, so the repeated 01101 and 03366 lines add one
        // municipality each, giving 7 from ten lines.
        QCOMPARE(rows.municipalities.size(), 7);
        // Municipalities keep the order of first appearance, so Sapporo, the code of the first
        // line, comes first.
        const Municipality &sapporo = rows.municipalities.constFirst();
        QCOMPARE(sapporo.kenno, 40);
        QCOMPARE(sapporo.kuno, 1101);
        QCOMPARE(sapporo.reading, QStringLiteral("ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ"));
        QCOMPARE(sapporo.name, QStringLiteral("札幌市中央区"));
    }

    void malformedKenAllIsRefusedByLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        // Running out of fields and ending inside an open quote give the same message, so the two
        // cut-short rows share it.
        const QString tooFew = QStringLiteral("line 3: fewer than 15 fields or a quote left open");
        QTest::newRow("too few fields") << QStringLiteral(R"~(13101,"100  ","1000001","ﾄｳｷｮｳﾄ")~") << tooFew;
        // Cut short after the district's name, and inside it.
        QTest::newRow("cut after the district") << QStringLiteral(R"~(13101,"100  ","1000001","ﾄｳｷｮｳﾄ","ﾁﾖﾀﾞｸ","ﾁﾖﾀﾞ","東京都","千代田区","千代田")~")
                                                << tooFew;
        QTest::newRow("cut inside the district")
            << QStringLiteral("13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代") << tooFew;
        QTest::newRow("short postcode") << QStringLiteral(R"~(13101,"100  ","100001","ﾄｳｷｮｳﾄ","ﾁﾖﾀﾞｸ","ﾁﾖﾀﾞ","東京都","千代田区","千代田",0,0,0,0,0,0)~")
                                        << QStringLiteral("line 3: no municipal code or postcode");
        // The prefecture is looked up by its full name, and the message quotes the field exactly
        // as read.
        QTest::newRow("no such prefecture") << QStringLiteral(R"~(13101,"100  ","1000001","ﾄｳｷｮｳﾄ","ﾁﾖﾀﾞｸ","ﾁﾖﾀﾞ","東京","千代田区","千代田",0,0,0,0,0,0)~")
                                            << QStringLiteral("line 3: unknown prefecture 東京");
    }
    void malformedKenAllIsRefusedByLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        // mid(6) starts at 千代田, after the two-line remark, so no open bracket runs into or out of
        // the bad line.
        QStringList lines = fixtureLines().mid(0, 2);
        lines << line << fixtureLines().mid(6);
        PostalRows rows;
        // The seeded district shows whether a failed read added anything to rows before giving up.
        rows.districts << District{};
        QString error;
        QVERIFY(!readKenAllText(decodeSystemText(kenAllBytes(lines)), rows, &error));
        QCOMPARE(error, message);
        QCOMPARE(rows.districts.size(), 1); // nothing half read
    }

    // The package's four master files, cut down to two prefectures, three municipalities and a few
    // codes. Each zip7 value is an area, a list of areas, or a municipality with an area. Each
    // zip5 head gives a municipality alone or with a shared area.
    void packageMasterFiles()
    {
        QTemporaryDir dir;
        const QString master = dir.filePath(QStringLiteral("master"));
        QDir().mkpath(master);
        auto put = [&](const char *name, const char *json) {
            return writeFile(master + u'/' + QString::fromUtf8(name), QByteArray(json));
        };
        QVERIFY(put("pref.json", R"~({"pref":{"01":["北海道","ﾎｯｶｲﾄﾞｳ"],"13":["東京都","ﾄｳｷｮｳﾄ"]}})~"));
        QVERIFY(put("city.json", R"~({"city":{"01101":["札幌市中央区","ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ"],"13101":["千代田区","ﾁﾖﾀﾞｸ"],"13362":["利島村","ﾄｼﾏﾑﾗ"]}})~"));
        // Five-digit heads carry the municipality (and an area all their codes share).
        QVERIFY(put("zip5.json", R"~({"zip5":{"06000":1101,"10000":13101,"10003":[13362,"利島"]}})~"));
        QVERIFY(put("zip7.json", R"~({"zip7":{"0600000":"","1000001":"千代田","1000005":["丸の内","有楽町"],"1000301":"","1000511":[13101,"式根島"]}})~"));
        PostalRows rows;
        QString error;
        QVERIFY2(readZipcodePackage(master, rows, &error), qPrintable(error));
        // 1000005's list becomes two districts with one code. 1000301 gets its head's shared area
        // 利島 as well as its own empty one. 1000511 takes its municipality from its own array, not
        // from any head. No master file holds district readings, so every reading is empty.
        const QStringList expected = {
            QStringLiteral("40 1101 0600000 |"),
            QStringLiteral("26 13101 1000001 千代田|"),
            QStringLiteral("26 13101 1000005 丸の内|"),
            QStringLiteral("26 13101 1000005 有楽町|"),
            QStringLiteral("26 13362 1000301 利島|"),
            QStringLiteral("26 13362 1000301 |"),
            QStringLiteral("26 13101 1000511 式根島|"),
        };
        QCOMPARE(districtsText(rows.districts), expected.join(u'\n'));
        QCOMPARE(rows.municipalities.size(), 3);

        // The prefecture number comes from the name, not from the JSON key, so an unknown name
        // such as 外国 fails the read even with a valid-looking key.
        QVERIFY(put("pref.json", R"~({"pref":{"01":["北海道","ﾎｯｶｲﾄﾞｳ"],"99":["外国","ｶﾞｲｺｸ"]}})~"));
        QVERIFY(!readZipcodePackage(master, rows, &error));
        QCOMPARE(error, QStringLiteral("unknown prefecture in pref.json: 外国"));
        // With pref.json valid again, the read now fails on the missing zip7.json. Only the end of
        // the message is pinned.
        QFile::remove(master + QStringLiteral("/zip7.json"));
        QVERIFY(put("pref.json", R"~({"pref":{"01":["北海道","ﾎｯｶｲﾄﾞｳ"]}})~"));
        QVERIFY(!readZipcodePackage(master, rows, &error));
        QVERIFY(error.endsWith(QStringLiteral("zip7.json cannot be read")));
    }

    // The known codes, looked up as the record input form's postcode field does.
    void knownCodesFromTheWrittenFile()
    {
        QTemporaryDir programFolder;
        // The youbindic folder does not exist yet, so writeDictionary must create it for this
        // write to succeed.
        const QString file = programFolder.filePath(QStringLiteral("youbindic/youbin.db"));
        PostalRows rows;
        QString error;
        QVERIFY(readKenAllText(decodeSystemText(kenAllBytes(fixtureLines())), rows, &error));
        QVERIFY2(writeDictionary(file, rows, QStringLiteral("KEN_ALL test"), &error), qPrintable(error));
        // The source label and district count, 8 here, are read back from the written file itself.
        QCOMPARE(dictionaryInfo(file).source, QStringLiteral("KEN_ALL test"));
        QCOMPARE(dictionaryInfo(file).districts, 8);
        // Listing with QDir::Hidden as well shows no temporary or side file is left beside
        // youbin.db after the write.
        QCOMPARE(QDir(programFolder.filePath(QStringLiteral("youbindic"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("youbin.db")});

        // The fake dialogs record anything shown, and the empty list checked after the loop proves
        // no lookup raised a dialog.
        ScopedServices services;
        auto *dialogs = services.dialogs(std::make_unique<FakeDialogs>());
        TAD4 ad4;
        ad4.setProgramFolder(programFolder.path());
        // Answers are the hyphenated code, a comma, then prefecture, municipality and area. The
        // catch-all 0600000 ends at the municipality.
        const QList<QPair<QString, QString>> known = {
            {QStringLiteral("1000001"), QStringLiteral("100-0001,東京都千代田区千代田")},
            {QStringLiteral("5300001"), QStringLiteral("530-0001,大阪府大阪市北区梅田")},
            {QStringLiteral("0600000"), QStringLiteral("060-0000,北海道札幌市中央区")},
        };
        for (const auto &[code, address] : known) {
            QString answer;
            QVERIFY2(ad4.YoubinjyusyoSyutoku(code, answer) == PostalLookup::Found, qPrintable(code));
            QCOMPARE(answer, address);
        }
        QVERIFY(dialogs->shown.isEmpty());

        PostalDictionaryQueries queries;
        QVERIFY(queries.open(file));
        // A partial name finds 千代田, and the hit carries its municipality's name joined from the
        // other table.
        const QList<AddressHit> hits = queries.byDistrictName(QStringLiteral("千代"));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.at(0).district.postcode, QStringLiteral("1000001"));
        QCOMPARE(hits.at(0).municipalityName, QStringLiteral("千代田区"));
        // "%" is not taken as a wildcard, which would otherwise match every district.
        QVERIFY(queries.byDistrictName(QStringLiteral("%")).isEmpty());
        // The queries are closed before the file is written again below.
        queries.close();

        // Nothing to write leaves the dictionary there as it was.
        QVERIFY(!writeDictionary(file, PostalRows{}, QStringLiteral("empty"), &error));
        QCOMPARE(dictionaryInfo(file).source, QStringLiteral("KEN_ALL test"));
    }
};

QTEST_MAIN(TestPostalDictionaryBuilder)
#include "tst_dictionary_builder.moc"
