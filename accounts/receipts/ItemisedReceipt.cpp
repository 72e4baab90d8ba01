/*
 * Holds the widget-free helpers of the itemised receipts: packing and unpacking the patient list
 * and run texts passed between windows, reading and speaking period dates, building grid rows and
 * spoken rows for the list window, and producing a run's print record data. PatientListText writes
 * what ParsePatientList reads, with listValue keeping separators out of the values, and RunText
 * adds the date triple after a bar that ParseRunText finds again by searching from the end. Most
 * functions are pure, turning their arguments into text or numbers without shared state.
 */
#include "accounts/receipts/ItemisedReceipt.h"

#include "core/data/FormRequests.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "printing/definitions/PrintRecordData.h"

namespace quenlar {

namespace {

// A value inside the patient list never carries one of its separators.
QString listValue(const QString &value)
{
    // Separators become their full-width forms, so "A,B" is written as "A，B" and the comma,
    // semicolon and bar splits find only real separators.
    QString v = StripLineBreaks(value);
    v.replace(u',', u'，').replace(u';', u'；').replace(u'|', u'｜');
    return v;
}

} // namespace

QString ItemisedLine::amountText() const
{
    return FormatThousands(amount, true);
}

QString ItemisedReceipt::totalText() const
{
    return FormatThousands(total, true);
}

QList<ItemisedPatient> ParsePatientList(const QString &text)
{
    QList<ItemisedPatient> patients;
    const int count = CountCommaItems(text);
    for (int i = 1; i <= count; ++i) {
        const QString item = GetCommaItem(text, i);
        // Empty items, such as one left by a trailing comma, give no patient.
        if (item.isEmpty())
            continue;
        ItemisedPatient p;
        // Each item is split on ";" into kkid, name and honorific in that order.
        p.kkid = StrToIntSafe(GetListItem(item, QStringLiteral(";"), 1));
        p.name = GetListItem(item, QStringLiteral(";"), 2);
        p.honorific = GetListItem(item, QStringLiteral(";"), 3);
        patients << p;
    }
    return patients;
}

QString PatientListText(const QList<ItemisedPatient> &patients)
{
    QStringList items;
    for (const ItemisedPatient &p : patients)
        items << QString::number(p.kkid) + u';' + listValue(p.name) + u';' + listValue(p.honorific);
    return items.join(u',');
}

QString RunText(const ItemisedRun &run)
{
    // Written as list|from,to,printDate, each date as its number.
    return run.patientList + u'|' + QString::number(run.from) + u',' + QString::number(run.to) + u','
           + QString::number(run.printDate);
}

ItemisedRun ParseRunText(const QString &text)
{
    ItemisedRun run;
    // The last bar is taken because the list's own values have their bars replaced; without a bar
    // the whole text is the list and the dates are read from an empty text.
    const int bar = text.lastIndexOf(u'|');
    run.patientList = bar < 0 ? text : text.left(bar);
    const QString dates = bar < 0 ? QString() : text.mid(bar + 1);
    run.from = StrToIntSafe(GetCommaItem(dates, 1));
    run.to = StrToIntSafe(GetCommaItem(dates, 2));
    run.printDate = StrToIntSafe(GetCommaItem(dates, 3));
    return run;
}

int ReadDateText(const QString &text)
{
    const int d = DateInputToYmd(text);
    // The typed-date form is tried first, then the era-letter form; a non-positive result of the
    // first means no date.
    return d > 0 ? d : EraDateToYmd(text);
}

int PeriodFault(const QList<int> &dates)
{
    // Returns the 1-based position of the first unreadable date, so {d, 0} gives 2; the order
    // check runs only when every date is readable.
    for (int i = 0; i < dates.size(); ++i)
        if (dates.at(i) <= 0)
            return i + 1;
    if (dates.size() >= 2 && dates.at(0) > dates.at(1))
        return -1;
    return 0;
}

QString SpokenPeriodDate(const QString &text, bool eraStyle, int dateReading)
{
    const int d = ReadDateText(text);
    if (d <= 0)
        return QString();
    // The era style wins; otherwise reading 3 drops the year and any other reading keeps it.
    const QString style = eraStyle ? QStringLiteral("元号日付")
                                   : (dateReading == 3 ? QStringLiteral("月日") : QStringLiteral("年月日"));
    if (dateReading == 1)
        return FormatYmd(d, style) + u' ' + YmdWeekdayName(d) + QStringLiteral("曜");
    return FormatYmd(d, style);
}

bool DateTextShowsEra(const QString &text)
{
    for (const Era &era : eras())
        if (text.contains(era.name))
            return true;
    // With no era name, the first non-space character decides: "R07/06/15" starts with an ASCII
    // letter and counts, "2013/10/20" does not, and an empty or blank text gives false.
    for (const QChar ch : text) {
        if (ch == u' ')
            continue;
        return ch.unicode() < 0x80 && ch.isLetter();
    }
    return false;
}

QString ItemisedListCaption(int from, int to)
{
    return QStringLiteral("患者別 明細一覧表 ") + FormatYmd(from, QStringLiteral("/")) + u'～'
           + FormatYmd(to, QStringLiteral("/"));
}

QString ItemisedListSpokenCaption(int from, int to)
{
    return QStringLiteral("患者別 明細一覧表 ") + FormatYmd(from, QStringLiteral("年月日")) + u'～'
           + FormatYmd(to, QStringLiteral("年月日"));
}

QStringList ItemisedGridRow(int number, const ItemisedLine &line, int dateFormat)
{
    return {QString::number(number), FormatYmdByNo(line.timeline, dateFormat), line.treatment, line.amountText()};
}

QString ItemisedRowSpeech(const QString &prefix, const QStringList &titles, const QStringList &cells,
                          int startColumn)
{
    QString text;
    for (int c = qMax(0, startColumn); c < cells.size(); ++c) {
        // Columns 0 and 1 are said by their cell alone, later columns by title then cell; a
        // negative start column counts as 0.
        if (c <= 1)
            text += u' ' + cells.at(c);
        else
            text += u' ' + titles.value(c) + u' ' + cells.at(c);
    }
    return prefix + text;
}

QString ItemisedPaper(int tag)
{
    // Tag 5 takes item 1 "A4" and tag 6 item 2 "B5".
    return GetCommaItem(QStringLiteral("A4,B5"), tag - 4);
}

PrintJobParameter ItemisedPrintParameter(int idno, const QString &paper)
{
    return PrintJobParameter{kItemisedPrintKind, idno, paper};
}

QString ItemisedRecordData(const QList<ItemisedReceipt> &receipts, const QString &printDateText,
                           const QString &proviso)
{
    PrintRecordData data;
    for (const ItemisedReceipt &r : receipts) {
        PrintRecord record;
        record.variables = {{QStringLiteral("namae1"), r.patient.name},
                            {QStringLiteral("slistn1"), r.patient.honorific},
                            {QStringLiteral("kingaku"), kYenMark + r.totalText() + u'-'},
                            {QStringLiteral("insatubi"), printDateText},
                            {QStringLiteral("tadasi"), proviso}};
        // A patient without records still gets a block, with an empty table.
        record.hasDetailSection = true;
        for (int i = 0; i < r.lines.size(); ++i) {
            const ItemisedLine &line = r.lines.at(i);
            // The detail cells are the running number, the date in slash form, the treatment after
            // a space and the amount followed by a space.
            record.detailLines << DetailLine({QString::number(i + 1), FormatYmd(line.timeline, QStringLiteral("/")),
                                              u' ' + line.treatment, line.amountText() + u' '});
        }
        data.records << record;
    }
    data.items.present = true;
    // Three semicolons give four empty column names.
    data.items.columnNames = QStringLiteral(";;;");
    return WritePrintRecordData(data);
}

ProvisoItems ProvisoChoices(const QString &current, const QStringList &lines)
{
    ProvisoItems p;
    p.items << current;
    for (int k = 0; k < lines.size(); ++k) {
        p.items << lines.at(k);
        // Item 0 is the current text, so a line at index k is item k + 1; for current "X" and
        // lines {"A","X"} the items are {"X","A","X"} and selected is 2, the first match.
        if (p.selected == 0 && lines.at(k) == current)
            p.selected = k + 1;
    }
    return p;
}

} // namespace quenlar
