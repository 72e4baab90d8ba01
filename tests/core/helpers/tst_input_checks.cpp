// The exit checks of date, time and birthday controls and the enables of the
// edit commands.

#include "core/helpers/InputChecks.h"

#include <QtTest>

using namespace quenlar;

class TestInputChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a control name, its text and whether the operator changed it, then every
    // field of the expected result. The rows use the name to pick the check: the hizuke and
    // timeline names get a date check, gikoku a time check, birthday a birthday check, and namae1
    // none.
    void exitChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("date");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("refocus");
        QTest::newRow("date read, shown long, spoken")
            << "hizuke1" << "2024/3/5" << true << true << 20240305 << "2024年 3月 5日" << "2024年 3月 5日" << "" << false;
        // Full-width digits and slashes are read like their ASCII forms, so this row gives the
        // same 20240305 and the same long text as the row above.
        QTest::newRow("full-width date") << "timeline" << "２０２４／３／５" << true << true << 20240305
                                         << "2024年 3月 5日" << "2024年 3月 5日" << "" << false;
        // February 30 does not exist, so ok is false, date stays 0 and refocus asks the caller to
        // put the focus back on the control.
        QTest::newRow("impossible date refused") << "hizuke2" << "2023/2/30" << true << false << 0 << "" << ""
                                                 << "日付入力エラー" << true;
        // An empty date is accepted without a message, with date 0 and no new or spoken text.
        QTest::newRow("empty date passes in silence") << "hizuke1" << "" << true << true << 0 << "" << "" << "" << false;
        // A valid time sets no date and no new text; only the spoken form is filled in.
        QTest::newRow("time spoken") << "gikoku1" << "9:30" << true << true << 0 << "" << "9時30分" << "" << false;
        // Hours must be 0 to 23 and minutes 0 to 59. Both 24:00 and 10:60 get the same range
        // message.
        QTest::newRow("hour 24 refused") << "gikoku2" << "24:00" << true << false << 0 << ""
                                         << "" << "時間は0時0分から23時59分までにして下さい" << true;
        QTest::newRow("minute 60 refused") << "gikoku1" << "10:60" << true << false << 0 << ""
                                           << "" << "時間は0時0分から23時59分までにして下さい" << true;
        QTest::newRow("empty time passes") << "gikoku1" << "" << true << true << 0 << "" << "" << "" << false;
        // A bad birthday gives a message but leaves refocus false, so returning the focus is up to
        // the caller.
        QTest::newRow("birthday refused, focus kept by the caller")
            << "birthday1" << "ほげ" << true << false << 0 << "" << "" << "誕生日入力エラー" << false;
        // With modified false the birthday text is not checked at all, so the operator can leave
        // even with unreadable text in the control.
        QTest::newRow("untouched birthday lets the operator leave")
            << "birthday1" << "ほげ" << false << true << 0 << "" << "" << "" << false;
        // A control with no check still returns ok false, but with no message and no refocus.
        // Callers must not treat ok alone as a failed check.
        QTest::newRow("other control is no check") << "namae1" << "x" << true << false << 0 << "" << "" << "" << false;
    }
    void exitChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, modified);
        QFETCH(bool, ok);
        QFETCH(int, date);
        QFETCH(QString, newText);
        QFETCH(QString, spoken);
        QFETCH(QString, message);
        QFETCH(bool, refocus);
        const InputCheckResult r = checkControlExit(name, text, modified);
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.date, date);
        // The returned newText only counts when textChanged is set; otherwise the row expects an
        // empty string.
        QCOMPARE(r.textChanged ? r.newText : QString(), newText);
        QCOMPARE(r.spoken, spoken);
        QCOMPARE(r.message, message);
        QCOMPARE(r.refocus, refocus);
    }

    // An era date is read into a plain date: S50/4/1 becomes 19750401 (1925 + 50 = 1975). The
    // rewritten text starts with the era form, and only that start is checked.
    void birthdayBecomesItsText()
    {
        const InputCheckResult r = checkControlExit(QStringLiteral("birthday1"), QStringLiteral("S50/4/1"), true);
        QVERIFY(r.ok);
        QCOMPARE(r.date, 19750401);
        QVERIFY(r.textChanged);
        QVERIFY(r.newText.startsWith(QStringLiteral("昭和50年")));
    }

    // Columns are the control kind, its name, whether part of the text is selected, whether all of
    // it is, and whether the clipboard holds text. The expected list is cut, copy, paste and
    // select all, in that order.
    void editCommandEnables_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("clipboard");
        QTest::addColumn<QList<bool>>("expected"); // cut, copy, paste, select all
        QTest::newRow("edit with part selected") << int(EditControlKind::LineEdit) << "namae1" << true << false << true
                                                 << QList<bool>{true, true, true, true};
        // With everything selected, select all turns off; an empty clipboard turns paste off.
        QTest::newRow("edit all selected, empty clipboard")
            << int(EditControlKind::LineEdit) << "namae1" << true << true << false << QList<bool>{true, true, false, false};
        // With nothing selected, cut and copy turn off while paste and select all stay on.
        QTest::newRow("memo nothing selected") << int(EditControlKind::Memo) << "memo1" << false << false << true
                                               << QList<bool>{false, false, true, true};
        // This combo is edited like a text field, so selection and clipboard decide as they do for
        // a line edit.
        QTest::newRow("text list combo") << int(EditControlKind::ComboBox) << "slists1" << true << false << false
                                         << QList<bool>{true, true, false, true};
        // Unchanged outputs: the starting values (all true) stay.
        QTest::newRow("id list combo untouched") << int(EditControlKind::ComboBox) << "slistn1" << false << false
                                                 << false << QList<bool>{true, true, true, true};
        QTest::newRow("grid untouched") << int(EditControlKind::Other) << "Grid1" << false << false << false
                                        << QList<bool>{true, true, true, true};
    }
    void editCommandEnables()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(bool, selection);
        QFETCH(bool, all);
        QFETCH(bool, clipboard);
        QFETCH(QList<bool>, expected);
        // The state starts all true because editCommandStateFor writes only the fields it decides.
        // Fields it leaves alone keep the caller's values, as the untouched rows show.
        EditCommandState state{true, true, true, true};
        editCommandStateFor({EditControlKind(kind), name, selection, all, clipboard}, state);
        QCOMPARE((QList<bool>{state.cut, state.copy, state.paste, state.selectAll}), expected);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file rather than
// in a header.
QTEST_MAIN(TestInputChecks)
#include "tst_input_checks.moc"
