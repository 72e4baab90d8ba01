// A setting kept as one text, changed on both engines while another
// computer (a second connection) writes: the text is read again inside the
// changing transaction, and until that transaction ends the other computer
// can neither rewrite the row nor make it, so neither change is lost.

#include "support/ModuleFixture.h"

#include "core/data/SettingsRows.h"
#include "core/helpers/ParamText.h"
#include "platform/db/DatabaseError.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// The computer name that the module is claimed by and that SettingsRows is given.
const QString kPc = QStringLiteral("PC1");

// The other computer gives up on a lock at once instead of waiting.
void waitBriefly(DbSession &other)
{
    // PostgreSQL's set_config with false sets lock_timeout for the whole session, and SQLite's
    // busy_timeout plays the same part. Either way a blocked write fails after about 100 ms
    // instead of hanging the test.
    if (other.isPostgres())
        other.exec(QStringLiteral("SELECT set_config('lock_timeout', '100', false)"));
    else
        other.exec(QStringLiteral("PRAGMA busy_timeout = 100"));
}

// Reports whether the other connection's statement ran. Any DatabaseError, such as a lock timeout,
// gives false.
bool otherWrote(DbSession &other, const QString &sql, const QVariantList &values)
{
    try {
        other.exec(sql, values);
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

// Sets name=value in the 設定 section of a copy and returns the copy, leaving text as it was.
QString withLine(const QString &text, const QString &name, const QString &value)
{
    QString changed = text;
    SetSectionValue(changed, QStringLiteral("設定"), name, value);
    return changed;
}

// The four ways a text is changed: the row found by key and s, the same row when it must be made,
// the first row of a key, and the computer's own row.
enum class Shape { KeyAndName, KeyAndNameMade, FirstOfKey, OwnRow };

} // namespace

class TestSettingsTextChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void otherComputerWaitsForTheChange_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("s");
        QTest::addColumn<QString>("column");
        // Each case names the key, the s value and the memo column that holds the text. For the
        // own row, s is kPc.
        const QList<std::tuple<const char *, Shape, QString, QString, QString>> cases = {
            {"lock memo", Shape::KeyAndName, QStringLiteral("データ表2"), QStringLiteral("基本情報"), QStringLiteral("memo3")},
            {"row made", Shape::KeyAndNameMade, QStringLiteral("データ表2"), QStringLiteral("基本情報"), QStringLiteral("memo2")},
            {"server row", Shape::FirstOfKey, settingkey::Server, QStringLiteral("本院"), QStringLiteral("memo2")},
            {"own row", Shape::OwnRow, settingkey::Definition, kPc, QStringLiteral("memo1")},
        };
        for (const QString &engine : engineNames())
            for (const auto &[name, shape, key, s, column] : cases)
                QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name)))
                    << engine << int(shape) << key << s << column;
    }
    void otherComputerWaitsForTheChange()
    {
        QFETCH(QString, engine);
        QFETCH(int, shape);
        QFETCH(QString, key);
        QFETCH(QString, s);
        QFETCH(QString, column);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        DbSession &mine = m.db.session();
        const Shape kind = Shape(shape);
        // FirstOfKey rows are found by key alone, and the other shapes by key and s. The same
        // clause serves the delete, the other computer's update and the final count.
        const QString where = kind == Shape::FirstOfKey ? QStringLiteral(" WHERE key = ?") : QStringLiteral(" WHERE key = ? AND s = ?");
        const QVariantList whereValues = kind == Shape::FirstOfKey ? QVariantList{key} : QVariantList{key, s};
        // Deleting first and then inserting one row with 元=0 leaves each case one known row. For
        // KeyAndNameMade nothing is inserted, so the change itself must make the row.
        mine.exec(QStringLiteral("DELETE FROM set_t") + where, whereValues);
        if (kind != Shape::KeyAndNameMade)
            mine.exec(QStringLiteral("INSERT INTO set_t (key, s, ") + column + QStringLiteral(") VALUES (?, ?, ?)"),
                      {key, s, withLine(QString(), QStringLiteral("元"), QStringLiteral("0"))});
        DbSession other;
        QVERIFY(other.open(m.db.params()));
        waitBriefly(other);

        // The other computer changed its line after this one read the text.
        const QString before = SettingsRows(mine, kPc).textOf(key, s, column);
        // The other computer writes 他=1 outside any transaction of this one, so the stored text
        // differs from the text just read.
        const QString otherText = withLine(before, QStringLiteral("他"), QStringLiteral("1"));
        if (kind != Shape::KeyAndNameMade)
            QVERIFY(otherWrote(other, QStringLiteral("UPDATE set_t SET ") + column + QStringLiteral(" = ?") + where,
                               QVariantList{otherText} + whereValues));

        bool otherGotIn = true;
        QString handed;
        // The change records what it was handed and then tries a write from the other connection
        // while the change's transaction holds the row. For the made row, that write is an insert
        // of the same key and s.
        const SettingsRows::TextChange change = [&](const QString &stored) {
            handed = stored;
            // While the change is made, the other computer's write waits.
            otherGotIn = kind == Shape::KeyAndNameMade
                ? otherWrote(other, QStringLiteral("INSERT INTO set_t (key, s, ") + column + QStringLiteral(") VALUES (?, ?, ?)"),
                             {key, s, otherText})
                : otherWrote(other, QStringLiteral("UPDATE set_t SET ") + column + QStringLiteral(" = ?") + where,
                             QVariantList{withLine(stored, QStringLiteral("他"), QStringLiteral("2"))} + whereValues);
            // Returns the handed text with 私=1 added, so the result keeps whatever the other
            // computer stored before.
            return withLine(stored, QStringLiteral("私"), QStringLiteral("1"));
        };
        SettingsRows rows(mine, kPc);
        std::optional<QString> stored;
        switch (kind) {
        case Shape::KeyAndName:
            stored = rows.changeText(key, s, column, change);
            break;
        case Shape::KeyAndNameMade:
            stored = rows.changeText(key, s, column, change, true, {QStringLiteral("s1")}, {QStringLiteral("名")});
            break;
        case Shape::FirstOfKey:
            stored = rows.changeFirstText(key, column, change);
            break;
        case Shape::OwnRow:
            stored = rows.changeOwnText(column, change);
            break;
        }
        // The other write must have failed, and the handed text must be the one re-read inside the
        // transaction, holding 他=1. A row still to be made is handed an empty text.
        QVERIFY(!otherGotIn);
        QCOMPARE(handed, kind == Shape::KeyAndNameMade ? QString() : otherText);
        QVERIFY(stored);
        QCOMPARE(GetSectionValue(*stored, QStringLiteral("設定"), QStringLiteral("私")), QStringLiteral("1"));
        if (kind != Shape::KeyAndNameMade)
            QCOMPARE(GetSectionValue(*stored, QStringLiteral("設定"), QStringLiteral("他")), QStringLiteral("1"));
        // Exactly one row, so the other computer's insert made no second row.
        QCOMPARE(mine.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t") + where, whereValues).toInt(), 1);
        // After the commit the other connection reads the same text that the change returned.
        QCOMPARE(SettingsRows(other, kPc).textOf(key, s, column), *stored);
    }

    // A text read for a write holds the other computer off until the
    // reading transaction ends (the lock a claim checks before it is written).
    void textReadForAWriteHoldsTheOtherOff_data() { addEngineRows(); }
    void textReadForAWriteHoldsTheOtherOff()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc));
        DbSession &mine = m.db.session();
        mine.exec(QStringLiteral("INSERT INTO set_t (key, s, memo3) VALUES ('データ表2', '基本情報', 'x')"));
        DbSession other;
        QVERIFY(other.open(m.db.params()));
        waitBriefly(other);
        const QString lock = QStringLiteral("UPDATE set_t SET memo3 = 'y' WHERE key = 'データ表2' AND s = '基本情報'");
        bool otherGotIn = true;
        // textForWrite reads "x" and keeps the row locked until the transaction ends. The same
        // update fails inside the lambda and goes through once runInTransaction has returned.
        mine.runInTransaction([&] {
            QCOMPARE(SettingsRows(mine).textForWrite(QStringLiteral("データ表2"), QStringLiteral("基本情報"),
                                                     QStringLiteral("memo3")),
                     QStringLiteral("x"));
            otherGotIn = otherWrote(other, lock, {});
        });
        QVERIFY(!otherGotIn);
        QVERIFY(otherWrote(other, lock, {}));
    }
};

QTEST_MAIN(TestSettingsTextChange)
#include "tst_settings_text_change_db.moc"
