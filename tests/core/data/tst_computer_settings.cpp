// The settings text of the running computer: defaults, loading rules and the
// save-load round trip; the start-up password kept as a hash.
#include "core/data/ComputerSettings.h"
#include "platform/Crypto.h"

#include <QtTest>

using namespace quenlar;

// Each slot works on a TKihon record that SetClientSettingDefaults fills, and
// ApplyClientSettingsText then changes wherever text is read. Saved text comes from
// ClientSettingsText, and the password checks use only the hashing helpers.
class TestSettingsRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyTextLeavesDefaults();
    void loadingRules_data();
    void loadingRules();
    void valuesAreMatchedByKeyNotByText();
    void saveLoadSaveIsStable();
    void savedTextHasFixedShape();
    void passwordIsStoredAsHash();
};

namespace {
// Defaults are set before the text is applied, so any key the text does not name keeps its default
// value. The empty-text test and several loading rows depend on that order.
TKihon loaded(const QString &text)
{
    TKihon record;
    SetClientSettingDefaults(record);
    ApplyClientSettingsText(record, text);
    return record;
}
} // namespace

void TestSettingsRecord::emptyTextLeavesDefaults()
{
    // A null QString carries no lines, so every compared field shows its default, such as the font
    // sizes "20,26,30,50,70,80,90,100".
    const TKihon record = loaded(QString());
    QCOMPARE(record.enlargementLevel, 1);
    QCOMPARE(record.colourScheme, 1);
    QVERIFY(record.textShown);
    QCOMPARE(record.fontSizeList, QStringLiteral("20,26,30,50,70,80,90,100"));
    QCOMPARE(record.patientQuickSearchFields, QStringLiteral("furigana1,tel1,tel2"));
    QVERIFY(record.noticeSpeech);
    QVERIFY(record.receiptNumberShown);
}

// Each row is one "key=value" line, the name of a field in the hash built in loadingRules, and
// that field's expected text. This lets the rules for zero, empty, flags and key matching share
// one test body.
void TestSettingsRecord::loadingRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // A level of 0 is not kept: it loads as 1, the same value the defaults give.
    QTest::newRow("zero level loads as 1") << "拡大設定=0" << "level" << "1";
    QTest::newRow("level") << "拡大設定=4" << "level" << "4";
    // An empty value and an explicit 0 differ here: the empty one loads as 1, while "0" stays 0.
    QTest::newRow("empty closed day loads as 1") << "休診曜日=" << "closed" << "1";
    QTest::newRow("zero closed day stays 0") << "休診曜日=0" << "closed" << "0";
    // This flag key reads 1 as textShown true and 2 as textShown false.
    QTest::newRow("flag 2 is false") << "文字隠蔽=2" << "shown" << "false";
    QTest::newRow("flag 1 is true") << "文字隠蔽=1" << "shown" << "true";
    // An empty value gives the semicolon-separated list "furigana1;tel1;tel2". An untouched field
    // keeps the comma-separated default shown in the longer-key row.
    QTest::newRow("empty search fields give default") << "患者簡易抽出=" << "patientSearch" << "furigana1;tel1;tel2";
    QTest::newRow("bare key by prefix") << "電話ポート=COM3" << "dialPort" << "COM3";
    // A key that begins with this field's key but goes on longer does not set this field, so the
    // field keeps its comma-separated default.
    QTest::newRow("longer key is not the shorter") << "患者簡易抽出時一覧時の種類=1" << "patientSearch" << "furigana1,tel1,tel2";
    QTest::newRow("recent choice") << "最近の患者選択No=3" << "recentChoice" << "3";
    // Setting the choice number leaves recentMonths empty, so that text field is not derived from
    // the number.
    QTest::newRow("recent months keeps its text") << "最近の患者選択No=3" << "recentMonths" << "";
    // "1-2" is not a number; loading does not throw, and dateReading keeps its default of 1.
    QTest::newRow("bad number does not throw") << "日付読み=1-2" << "dateReading" << "1";
}

void TestSettingsRecord::loadingRules()
{
    QFETCH(QString, line);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // The line is framed the way the saver writes it: a section line before it and "[END]" after
    // it, joined by CRLF.
    const TKihon r = loaded(QStringLiteral("[設定]\r\n") + line + QStringLiteral("\r\n[END]"));
    // Every field is turned into text so that one QCOMPARE covers numbers, flags and strings. For
    // example, enlargementLevel 4 becomes "4" and a false textShown becomes "false".
    const QHash<QString, QString> fields{
        {"level", QString::number(r.enlargementLevel)},
        {"closed", QString::number(r.closedWeekday)},
        {"shown", r.textShown ? "true" : "false"},
        {"patientSearch", r.patientQuickSearchFields},
        {"dialPort", r.dialPort},
        {"recentChoice", QString::number(r.recentMonthsChoice)},
        {"recentMonths", r.recentMonths},
        {"dateReading", QString::number(r.dateReading)},
    };
    QCOMPARE(fields.value(field), expected);
}

void TestSettingsRecord::valuesAreMatchedByKeyNotByText()
{
    // A client name that mentions another key must not set that key; the
    // first line is the section line and is never read as a key.
    const TKihon r = loaded(QStringLiteral("色設定=5\r\nクライアント名=受付 拡大設定=8\r\n[END]"));
    // The value runs from the '=' after the key to the end of the line, so the later "拡大設定=8"
    // stays inside clientName.
    QCOMPARE(r.clientName, QStringLiteral("受付 拡大設定=8"));
    // enlargementLevel and colourScheme both keep their default of 1.
    QCOMPARE(r.enlargementLevel, 1);
    QCOMPARE(r.colourScheme, 1);
}

// Save, load, save: the second text must equal the first, so every written value must read back to
// the same written form.
void TestSettingsRecord::saveLoadSaveIsStable()
{
    TKihon record;
    SetClientSettingDefaults(record);
    // The name holds CR LF and the end marker. After loading it reads "受付  [END]", with CR and LF
    // each replaced by one space, so the saved name stays on one line.
    record.clientName = QStringLiteral("受付\r\n[END]");
    record.enlargementLevel = 4;
    // A colour scheme of 0 comes back as 1, as the later comparison shows.
    record.colourScheme = 0;
    record.dialPort = QStringLiteral("COM2");
    record.memoDisplayMode = 2;
    record.closedWeekday = 0;
    // The record already holds a hash, and the round trip must carry that hash through unchanged.
    record.startupPassword = quenlar::hashPasswordNoCase(QStringLiteral("abc"));
    const QString first = ClientSettingsText(record);
    const TKihon again = loaded(first);
    // The texts match even though the load changed the name and the colour scheme. So the text
    // written for the original values equals the text written for the loaded ones.
    QCOMPARE(ClientSettingsText(again), first);
    QCOMPARE(again.clientName, QStringLiteral("受付  [END]"));
    QCOMPARE(again.enlargementLevel, 4);
    QCOMPARE(again.colourScheme, 1);
    QCOMPARE(again.closedWeekday, 0);
    QCOMPARE(again.memoDisplayMode, 2);
    QCOMPARE(again.startupPassword, record.startupPassword);
}

// Splitting on CRLF gives 44 pieces: the section line, 42 key lines and "[END]". Because the last
// piece is "[END]" and not empty, no CRLF follows the end marker.
void TestSettingsRecord::savedTextHasFixedShape()
{
    TKihon record;
    SetClientSettingDefaults(record);
    const QString text = ClientSettingsText(record);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 44);
    QCOMPARE(lines.first(), QStringLiteral("[設定]"));
    QCOMPARE(lines.last(), QStringLiteral("[END]"));
    // Keys sit at fixed positions, so adding a key changes both the count and the positions
    // checked here.
    QCOMPARE(lines.at(1), QStringLiteral("日付読み=1"));
    QCOMPARE(lines.at(5), QStringLiteral("拡大設定=1"));
    QCOMPARE(lines.at(41), QStringLiteral("クライアントバージョンアップお知らせ=0"));
    // Typing echo is on unless the operator turned it off; an older text
    // without the line keeps it on.
    QCOMPARE(lines.at(42), QStringLiteral("入力文字読み上げ=1"));
    // The same record is applied twice. The first text lacks the typing-echo line and leaves the
    // flag true; the second names it with 0 and turns it off. Applying text therefore only touches
    // the keys it contains.
    TKihon old;
    SetClientSettingDefaults(old);
    ApplyClientSettingsText(old, QStringLiteral("[設定]\r\n日付読み=2\r\n[END]"));
    QVERIFY(old.typingEcho);
    ApplyClientSettingsText(old, QStringLiteral("[設定]\r\n入力文字読み上げ=0\r\n[END]"));
    QVERIFY(!old.typingEcho);
}

void TestSettingsRecord::passwordIsStoredAsHash()
{
    const QString stored = quenlar::storedPasswordNoCase(QStringLiteral("secret"));
    QVERIFY(quenlar::isPasswordHash(stored));
    // The stored value does not carry the password in upper case either.
    QVERIFY(!stored.contains(QStringLiteral("SECRET")));
    // Verification ignores letter case, so "Secret" opens the value stored for "secret", while
    // "secreT1", one character longer, does not.
    QVERIFY(quenlar::verifyPasswordNoCase(QStringLiteral("Secret"), stored));
    QVERIFY(!quenlar::verifyPasswordNoCase(QStringLiteral("secreT1"), stored));
    // A value that is already a hash comes back unchanged, so storing twice does not hash the
    // hash.
    QCOMPARE(quenlar::storedPasswordNoCase(stored), stored);
    // An empty password stays empty instead of becoming a hash of nothing.
    QCOMPARE(quenlar::storedPasswordNoCase(QString()), QString());
    // A clear value left by an old version still opens, compared without case.
    QVERIFY(quenlar::verifyPasswordNoCase(QStringLiteral("SECRET"), QStringLiteral("secret")));
    // A value that has the hash prefix but a malformed body does not verify; the call returns
    // false.
    QVERIFY(!quenlar::verifyPassword(QStringLiteral("x"), QStringLiteral("$pbkdf2-sha256$broken")));
}

QTEST_MAIN(TestSettingsRecord)
#include "tst_computer_settings.moc"
