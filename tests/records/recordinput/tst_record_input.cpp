// The record input form's rules without widgets: what the callers hand
// over, which control each field gets, what each field binds, which
// characters the digit fields take, and the menu state per mode and field.

#include "appointments/AppointmentBook.h"
#include "records/recordinput/RecordInput.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::recordinput;

// Checks the record input form's pure rules through direct calls, with no widgets or database.
// Caller requests become Params through parseParams or paramsOf, and planFor and buildPlan turn
// mmc field descriptions into FieldPlans. textAllowed and boundValue decide what typed text
// becomes, and changedValues, the menu-state functions and the text helpers are compared with
// fixed expectations. Each data-driven slot pairs an _data function, which declares columns and
// rows, with a body that QFETCHes them and QTESTs each result against the column of the same name;
// declaring ControlKind as a metatype lets it be such a column.
Q_DECLARE_METATYPE(quenlar::recordinput::ControlKind)

class TestRecordInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The request goes out as text and comes back through parseParams, so the contact values must
    // survive the round trip. The name value holds a comma and must still arrive whole.
    void parametersOfTheCallers()
    {
        // The appointment book's add for a patient: escaped contact values.
        const QList<ContactField> contacts{{QStringLiteral("furigana1"), QStringLiteral("ヤマダ")},
                                          {QStringLiteral("namae1"), QStringLiteral("山田, 花子")},
                                          {QStringLiteral("tel1"), QStringLiteral("03-1111")}};
        Params p = parseParams(appointmentbook::addForPatientRequest(7, contacts).toText());
        QVERIFY(p.isAdd());
        QCOMPARE(p.gindex, 4);
        QCOMPARE(p.kkid, 7);
        QCOMPARE(p.kind, kSpecificPatient);
        QCOMPARE(p.prefill.value(QStringLiteral("namae1")), QStringLiteral("山田, 花子"));
        QCOMPARE(p.prefill.value(QStringLiteral("tel1")), QStringLiteral("03-1111"));
        // Only the contacts that were passed become prefill, so jyusyo1 must be absent.
        QVERIFY(!p.prefill.contains(QStringLiteral("jyusyo1")));

        // A family member: the address keeps its comma, the name is not taken.
        const QString family = RecordRequest{.command = QStringLiteral("追加"),
                                             .gindex = 1,
                                             .kind = QStringLiteral("同居家族追加"),
                                             .transfer = {{QStringLiteral("namae1"), QStringLiteral("山田")},
                                                          {QStringLiteral("jyusyo1"), QStringLiteral("東京都1-2,3号")},
                                                          {QStringLiteral("postcode1"), QStringLiteral("100-0001")}}}
                                   .toText();
        // For this family-member kind, namae1 is sent but must not reach prefill, while the
        // address and postcode must.
        p = parseParams(family);
        // The comma inside the address must not split the value when the text is parsed.
        QCOMPARE(p.prefill.value(QStringLiteral("jyusyo1")), QStringLiteral("東京都1-2,3号"));
        QCOMPARE(p.prefill.value(QStringLiteral("postcode1")), QStringLiteral("100-0001"));
        QVERIFY(!p.prefill.contains(QStringLiteral("namae1")));

        // Posting a treatment; copying an appointment; a view from a list.
        p = paramsOf(appointmentbook::treatmentRequest(3, 5, 9, QStringLiteral("0930;1000")));
        QCOMPARE(p.gindex, 3);
        QCOMPARE(p.krid, 5);
        QCOMPARE(p.yoteiid, 9);
        QCOMPARE(p.gikanstr, QStringLiteral("0930;1000"));
        p = paramsOf(appointmentbook::addWithCopyRequest(12, true));
        // A copy request makes an add that also loads record 12, so the form starts from that
        // record's values.
        QVERIFY(p.isAdd() && p.cellCopy && p.loadsRecord());
        QCOMPARE(p.idno, 12);
        // Hand-written settings text: a section header, then CRLF-separated key=value lines. kkid
        // is not given, so it must default to 0.
        p = parseParams(QStringLiteral("[設定]\r\n命令=閲覧\r\nidno=4\r\ngindex=2"));
        QVERIFY(p.isView() && p.loadsRecord());
        QCOMPARE(p.kkid, 0);
    }

    // Each row gives a field name, a control code, a scroll-bar setting and the view flag, then
    // the expected plan. maxLength 0 and an empty allowed string are what the free-text rows
    // expect.
    void controlOfAField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("scroll");
        QTest::addColumn<bool>("view");
        QTest::addColumn<ControlKind>("control");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<bool>("editableCombo");
        const QString digits = QStringLiteral("0123456789");
        QTest::newRow("name edit") << "namae1" << "E" << "なし" << false << ControlKind::Edit << false << 0 << "" << false;
        // Code E goes by the scroll-bar setting: vertical scrolling makes a koumoku field a Memo,
        // while both scroll bars keep it an Edit. Code M is a Memo either way.
        QTest::newRow("koumoku vertical memo") << "koumoku1" << "E" << "垂直" << false << ControlKind::Memo << false << 0 << "" << false;
        QTest::newRow("koumoku both edit") << "koumoku2" << "E" << "両方" << false << ControlKind::Edit << false << 0 << "" << false;
        QTest::newRow("memo") << "memo1" << "M" << "両方" << false << ControlKind::Memo << false << 0 << "" << false;
        QTest::newRow("number N") << "num1" << "N" << "垂直" << false << ControlKind::Edit << false << 0 << digits << false;
        // Time fields get 4 characters of digits whatever their code.
        QTest::newRow("time") << "gikoku1" << "E" << "なし" << false << ControlKind::Edit << false << 4 << digits << false;
        // The key field and check-list fields stay read-only even in add mode.
        QTest::newRow("key read-only") << "kkid" << "N" << "なし" << false << ControlKind::Edit << true << 0 << "" << false;
        QTest::newRow("check list read-only") << "clist1" << "E" << "なし" << false << ControlKind::Edit << true << 0 << "" << false;
        QTest::newRow("phone") << "tel2" << "E" << "なし" << false << ControlKind::Edit << false << 0 << "0123456789-" << false;
        QTest::newRow("postcode") << "postcode1" << "E" << "なし" << false << ControlKind::Edit << false << 0 << "0123456789-" << false;
        QTest::newRow("sstr") << "sstr1" << "E" << "なし" << false << ControlKind::Edit << false << 0 << "0123456789/." << false;
        QTest::newRow("list combo") << "slistn1" << "C" << "なし" << false << ControlKind::Combo << false << 0 << "" << false;
        // An slists field becomes an editable Combo even with code E.
        QTest::newRow("slists always combo") << "slists1" << "E" << "なし" << false << ControlKind::Combo << false << 0 << "" << true;
        // In view mode the same slists field is read-only and no longer editable.
        QTest::newRow("slists in view") << "slists1" << "C" << "なし" << true << ControlKind::Combo << true << 0 << "" << false;
        QTest::newRow("check box") << "kadouchk" << "H" << "なし" << false << ControlKind::Check << false << 0 << "" << false;
        QTest::newRow("view edit") << "namae1" << "E" << "なし" << true << ControlKind::Edit << true << 0 << "" << false;
        // An unknown code gets a label but no input control.
        QTest::newRow("unknown code") << "koumoku3" << "X" << "なし" << false << ControlKind::LabelOnly << false << 0 << "" << false;
    }
    // Every row shares the same standardName and the input flag, so only the fetched columns
    // change the plan.
    void controlOfAField()
    {
        QFETCH(QString, field);
        QFETCH(QString, code);
        QFETCH(QString, scroll);
        QFETCH(bool, view);
        mmc f;
        f.fieldName = field;
        f.controlCode = code;
        f.scrollBars = scroll;
        f.standardName = QStringLiteral("規定");
        f.input = true;
        const FieldPlan plan = planFor(f, view);
        QTEST(plan.control, "control");
        QTEST(plan.readOnly, "readOnly");
        QTEST(plan.maxLength, "maxLength");
        QTEST(plan.allowedChars, "allowed");
        QTEST(plan.editableCombo, "editableCombo");
        // Here the label follows standardName. In planSkipsFieldsNotForInput, where only
        // displayName is set, it follows displayName.
        QCOMPARE(plan.label, QStringLiteral("規定"));
    }

    void planSkipsFieldsNotForInput()
    {
        mmc a;
        a.fieldName = QStringLiteral("namae1");
        a.controlCode = QStringLiteral("E");
        a.input = true;
        a.displayName = QStringLiteral("氏名");
        mmc b = a;
        b.fieldName = QStringLiteral("furigana1");
        b.input = false;
        // b comes first and has input false, so the only plan left is a's. A list of nothing but
        // non-input fields gives an empty plan.
        const QList<FieldPlan> plans = buildPlan({b, a}, false);
        QCOMPARE(plans.size(), 1);
        QCOMPARE(plans.first().label, QStringLiteral("氏名"));
        QVERIFY(buildPlan({b}, false).isEmpty());
    }

    void digitFieldsRefuseOtherText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("digits") << "num1" << "123" << true;
        // Full-width digits count as digits in a time field.
        QTest::newRow("full-width digits") << "gikoku1" << "０９３０" << true;
        QTest::newRow("injection in a number") << "num2" << "1, kadouchk=false" << false;
        // A minus sign is refused, so number fields take no negative values through typing.
        QTest::newRow("minus in a number") << "num1" << "-5" << false;
        QTest::newRow("phone with hyphen") << "tel1" << "03-1234-5678" << true;
        QTest::newRow("phone with quote") << "tel1" << "1') --" << false;
        QTest::newRow("sstr") << "sstr2" << "1.5/2" << true;
        QTest::newRow("free text") << "namae1" << "O'Brien" << true;
        // num4 is not among the digit fields, so any text passes.
        QTest::newRow("num4 is no digit field") << "num4" << "abc" << true;
    }
    void digitFieldsRefuseOtherText()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QTEST(textAllowed(field, text), "allowed");
    }

    void boundValueByFieldFamily_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");   // invalid: refused
        // A null QVariant typed Int. It differs both from an invalid QVariant, which marks a
        // refusal, and from QVariant(0), as the time and number rows show.
        const QVariant nullInt(QMetaType(QMetaType::Int));
        QTest::newRow("name text") << "namae1" << "O'Brien" << QVariant(QStringLiteral("O'Brien"));
        QTest::newRow("koumoku num-like text") << "koumoku5" << "12" << QVariant(QStringLiteral("12"));
        QTest::newRow("slists text") << "slists1" << "自由" << QVariant(QStringLiteral("自由"));
        QTest::newRow("phone text") << "tel1" << "1') --" << QVariant(QStringLiteral("1') --"));
        // clist fields take input.listValue and ignore the empty text.
        QTest::newRow("clist ids") << "clist1" << "" << QVariant(QStringLiteral("2,3"));
        // A birthday with text keeps input.dateValue (19750401). With empty text it becomes 0,
        // even though dateValue is still set.
        QTest::newRow("birthday kept") << "birthday1" << "昭和50年" << QVariant(19750401);
        QTest::newRow("birthday emptied") << "birthday1" << "" << QVariant(0);
        // timeline is parsed from its text into 20240610 rather than taken from dateValue.
        QTest::newRow("date text") << "timeline" << "2024年06月10日" << QVariant(20240610);
        QTest::newRow("hizuke empty") << "hizuke2" << "" << QVariant(0);
        // Empty gikoku and snum bind a typed null, but empty num binds 0.
        QTest::newRow("time empty is null") << "gikoku1" << "" << nullInt;
        QTest::newRow("time full width") << "gikoku2" << "０９３０" << QVariant(930);
        QTest::newRow("snum empty is null") << "snum1" << "" << nullInt;
        QTest::newRow("num empty is 0") << "num1" << "" << QVariant(0);
        QTest::newRow("num injection refused") << "num1" << "1, kadouchk=false" << QVariant();
        QTest::newRow("snum letters refused") << "snum2" << "1') --" << QVariant();
        // Hiragana, half-width katakana and the hyphen all come out as full-width katakana with a
        // long-vowel mark.
        QTest::newRow("reading normalised") << "furigana1" << "やまだ-ﾊﾅｺ" << QVariant(QStringLiteral("ヤマダーハナコ"));
        QTest::newRow("flag") << "seikyuchk" << "" << QVariant(true);
        // List fields bind input.selectedId (4) and ignore the text shown.
        QTest::newRow("list id") << "tanto" << "佐藤" << QVariant(4);
        QTest::newRow("detail id") << "mlistb" << "登録なし" << QVariant(4);
        // The key field yields no value at all, so it is not written.
        QTest::newRow("key not written") << "kkid" << "5" << QVariant();
    }
    void boundValueByFieldFamily()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        // Every row gets the same input; only the text varies per row.
        FieldInput input;
        input.text = text;
        input.checked = true;
        input.selectedId = 4;
        input.listValue = QStringLiteral("2,3");
        input.dateValue = 19750401;
        const auto value = boundValue(field, input);
        if (!expected.isValid()) {
            QVERIFY(!value.has_value());
            return;
        }
        QVERIFY(value.has_value());
        // Null-ness and type are compared first, so a null Int and 0 are told apart. The values
        // themselves are compared only when they are not null.
        QCOMPARE(value->isNull(), expected.isNull());
        QCOMPARE(value->metaType(), expected.metaType());
        if (!expected.isNull())
            QCOMPARE(*value, expected);
    }

    void aCorrectionKeepsLineEndsAndUnchangedFields()
    {
        // The text's line breaks take the line-end style of the first argument: CRLF, then CR. A
        // first argument with no line break leaves the text as it is.
        QCOMPARE(withLineEndsOf(QStringLiteral("a\r\nb"), QStringLiteral("a\nb\nc")), QStringLiteral("a\r\nb\r\nc"));
        QCOMPARE(withLineEndsOf(QStringLiteral("a\rb"), QStringLiteral("a\nb\nc")), QStringLiteral("a\rb\rc"));
        QCOMPARE(withLineEndsOf(QStringLiteral("ab"), QStringLiteral("a\nb")), QStringLiteral("a\nb"));
        const FieldValues current = {{QStringLiteral("namae1"), QVariant(QStringLiteral("山田"))},
                                     {QStringLiteral("koumoku1"), QVariant(QStringLiteral("x\ny"))},
                                     {QStringLiteral("snum1"), QVariant(QMetaType(QMetaType::Int))},
                                     {QStringLiteral("num1"), QVariant(0)}};
        const QHash<QString, QVariant> shown = {{QStringLiteral("namae1"), QStringLiteral("山田")},
                                                {QStringLiteral("koumoku1"), QStringLiteral("x")},
                                                {QStringLiteral("snum1"), QVariant(0)}};
        // The third argument gives koumoku1's original CRLF style, so its current "x\ny" comes
        // back as "x\r\ny". namae1 equals what was shown and is dropped.
        const FieldValues changed = changedValues(current, shown, {{QStringLiteral("koumoku1"), QStringLiteral("x\r\n")}});
        // The three survivors keep the order they have in current.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(changed.at(0).first, QStringLiteral("koumoku1"));
        QCOMPARE(changed.at(0).second.toString(), QStringLiteral("x\r\ny"));
        QCOMPARE(changed.at(1).first, QStringLiteral("snum1"));   // 0 emptied: null differs
        QCOMPARE(changed.at(2).first, QStringLiteral("num1"));    // nothing shown: written
    }

    void menuStateByMode()
    {
        // In add mode, the duplicate item is enabled for gindex 1 and disabled for gindex 2, so it
        // depends on the kind as well as the mode.
        ModeMenuState add = modeMenuState(kAdd, 1);
        QVERIFY(add.duplicateEnabled && !add.deleteEnabled && !add.correctVisible && add.cutPasteVisible);
        QVERIFY(!modeMenuState(kAdd, 2).duplicateEnabled);
        ModeMenuState correct = modeMenuState(kCorrect, 5);
        QVERIFY(correct.deleteEnabled && !correct.duplicateEnabled && !correct.correctVisible && !correct.readOnly);
        ModeMenuState view = modeMenuState(kView, 4);
        QVERIFY(view.correctVisible && view.readOnly && !view.cutPasteVisible && !view.deleteEnabled);
        // Neither add nor correct mode enables the register item by itself.
        QVERIFY(!add.registerEnabled && !correct.registerEnabled);
    }

    // Which registrations ask about the same person first, and which
    // fields are read again before anything is written.
    void registrationChecks_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("gindex");
        QTest::addColumn<bool>("cellCopy");
        QTest::addColumn<bool>("checksDuplicate");
        QTest::addColumn<bool>("dated");
        // A duplicate-person check is asked for only on new patients, appointments and phone
        // entries. Complaints, treatments and appointments are dated in every mode.
        QTest::newRow("new patient") << kAdd << int(RecordKind::Patient) << false << true << false;
        QTest::newRow("new complaint") << kAdd << int(RecordKind::Complaint) << false << false << true;
        QTest::newRow("new treatment") << kAdd << int(RecordKind::Treatment) << false << false << true;
        QTest::newRow("new appointment") << kAdd << int(RecordKind::Appointment) << false << true << true;
        QTest::newRow("new phone entry") << kAdd << int(RecordKind::PhoneEntry) << false << true << false;
        QTest::newRow("cell copy of a patient") << kAdd << int(RecordKind::Patient) << true << false << false;
        QTest::newRow("patient corrected") << kCorrect << int(RecordKind::Patient) << false << false << false;
        QTest::newRow("appointment corrected") << kCorrect << int(RecordKind::Appointment) << false << false << true;
        QTest::newRow("phone entry viewed") << kView << int(RecordKind::PhoneEntry) << false << false << false;
        // gindex 0 is neither checked nor dated.
        QTest::newRow("no kind") << kAdd << 0 << false << false << false;
    }
    void registrationChecks()
    {
        QFETCH(QString, command);
        QFETCH(int, gindex);
        QFETCH(bool, cellCopy);
        QFETCH(bool, checksDuplicate);
        QFETCH(bool, dated);
        // Designated initialisers build the request in place, with idno 8, and paramsOf reads it
        // without text.
        Params p = paramsOf(RecordRequest{.command = command, .gindex = gindex, .idno = 8, .cellCopy = cellCopy});
        QCOMPARE(checksDuplicatePerson(p), checksDuplicate);
        QCOMPARE(isDatedKind(gindex), dated);
        // The duplicate menu item goes by the same kinds.
        if (!cellCopy)
            QCOMPARE(modeMenuState(command, gindex).duplicateEnabled, checksDuplicate);
    }
    void fieldsReadAgainOnRegister()
    {
        // Only the exact names count: gikoku3 and timeline1 fail below, so this is not a prefix
        // match. An empty name is refused too.
        for (const char *field : {"timeline", "gikoku1", "gikoku2"})
            QVERIFY2(readAgainOnRegister(QString::fromLatin1(field)), field);
        for (const char *field : {"birthday1", "furigana1", "gikoku3", "timeline1", ""})
            QVERIFY2(!readAgainOnRegister(QString::fromLatin1(field)), field);
    }

    void menuStateByFocusedField()
    {
        // The clist open-item caption is built from the two names passed, so clist1 and clist2
        // give different captions from the same arguments.
        FocusMenuState s = focusMenuState(QStringLiteral("clist1"), ControlKind::Edit, QStringLiteral("施術"), QStringLiteral("予定"));
        QVERIFY(s.openItemVisible && s.editEnabled);
        QCOMPARE(s.openItemCaption, QStringLiteral("施術・病名を開く　  ｽﾍﾟｰｽ又は "));
        s = focusMenuState(QStringLiteral("clist2"), ControlKind::Edit, QStringLiteral("施術"), QStringLiteral("予定"));
        QCOMPARE(s.openItemCaption, QStringLiteral("予定予定施術チェックリスト　  ｽﾍﾟｰｽ又は "));
        QCOMPARE(focusMenuState(QStringLiteral("postcode1"), ControlKind::Edit, {}, {}).openItemCaption,
                 QStringLiteral("郵便番号簿を開く"));
        QCOMPARE(focusMenuState(QStringLiteral("koumoku3"), ControlKind::Memo, {}, {}).openItemCaption,
                 QStringLiteral("単語リストを開く"));
        QVERIFY(!focusMenuState(QStringLiteral("namae1"), ControlKind::Edit, {}, {}).openItemVisible);
        // A list Combo like tanto gets no edit items, but the editable slists Combo does.
        QVERIFY(!focusMenuState(QStringLiteral("tanto"), ControlKind::Combo, {}, {}).editEnabled);
        QVERIFY(focusMenuState(QStringLiteral("slists1"), ControlKind::Combo, {}, {}).editEnabled);
        QVERIFY(!focusMenuState(QStringLiteral("kadouchk"), ControlKind::Check, {}, {}).editEnabled);
    }

    void focusSpeechAndTexts()
    {
        // A time value "930" is spoken as hours and minutes after the control's prefix.
        QCOMPARE(focusValueText(ControlKind::Edit, QStringLiteral("gikoku1"), false, QStringLiteral("930"), {}, false),
                 QStringLiteral("の 文字入力 9時30分"));
        // With the third argument true, the unit is appended to the value without the prefix.
        QCOMPARE(focusValueText(ControlKind::Edit, QStringLiteral("snum1"), true, QStringLiteral("5"), QStringLiteral("回"), false),
                 QStringLiteral("5回"));
        QCOMPARE(focusValueText(ControlKind::Combo, QStringLiteral("tanto"), false, QStringLiteral("佐藤"), {}, false),
                 QStringLiteral("の文字入力または選択  佐藤"));
        // The date 20240610 is shown with a space-padded month, followed by the remark.
        QCOMPARE(closedDayWarning(20240610, QStringLiteral("院内研修")),
                 QStringLiteral("休診日　2024年 6月10日は 院内研修に設定されています。"));
        QCOMPARE(deleteQuestion(true), QStringLiteral("削除しますか\r\n削除すると予約のデータの関連を外れます\r\n削除すると元には戻せません。"));
        // Lines between the section header and [END] are "from,to" pairs. The caption joins them
        // with ～, and a missing end gives an empty "to".
        const QList<TimeRange> ranges = timeRanges(QStringLiteral("[時間設定]\r\n0900,1000\r\n1300,\r\n[END]"));
        QCOMPARE(ranges.size(), 2);
        QCOMPARE(ranges.at(0).caption, QStringLiteral("0900～1000"));
        QCOMPARE(ranges.at(1).to, QString());
    }
};

QTEST_MAIN(TestRecordInput)
#include "tst_record_input.moc"
