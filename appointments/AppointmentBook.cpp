/*
 * Helpers for the appointment book window, kept apart from its widgets. It turns stored field
 * values into grid cell text, and CellTexts caches the results per column. It reads and seeds the
 * "my calendar" ini file, builds the window caption and works out the period around a found date.
 * The rest build the request objects and parameter texts that open other forms, handle the
 * quick-search menu's selection string, and sort the change-notice mailbox into a poll action.
 */
#include "appointments/AppointmentBook.h"

#include "core/data/ChangeNotices.h"
#include "core/data/SelectionLists.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "core/listwindows/ContactLookup.h"
#include "core/data/ListSettings.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>

namespace quenlar {

namespace {
// Line break used in every multi-line text this file builds, the calendar template and the
// copied-rows text included.
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

namespace appointmentbook {

// Chooses the text by control code, then by field name. E/N/M date fields become "/"-formatted
// dates, with the weekday added when asked. H shows "●" only for "True". C list fields keep only
// the digits of the value as the list id, so "12a3" gives id 123. Every other code gives empty
// text. listId is reset first, so non-list cells report 0.
QString cellText(const AppointmentField &field, const QString &value, bool weekdayWithDates, int &listId)
{
    listId = 0;
    const QString &n = field.name;
    const QString &co = field.controlCode;
    if (co == u"E" || co == u"N" || co == u"M") {
        if (n.contains(QLatin1String("timeline")) || n.contains(QLatin1String("hizuke"))) {
            const int ymd = StrToIntSafe(value);
            QString text = FormatYmd(ymd, QStringLiteral("/"));
            if (weekdayWithDates && !text.isEmpty())
                text += u'(' + YmdWeekdayName(ymd) + u')';
            return text;
        }
        if (n == u"clist2")
            return GetListTextsForIds(value);
        return value;
    }
    if (co == u"H")
        return value == u"True" ? QStringLiteral("●") : QString();
    if (co == u"C") {
        if (n.contains(QLatin1String("slists")))
            return value;
        if (n.contains(QLatin1String("slistn")) || n == u"tanto" || n == u"clist2") {
            QString digits;
            for (const QChar c : value)
                if (c.isDigit())
                    digits += c;
            listId = StrToIntSafe(digits);
            return GetEtcListText(n, listId);
        }
    }
    return QString();
}

// Marks which columns may be cached: E/N/M date columns and all C columns, whose text depends only
// on the value. One hash of known values is sized per field.
CellTexts::CellTexts(const QList<AppointmentField> &fields, bool weekdayWithDates)
    : m_fields(fields)
    , m_weekday(weekdayWithDates)
{
    for (const AppointmentField &field : fields) {
        const QString &co = field.controlCode;
        const bool date = field.name.contains(QLatin1String("timeline")) || field.name.contains(QLatin1String("hizuke"));
        m_repeats << ((date && (co == u"E" || co == u"N" || co == u"M")) || co == u"C");
    }
    m_known.resize(fields.size());
}

// Uncached columns are worked out on every call, and a column past the fields gives empty text.
// m_repeats.value returns false out of range, so m_known is only indexed inside it. A cached
// column computes a value once and then returns the stored text and list id. The weekday choice is
// fixed at construction, so one cache never mixes both forms.
QString CellTexts::text(int c, const QString &value, int &listId)
{
    if (!m_repeats.value(c))
        return c < m_fields.size() ? cellText(m_fields.at(c), value, m_weekday, listId) : QString();
    QHash<QString, Known> &known = m_known[c];
    auto it = known.constFind(value);
    if (it == known.constEnd()) {
        Known k;
        k.text = cellText(m_fields.at(c), value, m_weekday, k.listId);
        it = known.insert(value, k);
    }
    listId = it->listId;
    return it->text;
}

// Shows only in view 1 with titles on and a positive date. Date 20050319 reads section "2005", key
// "0319". The padding to eight digits keeps the split right for short years. The text gets two
// leading spaces and is cut to 50 bytes.
QString myCalendarText(const QString &programFolder, int date, bool titleOn, int view)
{
    if (!titleOn || view != 1 || date <= 0)
        return QString();
    const QString path = findFileNoCase(programFolder, MyCalendarFile);
    if (path.isEmpty() || !QFile::exists(path))
        return QString();
    IniFile ini(path);
    const QString digits = QString::number(date).rightJustified(8, u'0');
    const QString value = ini.value(digits.left(4), digits.mid(4, 4));
    if (value.isEmpty())
        return QString();
    return QStringLiteral("  ") + CutToBytes(value, 50);
}

QString myCalendarTemplate()
{
    const QStringList lines = {
        QStringLiteral("*マイカレンダーは日間表示の時のみ動作します。"),
        QStringLiteral("*マイカレンダーの書き方"),
        QStringLiteral("*例　2005年3月19日結婚記念日の場合"),
        QStringLiteral("*[2005]"),
        QStringLiteral("*0319=結婚記念日"),
        QStringLiteral("*※例では行頭に*(アスタリスク)を記述していますが、実際には記述は不要です。"),
        QStringLiteral("*[2005]　や　0319=　などは半角で記述してください。"),
        QStringLiteral("*また、同じ年に複数の同じ日付を記述しないようにしてください。"),
        QStringLiteral("この説明文の次の行から入力してください(説明文は消去してもかまいません)")};
    // Joined without a final break; ensureMyCalendarFile adds one when writing.
    return lines.join(kCrLf);
}

// An existing file is found regardless of letter case and left untouched. Otherwise the template
// is written in the system encoding. The path is returned even if the write failed.
QString ensureMyCalendarFile(const QString &programFolder)
{
    QString path = findFileNoCase(programFolder, MyCalendarFile);
    if (!path.isEmpty() && QFile::exists(path))
        return path;
    path = QDir(programFolder).filePath(MyCalendarFile);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(encodeSystemText(myCalendarTemplate() + kCrLf));
    return path;
}

// The patient part and its "様" appear only when a name is given. The calendar text is appended
// right after the closed-day remark, since it carries its own leading spaces.
QString caption(const CaptionParts &p)
{
    QString text;
    if (!p.patientName.isEmpty())
        text += p.patientName + QStringLiteral("様 ");
    text += p.windowTitle + u' ' + p.periodText + u' ' + p.closedDayRemark + p.myCalendar + u' '
            + QString::number(p.rowCount) + QStringLiteral("件 ") + p.productName;
    return text;
}

// View 4 is a twelve-month span starting in startMonth, moved back a year when the found month
// comes earlier. Found 20050219 with startMonth 4 gives from 20040401, and to is from advanced by
// YmdAddMonthsLessDay. Other views defer to GetPeriodRange, which is passed to before from.
void periodOfFoundDate(int view, int found, int startWeekday, int startMonth, int &from, int &to)
{
    if (view == 4) {
        const int month = qBound(1, startMonth, 12);
        int year = YmdYear(found);
        if (YmdMonth(found) < month)
            --year;
        from = year * 10000 + month * 100 + 1;
        to = YmdAddMonthsLessDay(from, 12);
        return;
    }
    GetPeriodRange(view, found, startWeekday, to, from, startMonth);
}

namespace {

// Tags 1 to 4 give add, correct, view and add. Any other tag yields an empty command.
RecordRequest recordRequest(int tag, int idno)
{
    static const QStringList commands = {QStringLiteral("追加"), QStringLiteral("訂正"), QStringLiteral("閲覧"),
                                         QStringLiteral("追加")};
    return RecordRequest{.command = commands.value(tag - 1), .gindex = RecordKind::Appointment, .idno = idno};
}

} // namespace

QString recordFormText(int tag, int idno)
{
    return recordRequest(tag, idno).toText();
}

// Tag 1, add, for a given patient, with the contact fields carried into the new record.
RecordRequest addForPatientRequest(int kkid, const QList<ContactField> &contactFields)
{
    RecordRequest request = recordRequest(1, 0);
    request.kkid = kkid;
    request.kind = QStringLiteral("特定患者");
    request.transfer = contactFields;
    return request;
}

RecordRequest correctOrViewRequest(int tag, int idno, int kkid)
{
    RecordRequest request = recordRequest(tag, idno);
    request.kkid = kkid;
    return request;
}

// Tag 4 is the add that starts from an existing record idno.
RecordRequest addWithCopyRequest(int idno, bool cellCopy)
{
    RecordRequest request = recordRequest(4, idno);
    request.cellCopy = cellCopy;
    return request;
}

QuickExtractionRequest simpleExtractionRequest(int date)
{
    return {.gindex = RecordKind::Appointment, .date = date};
}

RecordRequest viewPatientRequest(int kkid)
{
    return RecordRequest{.command = QStringLiteral("閲覧"), .gindex = RecordKind::Patient, .idno = kkid, .kkid = kkid};
}

RecordRequest postToNewPatientRequest(const QList<ContactField> &contactFields)
{
    return RecordRequest{.command = QStringLiteral("追加"),
                         .gindex = RecordKind::Patient,
                         .kind = QStringLiteral("患者転記"),
                         .transfer = contactFields};
}

RecordRequest newChiefComplaintRequest(int kkid)
{
    return RecordRequest{.command = QStringLiteral("追加"), .gindex = RecordKind::Complaint, .kkid = kkid};
}

RecordRequest newChiefComplaintWithTimesRequest(int kkid, const QString &times)
{
    return RecordRequest{.command = QStringLiteral("追加"), .gindex = RecordKind::Complaint, .kkid = kkid, .gikanstr = times};
}

RecordRequest treatmentRequest(int kkid, int karteid, int yoteiid, const QString &times)
{
    return RecordRequest{.command = QStringLiteral("追加"),
                         .gindex = RecordKind::Treatment,
                         .kkid = kkid,
                         .krid = karteid,
                         .yoteiid = yoteiid,
                         .gikanstr = times};
}

NoticeRequest noticeRequest(const QString &title)
{
    return {QStringLiteral("新規") + title + QStringLiteral("編集"), 600};
}

// Kind 1 asks for a day number, any other kind for a full date. Both accept only digits and
// hyphens.
QString dateJumpText(int kind)
{
    const QString title = kind == 1 ? QStringLiteral("日にち指定ジャンプ") : QStringLiteral("年月日指定ジャンプ");
    const QString type = kind == 1 ? QStringLiteral("数値") : QStringLiteral("日付");
    return InputParams{.formCaption = title,
                       .labelCaption = title,
                       .type = type,
                       .keypress = QStringLiteral("0123456789-")}
        .toText();
}

// Each row starts with a line break, the digits of its number cell, then title-cell pairs for
// non-empty cells. With a date heading the first row follows it after two breaks; without one the
// text begins with a break.
QString copiedRowsText(int day, const QList<CopiedRow> &rows)
{
    QString text = day > 0 ? FormatYmd(day, QStringLiteral("年月日")) : QString();
    for (const CopiedRow &row : rows) {
        QString number;
        for (const QChar c : row.numberCell)
            if (c.isDigit())
                number += c;
        QString rowLine = kCrLf + number;
        for (const auto &[title, cell] : row.cells)
            if (!cell.isEmpty())
                rowLine += u' ' + title + u' ' + cell;
        text = (text.isEmpty() ? QString() : text + kCrLf) + rowLine;
    }
    return text;
}

AppointmentReceiptRequest receiptRequest(const QList<std::pair<QString, int>> &rows)
{
    AppointmentReceiptRequest request;
    for (const auto &[name, date] : rows)
        request.items << AppointmentReceiptItem{name, date};
    return request;
}

QString receiptListText(const QList<std::pair<QString, int>> &rows)
{
    return receiptRequest(rows).toText();
}

// Only the offered patient fields are listed, in patientFields order, with tags counting up from
// 75. The kana button always comes last. Each item is checked when its name is in the
// semicolon-separated selection.
QList<QuickSearchItem> quickSearchItems(const QList<std::pair<QString, QString>> &patientFields,
                                        const QString &selection)
{
    static const QStringList offered = {QStringLiteral("idno"), QStringLiteral("furigana1"), QStringLiteral("tel1"),
                                        QStringLiteral("tel2"), QStringLiteral("tel3")};
    const QStringList chosen = selection.split(u';');
    QList<QuickSearchItem> items;
    for (const auto &[name, caption] : patientFields)
        if (offered.contains(name))
            items << QuickSearchItem{name, caption, 75 + int(items.size()), chosen.contains(name)};
    items << QuickSearchItem{QStringLiteral("kani"), QStringLiteral("カナ検索ボタン"), 75 + int(items.size()),
                             chosen.contains(QStringLiteral("kani"))};
    return items;
}

// Rebuilds the selection with the item of the given tag flipped and the rest unchanged. With idno
// (75, checked) and tel1 (76, unchecked), tag 76 gives "idno;tel1".
QString toggleQuickSearch(const QList<QuickSearchItem> &items, int tag)
{
    QStringList names;
    for (const QuickSearchItem &item : items)
        if (item.tag == tag ? !item.checked : item.checked)
            names << item.name;
    return names.join(u';');
}

// The checks run in order, so a mailbox containing both "select" and "予定" counts as Select.
PollAction pollAction(const QString &mailbox)
{
    if (mailbox.isEmpty())
        return PollAction::None;
    if (mailbox.contains(QLatin1String("select")))
        return PollAction::Select;
    if (mailbox.contains(QStringLiteral("予定")))
        return PollAction::Appointment;
    if (noticeDeletedPatient(mailbox) > 0)
        return PollAction::PatientDeleted;
    if (mailbox == QStringLiteral("復元処理"))
        return PollAction::Restore;
    return PollAction::None;
}

// Matches the notice head against the first comma field of a deleted-patient notice built with
// placeholder values. It returns the notice's kkid on a match and 0 otherwise.
int noticeDeletedPatient(const QString &mailbox)
{
    const ChangeNotice notice = parseChangeNotice(mailbox);
    return notice.head == deletedNotice(1, 0, 0, 0).section(u',', 0, 0) ? notice.kkid : 0;
}

int noticeDate(const QString &mailbox)
{
    return parseChangeNotice(mailbox).timeline;
}

} // namespace appointmentbook
} // namespace quenlar
