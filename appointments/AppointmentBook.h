#pragma once
// The appointment book's logic without widgets (TYoteiF): what a cell shows,
// the caption, the line of the operator's own calendar file, the parameter
// texts it hands to other windows, the clipboard text of checked rows and
// the periods it moves to.
//
// Values that travel inside a comma list or a name=value list (names,
// addresses) are escaped with escapeListValue, so a "," ";" "=" or a line
// break in a name never cuts the list; readers take them back with
// unescapeListValue.

#include "appointments/AppointmentQueries.h"
#include "core/data/DialogRequests.h"
#include "core/data/AccountRequests.h"
#include "core/data/FormRequests.h"
#include "core/data/RecordWindowRequests.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace quenlar {

namespace appointmentbook {

// The appointment notice word and the file of the operator's own calendar.
inline const QString MyCalendarFile = QStringLiteral("Mycalender.txt");

// What a cell of the book shows. listId gets the id of a list-coded cell
// (0 otherwise).
QString cellText(const AppointmentField &field, const QString &value, bool weekdayWithDates, int &listId);

// The cell texts of one fill of the book: the values of date and list-coded
// columns repeat across a period's rows, so each is worked out once.
class CellTexts
{
public:
    CellTexts(const QList<AppointmentField> &fields, bool weekdayWithDates);
    // cellText of field c (0 the first) for value.
    QString text(int c, const QString &value, int &listId);

private:
    struct Known {
        QString text;
        int listId = 0;
    };
    QList<AppointmentField> m_fields;
    bool m_weekday;
    QList<bool> m_repeats;
    QList<QHash<QString, Known>> m_known;
};

// The calendar line of a date: empty unless the title is on and the view is
// the day view; else two blanks and the entry of section yyyy, key mmdd of
// the file in the program folder (found in any letter case), cut to 50 bytes.
QString myCalendarText(const QString &programFolder, int date, bool titleOn, int view);
// The text a new calendar file starts with (lines joined by CR LF).
QString myCalendarTemplate();
// The calendar file of the folder, written with the template when missing;
// its path.
QString ensureMyCalendarFile(const QString &programFolder);

struct CaptionParts {
    QString patientName;
    QString windowTitle;
    QString periodText;
    QString closedDayRemark;
    QString myCalendar;
    int rowCount = 0;
    QString productName;
};
QString caption(const CaptionParts &parts);

// The period a find of Ctrl+Up / Ctrl+Down moves to.
void periodOfFoundDate(int view, int found, int startWeekday, int startMonth, int &from, int &to);

// Requests and parameter texts of the record input form and the windows around it.
// tag 1 add, 2 correct, 3 view, 4 add with cell copy.
QString recordFormText(int tag, int idno);
RecordRequest addForPatientRequest(int kkid, const QList<ContactField> &contactFields);
RecordRequest correctOrViewRequest(int tag, int idno, int kkid);
RecordRequest addWithCopyRequest(int idno, bool cellCopy);
QuickExtractionRequest simpleExtractionRequest(int date);
RecordRequest viewPatientRequest(int kkid);
RecordRequest postToNewPatientRequest(const QList<ContactField> &contactFields);
RecordRequest newChiefComplaintRequest(int kkid);
// The chief-complaint form of the posting choice (carries krid=0 and the times).
RecordRequest newChiefComplaintWithTimesRequest(int kkid, const QString &times);
RecordRequest treatmentRequest(int kkid, int karteid, int yoteiid, const QString &times);
NoticeRequest noticeRequest(const QString &title);
QString dateJumpText(int kind);

// One checked row for the clipboard: its number cell and (title, cell) pairs.
struct CopiedRow {
    QString numberCell;
    QList<std::pair<QString, QString>> cells;
};
// The day (in day view, else 0) heads the text; each row is a line break,
// its number and its non-empty cells as " title cell".
QString copiedRowsText(int day, const QList<CopiedRow> &rows);
// name;date items joined by ",", names escaped.
QString receiptListText(const QList<std::pair<QString, int>> &rows);
// The appointment receipts' request for those rows (name, yyyymmdd).
AppointmentReceiptRequest receiptRequest(const QList<std::pair<QString, int>> &rows);

// The quick-search items offered when an appointment is added: the patient
// fields among idno, furigana1, tel1-tel3 in definition order (Tag 75 + position),
// then "カナ検索ボタン" (name "kani"); checked when named in the selection
// (names joined by ";").
struct QuickSearchItem {
    QString name;
    QString caption;
    int tag = 0;
    bool checked = false;
};
QList<QuickSearchItem> quickSearchItems(const QList<std::pair<QString, QString>> &patientFields,
                                        const QString &selection);
// The selection once the item of that Tag is toggled.
QString toggleQuickSearch(const QList<QuickSearchItem> &items, int tag);

// What a mailbox text asks of the book.
// PatientDeleted: another computer deleted the patient noticeDeletedPatient names.
enum class PollAction { None, Select, Appointment, PatientDeleted, Restore };
PollAction pollAction(const QString &mailbox);
int noticeDeletedPatient(const QString &mailbox);
// The date an appointment notice names ("削除予定,<date>"), else 0.
int noticeDate(const QString &mailbox);

} // namespace appointmentbook
} // namespace quenlar
