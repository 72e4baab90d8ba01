/*
 * Holds the rules of the record-input form, with no widgets involved. A RecordRequest becomes
 * Params, with prefill limited to the fields its kind allows. Each input field becomes a FieldPlan
 * that says which control to build. What the user entered is turned back into bound values through
 * valueKindOf and boundValue, and changedValues compares those with what was shown. The rest gives
 * menu states and spoken or shown texts. Most choices are made by substrings of the field name, so
 * the order in which the checks run decides which rule a field falls under.
 */
#include "records/recordinput/RecordInput.h"

#include "core/data/FormRequests.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "core/listwindows/KanaText.h"

#include <QRegularExpression>

namespace quenlar::recordinput {

namespace {

bool has(const QString &field, const char *part)
{
    // A substring test, so "num" also matches "snum1" and "num2".
    return field.contains(QLatin1String(part));
}

bool isKeyField(const QString &field)
{
    static const QStringList keys = {QStringLiteral("kkid"), QStringLiteral("karteid"), QStringLiteral("sejyutuid"),
                                     QStringLiteral("yoteiid"), QStringLiteral("telid")};
    return keys.contains(field);
}

// A whole number from the text (full-width digits read as ASCII); nothing
// when the text holds anything else.
std::optional<int> wholeNumber(const QString &text)
{
    // At most nine digits keep toInt within int range, since 999999999 is below 2^31. "-5" is read
    // as -5, while "1.5" and an empty text give nothing.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,9}$"));
    const QString ascii = ToAsciiForms(text);
    if (!number.match(ascii).hasMatch())
        return std::nullopt;
    return ascii.toInt();
}

} // namespace

Params parseParams(const QString &parameterText)
{
    return paramsOf(RecordRequest::fromText(parameterText));
}

RecordKeys recordKeysOf(const RecordRequest &request)
{
    return RecordKeys{.gindex = request.gindex,
                      .idno = request.idno,
                      .kkid = request.kkid,
                      .krid = request.krid,
                      .yoteiid = request.yoteiid};
}

Params paramsOf(const RecordRequest &request)
{
    Params p;
    // Only the RecordKeys part of p is assigned here. The remaining members are set one by one
    // below.
    static_cast<RecordKeys &>(p) = recordKeysOf(request);
    p.command = request.command;
    p.gikanstr = request.gikanstr;
    p.hizuke = request.hizuke;
    p.date = request.date;
    p.kind = request.kind;
    p.cellCopy = request.cellCopy;
    const QStringList fields = prefillFieldsOf(p.kind);
    // Transferred contact fields are kept only when the request's kind lists them. Any other field
    // is dropped without notice.
    for (const ContactField &field : request.transfer)
        if (fields.contains(field.first))
            p.prefill.insert(field.first, field.second);
    return p;
}

bool namesPerson(int gindex)
{
    return gindex == RecordKind::Patient || gindex == RecordKind::Appointment || gindex == RecordKind::PhoneEntry;
}

bool isDatedKind(int gindex)
{
    return gindex == RecordKind::Complaint || gindex == RecordKind::Treatment || gindex == RecordKind::Appointment;
}

bool checksDuplicatePerson(const Params &params)
{
    // The duplicate check runs only when a record is being added, its kind names a person, and it
    // is not a cell copy.
    return params.isAdd() && namesPerson(params.gindex) && !params.cellCopy;
}

bool readAgainOnRegister(const QString &field)
{
    return field == u"timeline" || field == u"gikoku1" || field == u"gikoku2";
}

bool isKanaReading(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The accepted characters are hiragana, katakana (up to U+30FC, which includes the middle
        // dot and the long-vowel mark), half-width katakana, the ideographic space, the ASCII
        // space and "-". So "ヤマダ タロウ" passes and "山田" fails. An empty text fails at the test
        // above.
        const bool kana = (u >= 0x3041 && u <= 0x3096) || (u >= 0x30A1 && u <= 0x30FC) || (u >= 0xFF66 && u <= 0xFF9F)
                          || u == 0x3000 || u == u' ' || u == u'-';
        if (!kana)
            return false;
    }
    return true;
}

QStringList prefillFieldsOf(const QString &kind)
{
    if (kind == kPatientTransfer || kind == kSpecificPatient)
        return {QStringLiteral("furigana1"), QStringLiteral("namae1"), QStringLiteral("tel1"), QStringLiteral("tel2"),
                QStringLiteral("tel3")};
    if (kind == kFamilyAdd)
        return {QStringLiteral("tel1"), QStringLiteral("postcode1"), QStringLiteral("jyusyo1"),
                QStringLiteral("jyusyo2"), QStringLiteral("jyusyo3")};
    return {};
}

// ---- controls -------------------------------------------------------------

QString allowedCharsOf(const QString &field)
{
    // The checks run in this order. gikoku and num1 to num3 take digits, sstr takes digits with
    // "/" and ".", and postcode1 and tel fields take digits and "-". An empty result means no
    // limit. snum fields are not limited here.
    if (has(field, "gikoku") || field == u"num1" || field == u"num2" || field == u"num3")
        return QStringLiteral("0123456789");
    if (has(field, "sstr"))
        return QStringLiteral("0123456789/.");
    if (field == u"postcode1" || has(field, "tel"))
        return QStringLiteral("0123456789-");
    return {};
}

bool textAllowed(const QString &field, const QString &text)
{
    const QString allowed = allowedCharsOf(field);
    if (allowed.isEmpty())
        return true;
    // The text is turned into ASCII forms first, so full-width digits pass the digit-only fields.
    // An empty text always passes.
    const QString ascii = ToAsciiForms(text);
    for (const QChar c : ascii)
        if (!allowed.contains(c))
            return false;
    return true;
}

bool isFixedField(const QString &field)
{
    return isKeyField(field) || field == u"clist1" || field == u"clist2";
}

FieldPlan planFor(const mmc &field, bool view)
{
    FieldPlan plan;
    plan.field = field.fieldName;
    plan.label = FieldTitle(field);
    // An slists field is always built as a combo, whatever control code it carries.
    plan.code = has(field.fieldName, "slists") ? QStringLiteral("C") : field.controlCode;
    plan.scroll = field.scrollBars;
    const QString &name = plan.field;
    // Code E makes a one-line edit unless its scroll bars are "垂直", in which case it falls through
    // to the memo branch below.
    if (plan.code == u"N" || (plan.code == u"E" && plan.scroll != u"垂直")) {
        plan.control = ControlKind::Edit;
        plan.readOnly = view || isFixedField(name);
        // A numeric N field never opens the input method. A gikoku field also forces it closed.
        plan.imeOpen = plan.code != u"N" && field.imeOn;
        if (has(name, "gikoku")) {
            plan.maxLength = 4;
            plan.imeOpen = false;
            // Only gikoku1 offers the time popup, although every gikoku field is limited to four
            // characters.
            plan.timePopup = name == u"gikoku1";
        }
        if (has(name, "snum") || has(name, "sstr"))
            plan.unit = field.unit;
        plan.allowedChars = allowedCharsOf(name);
    } else if (plan.code == u"C") {
        plan.control = ControlKind::Combo;
        // A combo is editable, with the input method open, only for slists fields and only outside
        // view mode.
        plan.editableCombo = !view && has(name, "slists");
        plan.imeOpen = plan.editableCombo;
        plan.readOnly = view;
    } else if (plan.code == u"M" || plan.code == u"E") {
        plan.control = ControlKind::Memo;
        plan.imeOpen = field.imeOn;
        plan.readOnly = view;
    } else if (plan.code == u"H") {
        plan.control = ControlKind::Check;
        plan.checkedAtStart = name == u"kadouchk";
        plan.readOnly = view;
    }
    // A control code matched by no branch leaves the plan's control at its default.
    return plan;
}

QList<FieldPlan> buildPlan(const QList<mmc> &fields, bool view)
{
    QList<FieldPlan> plans;
    // Only fields marked for input get a plan, and plans keep the order of the fields.
    for (const mmc &field : fields)
        if (field.input)
            plans << planFor(field, view);
    return plans;
}

int plainControlWidth(const QString &field, int formWidth, int labelWidth)
{
    // Date and timeline fields get 250 and short numeric or sstr fields get 150. Everything else
    // fills the form: with a form 800 wide and a label 100 wide, 800 - (100 + 35 + 50) = 615.
    if (has(field, "hizuke") || field == u"timeline")
        return 250;
    if (has(field, "gikoku") || has(field, "num") || has(field, "str"))
        return 150;
    return formWidth - (labelWidth + 35 + 50);
}

// ---- values ---------------------------------------------------------------

ValueKind valueKindOf(const QString &field)
{
    // The order of these tests matters. snum1 contains "num" but is caught as NullableNumber
    // before the Number test, and tel1 is PlainText. A name matching none of them is Unknown, and
    // Unknown fields are never bound.
    if (isKeyField(field))
        return ValueKind::Key;
    if (has(field, "koumoku") || has(field, "namae") || has(field, "jyusyo") || has(field, "memo")
        || field == u"email1" || has(field, "slists"))
        return ValueKind::Text;
    if (has(field, "clist"))
        return ValueKind::IdList;
    static const QStringList plain = {QStringLiteral("tel1"), QStringLiteral("tel2"), QStringLiteral("tel3"),
                                      QStringLiteral("tel4"), QStringLiteral("postcode1"), QStringLiteral("hoken")};
    if (plain.contains(field) || has(field, "sstr"))
        return ValueKind::PlainText;
    if (field == u"birthday1")
        return ValueKind::Birthday;
    if (field == u"timeline" || has(field, "hizuke"))
        return ValueKind::Date;
    if (has(field, "gikoku") || has(field, "snum"))
        return ValueKind::NullableNumber;
    if (field == u"furigana1")
        return ValueKind::Furigana;
    if (has(field, "chk"))
        return ValueKind::Flag;
    if (has(field, "num"))
        return ValueKind::Number;
    if (has(field, "slistn") || field == u"tanto" || has(field, "mlist"))
        return ValueKind::ListId;
    return ValueKind::Unknown;
}

std::optional<QVariant> boundValue(const QString &field, const FieldInput &input)
{
    switch (valueKindOf(field)) {
    case ValueKind::Key:
    case ValueKind::Unknown:
        return std::nullopt;
    case ValueKind::Text:
    case ValueKind::PlainText:
        return QVariant(input.text);
    case ValueKind::IdList:
        return QVariant(input.listValue);
    case ValueKind::Birthday:
        // An emptied birthday is no birthday, whatever was entered before.
        return QVariant(input.text.isEmpty() ? 0 : input.dateValue);
    case ValueKind::Date:
        return QVariant(input.text.isEmpty() ? 0 : DateInputToYmd(input.text));
    case ValueKind::NullableNumber: {
        // An emptied field binds an int-typed null QVariant. Text that is not a whole number is
        // refused with nullopt, not stored as 0.
        if (input.text.isEmpty())
            return QVariant(QMetaType(QMetaType::Int));
        const auto n = wholeNumber(input.text);
        return n ? std::optional<QVariant>(*n) : std::nullopt;
    }
    case ValueKind::Furigana:
        return QVariant(NormalizeKanaText(input.text));
    case ValueKind::Flag:
        return QVariant(input.checked);
    case ValueKind::Number: {
        // Unlike NullableNumber, an empty Number field binds 0. Non-numeric text is still refused.
        if (input.text.isEmpty())
            return QVariant(0);
        const auto n = wholeNumber(input.text);
        return n ? std::optional<QVariant>(*n) : std::nullopt;
    }
    case ValueKind::ListId:
        return QVariant(input.selectedId);
    }
    return std::nullopt;
}

std::optional<FieldValues> collectValues(const QList<QPair<QString, FieldInput>> &inputs, QString *refused)
{
    FieldValues values;
    for (const auto &[field, input] : inputs) {
        const ValueKind kind = valueKindOf(field);
        // Key and Unknown fields are skipped without refusal. The first field that boundValue
        // refuses stops the whole collection, and its name is written to refused when that pointer
        // is given.
        if (kind == ValueKind::Key || kind == ValueKind::Unknown)
            continue;
        const auto value = boundValue(field, input);
        if (!value) {
            if (refused)
                *refused = field;
            return std::nullopt;
        }
        values << qMakePair(field, *value);
    }
    return values;
}

QString withLineEndsOf(const QString &stored, const QString &edited)
{
    QString lineEnd;
    // The line end is taken from the stored text. With stored CRLF, an edited "x\ny" becomes
    // "x\r\ny". Stored text with only LF, or with no line end at all, returns the edit untouched.
    if (stored.contains(QStringLiteral("\r\n")))
        lineEnd = QStringLiteral("\r\n");
    else if (stored.contains(u'\r'))
        lineEnd = QStringLiteral("\r");
    else
        return edited;
    QString plain = edited;
    // Every CRLF and lone CR in the edit becomes LF first, so a mixed edit ends up with one kind
    // of line end.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return plain.replace(u'\n', lineEnd);
}

FieldValues changedValues(const FieldValues &current, const QHash<QString, QVariant> &shown,
                          const QHash<QString, QString> &storedTexts)
{
    FieldValues changed;
    for (const auto &[field, value] : current) {
        const auto before = shown.constFind(field);
        // The nullness is compared as well as the value, so a null number shown and a 0 now
        // entered count as a change.
        if (before != shown.constEnd() && before->isNull() == value.isNull() && *before == value)
            continue;
        const auto stored = storedTexts.constFind(field);
        // A changed string whose stored text is known gets that text's line ends back before it is
        // written.
        if (stored != storedTexts.constEnd() && value.typeId() == QMetaType::QString)
            changed << qMakePair(field, QVariant(withLineEndsOf(*stored, value.toString())));
        else
            changed << qMakePair(field, value);
    }
    return changed;
}

// ---- menus and speech -----------------------------------------------------

ModeMenuState modeMenuState(const QString &command, int gindex)
{
    ModeMenuState s;
    const bool view = command == kView;
    const bool correct = command == kCorrect;
    s.cutPasteVisible = !view;
    s.readOnly = view;
    s.correctVisible = view;
    s.deleteEnabled = correct;
    // Register starts disabled in every mode. Duplicate is offered only outside view and correct
    // mode, for kinds that name a person.
    s.registerEnabled = false;
    s.duplicateEnabled = !view && !correct && namesPerson(gindex);
    return s;
}

FocusMenuState focusMenuState(const QString &field, ControlKind control, const QString &windowTitle3,
                              const QString &windowTitle4)
{
    FocusMenuState s;
    // Editing is off for check boxes and for every combo that is not an slists field.
    s.editEnabled = !(control == ControlKind::Check || (control == ControlKind::Combo && !has(field, "slists")));
    if (field == u"clist1") {
        s.openItemVisible = true;
        s.openItemCaption = windowTitle3 + QStringLiteral("・病名を開く　  ｽﾍﾟｰｽ又は ");
    } else if (field == u"clist2") {
        s.openItemVisible = true;
        s.openItemCaption = windowTitle4 + QStringLiteral("予定施術チェックリスト　  ｽﾍﾟｰｽ又は ");
    } else if (has(field, "clist")) {
        s.openItemVisible = true;
        s.openItemCaption = QStringLiteral("アイテムを開く");
    } else if (field == u"postcode1") {
        s.openItemVisible = true;
        s.openItemCaption = QStringLiteral("郵便番号簿を開く");
    } else if (has(field, "koumoku")) {
        s.openItemVisible = true;
        s.openItemCaption = QStringLiteral("単語リストを開く");
    }
    // For url only the caption is set, and openItemVisible keeps whatever the branches above gave
    // it.
    if (field == u"url")
        s.openItemCaption = QStringLiteral("アイテムを開く");
    return s;
}

QString focusValueText(ControlKind control, const QString &field, bool view, const QString &text,
                       const QString &unit, bool checked)
{
    switch (control) {
    case ControlKind::Edit: {
        QString value = text;
        // A gikoku value is spoken through HhmmToText after ASCII conversion. snum and sstr values
        // are followed by their unit.
        if (has(field, "gikoku"))
            value = HhmmToText(ToAsciiForms(text));
        else if (has(field, "snum") || has(field, "sstr"))
            value = text + unit;
        // In view mode only the value is spoken. Outside view mode it is preceded by the control's
        // input prompt.
        return view ? value : QStringLiteral("の 文字入力 ") + value;
    }
    case ControlKind::Combo:
        return view ? text : QStringLiteral("の文字入力または選択  ") + text;
    case ControlKind::Check:
        return view ? SpokenCheckText(checked) : QStringLiteral("チェックの選択  ") + SpokenCheckText(checked);
    case ControlKind::Memo:
        return view ? text : QStringLiteral("の文字入力  ") + text;
    case ControlKind::LabelOnly:
        break;
    }
    return {};
}

QString closedDayWarning(int date, const QString &remark)
{
    return QStringLiteral("休診日　") + FormatYmd(date, QStringLiteral("年月日")) + QStringLiteral("は ") + remark
           + QStringLiteral("に設定されています。");
}

QString duplicateQuestion(const QString &furigana, const QString &name)
{
    return QStringLiteral("フリガナ ") + furigana + QStringLiteral("\r\n名前 ") + name
           + QStringLiteral("の重複があります\r\n電話も同じなら重複かもしれませんが登録しますか");
}

QString duplicateMessage(const QString &furigana, const QString &name)
{
    return furigana + u' ' + name + QStringLiteral("の重複があります\r\n電話も同じなら重複かもしれません");
}

QString deleteQuestion(bool hasAppointments)
{
    // The line about unlinking appointment data appears only when the record has appointments.
    return QStringLiteral("削除しますか\r\n")
           + (hasAppointments ? QStringLiteral("削除すると予約のデータの関連を外れます\r\n") : QString())
           + QStringLiteral("削除すると元には戻せません。");
}

QList<TimeRange> timeRanges(const QString &timeSettingsText)
{
    QList<TimeRange> ranges;
    for (const QString &line : SplitLines(timeSettingsText)) {
        // Lines starting with "[" and lines without a comma are skipped. Each other line gives one
        // range from its first two comma items, shown as "from～to".
        if (line.startsWith(u'[') || !line.contains(u','))
            continue;
        TimeRange r;
        r.from = GetCommaItem(line, 1);
        r.to = GetCommaItem(line, 2);
        r.caption = r.from + u'～' + r.to;
        ranges << r;
    }
    return ranges;
}

} // namespace quenlar::recordinput
