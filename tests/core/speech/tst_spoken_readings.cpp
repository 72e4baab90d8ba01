// What the voice says for Latin words: key names of menu captions, words of
// the screen and the product name, each only where it stands whole.
#include "core/speech/SpokenReadings.h"

#include <QtTest>

using namespace quenlar;

// Data-driven check of WithReadings, with a reading for "zorb" set only while each row runs.
class TestSpokenReadings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Key names after a space, a tab or a modifier become katakana, and a tab before a shortcut
    // becomes a full-width space; "ID" alone is read but "IDNO", "Tabular" and lone letters like
    // "A" stay as written.
    void readings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("said");
        QTest::newRow("caption tab") << QStringLiteral("現在の患者の主訴に移動 TAB")
                                     << QStringLiteral("現在の患者の主訴に移動 タブ");
        QTest::newRow("shift tab") << QStringLiteral("現在の患者に戻る   Shift+TAB")
                                   << QStringLiteral("現在の患者に戻る   シフトタブ");
        QTest::newRow("shortcut after a tab") << QStringLiteral("閲覧\tCtrl+Enter")
                                              << QStringLiteral("閲覧　コントロールエンター");
        QTest::newRow("function key") << QStringLiteral("訂正\tShift+F3") << QStringLiteral("訂正　シフトエフ3");
        QTest::newRow("letter after a modifier") << QStringLiteral("全データ選択\tCtrl+A")
                                                 << QStringLiteral("全データ選択　コントロールエー");
        QTest::newRow("modifier before a Japanese key name")
            << QStringLiteral("前のデータ登録日へ   Ctrl+上矢印キー") << QStringLiteral("前のデータ登録日へ   コントロール上矢印キー");
        QTest::newRow("lone letter stays") << QStringLiteral("領収書A 3C") << QStringLiteral("領収書A 3C");
        QTest::newRow("button and column") << QStringLiteral("OK ボタン ID 12") << QStringLiteral("オーケー ボタン アイディー 12");
        QTest::newRow("inside a longer word") << QStringLiteral("IDNO BOOK Tabular") << QStringLiteral("IDNO BOOK Tabular");
        QTest::newRow("product name") << QStringLiteral("zorbメイン画面 (ローカル版)")
                                      << QStringLiteral("ゾーブメイン画面 (ローカル版)");
    }

    void readings()
    {
        QFETCH(QString, text);
        QFETCH(QString, said);
        // The reading is set before each row and cleared afterwards; with an empty reading "zorb"
        // comes back unchanged, so no row depends on the one before.
        SetSpokenReading(QStringLiteral("zorb"), QStringLiteral("ゾーブ"));
        QCOMPARE(WithReadings(text), said);
        SetSpokenReading(QStringLiteral("zorb"), QString());
        QCOMPARE(WithReadings(QStringLiteral("zorb")), QStringLiteral("zorb"));
    }
};

QTEST_MAIN(TestSpokenReadings)
#include "tst_spoken_readings.moc"
