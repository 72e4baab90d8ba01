// The simple extraction's searches and routing.

#include "records/extraction/QuickExtraction.h"

#include "records/extraction/ExtractionRun.h"
#include "records/extraction/PhoneSearch.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"
#include "platform/db/WorkDatabase.h"
#include "core/listwindows/KanaText.h"

#include <QRegularExpression>

namespace quenlar {

namespace {

// The mark column is selected from the source table along with the key and the searched field. A
// hit is any work-table row whose mark is true.
const QString kMark = QStringLiteral("tyusyutuchk");

// Puts a backslash before each backslash, "%" and "_", to match the ESCAPE '\\' of the phone
// search, so typed text is matched literally. For example, "5%_" becomes "5\%\_".
QString likeEscaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace

// Commas become semicolons before the split, and blanks are removed afterwards, so entries made
// only of blanks are dropped as well. For example, "a, b;; c" gives "a", " b", " c", which become
// a, b, c.
QStringList QuickExtractionSetup::parseFieldList(const QString &text)
{
    QStringList fields;
    for (QString f : QString(text).replace(u',', u';').split(u';', Qt::SkipEmptyParts)) {
        f.remove(u' ');
        if (!f.isEmpty())
            fields << f;
    }
    return fields;
}

// The searched table and key come from the phone-entry definition for gindex PhoneEntry and from
// the patient definition for every other caller. An empty definition name falls back to the
// schema's default. The fields and the caption depend on the three caller cases.
QuickExtractionSetup QuickExtractionSetup::forCaller(int gindex, const TKihon &settings)
{
    QuickExtractionSetup s;
    s.gindex = gindex;
    const int window = (gindex == RecordKind::PhoneEntry) ? RecordKind::PhoneEntry : RecordKind::Patient;
    s.table = TeigiGdat[window].tableName.isEmpty() ? schema::recordTable(window) : TeigiGdat[window].tableName;
    s.keyField = TeigiGdat[window].keyField.isEmpty() ? schema::recordKey(window) : TeigiGdat[window].keyField;
    if (gindex == RecordKind::Patient) {
        s.fields = parseFieldList(settings.patientQuickSearchFields);
        s.caption = TeigiGdat[1].windowTitle + QStringLiteral("の簡易抽出");
    } else if (gindex == RecordKind::PhoneEntry) {
        s.fields = parseFieldList(settings.phoneQuickSearchFields);
        s.caption = TeigiGdat[5].windowTitle + QStringLiteral("の簡易抽出");
    } else {
        s.fields = parseFieldList(settings.appointmentSearchFields);
        s.caption = TeigiGdat[4].windowTitle + QStringLiteral("追加時の") + TeigiGdat[1].windowTitle
            + QStringLiteral("の簡易抽出");
    }
    return s;
}

// "idno" becomes an id search and any field name containing "tel" becomes a phone search. Every
// other field is a prefix search, and only furigana1 text passes through NormalizeKanaText first.
QuickSearch QuickSearch::forEdit(const QString &field, const QString &text)
{
    QuickSearch s;
    s.field = field;
    if (field == u"idno") {
        s.kind = Kind::Id;
        s.word = text;
    } else if (field.contains(QStringLiteral("tel"))) {
        s.kind = Kind::Phone;
        s.word = text;
    } else {
        s.kind = Kind::Prefix;
        s.word = field == u"furigana1" ? NormalizeKanaText(text) : text;
    }
    return s;
}

// Row 0, and anything above it such as -1 for no current row, gives an All search with an empty
// word. The kana rows use GetTableKana with column+1 and the row, the same call the window uses to
// fill its cells.
QuickSearch QuickSearch::forKanaCell(int row, int column)
{
    QuickSearch s;
    s.field = QStringLiteral("furigana1");
    if (row <= 0) {
        s.kind = Kind::All;
        return s;
    }
    s.kind = Kind::Kana;
    s.word = GetTableKana(column + 1, row);
    return s;
}

// The name is lowercased, and it must be a plain identifier that schema::findTable does not find.
// It goes into the SQL text unbound and is dropped on every run. For example, "Work_1" is accepted
// as "work_1", while "work-1" throws.
QuickExtraction::QuickExtraction(DbSession &session, const QString &workTable)
    : m_session(session)
    , m_workTable(workTable.toLower())
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!plain.match(m_workTable).hasMatch() || schema::findTable(m_workTable))
        throw DatabaseError(QStringLiteral("抽出用の作業表の名前が正しくありません:") + workTable);
}

QuickSearchResult QuickExtraction::run(const QuickExtractionSetup &setup, const QuickSearch &search)
{
    // The table and columns enter the SQL through checkedTable and checkedColumn. Search words
    // only ever go in as bound values.
    const QString table = m_session.checkedTable(setup.table);
    const QString key = m_session.checkedColumn(table, setup.keyField);
    // The id search compares the key itself ("idno" names no column).
    const QString field = search.kind == QuickSearch::Kind::Id ? key : m_session.checkedColumn(table, search.field);
    const QString w = m_workTable;
    // For an id search the field is the key itself, so the key is selected only once.
    const QString columns = field == key ? key : key + QStringLiteral(", ") + field;
    const QString setMark = QStringLiteral("UPDATE ") + w + QStringLiteral(" SET ") + kMark + QStringLiteral(" = ?");
    // NULLs compare as the empty string, and numbers compare as their text.
    const QString value = QStringLiteral("COALESCE(CAST(") + field + QStringLiteral(" AS TEXT), '')");

    // Not made while a drop of the detailed extraction's table still runs.
    WaitForWorkTableDrops();
    // Made in the work tables' own file where there is one.
    const QString made = AttachedWorkTable(m_session, w);
    // Everything from the drop to the index runs inside one runInTransaction call. The hit count
    // is read after that call returns.
    m_session.runInTransaction([&] {
        ForgetExtractionCounts(m_session, w);
        m_session.exec(QStringLiteral("DROP TABLE IF EXISTS ") + w);
        // PostgreSQL prepares no CREATE TABLE … AS: the shape first, then the
        // rows with their bound values.
        const QString rows = QStringLiteral("SELECT ") + columns + QStringLiteral(", ") + kMark
            + QStringLiteral(" FROM ") + table;
        // The table is created under the name made, which may carry a prefix, while every later
        // statement refers to it as w alone.
        m_session.exec(QStringLiteral("CREATE TABLE ") + made + QStringLiteral(" AS ") + rows
                       + QStringLiteral(" WHERE 1 = 0"));
        const QString select = QStringLiteral("INSERT INTO ") + w + u' ' + rows;
        switch (search.kind) {
        case QuickSearch::Kind::Id: {
            // Digits only: anything else finds nothing.
            const QString digits = DigitsOnly(search.word);
            // The size check rejects any word containing a non-digit: "12a" keeps "12", whose 2
            // characters differ from the word's 3, so -1 is bound. The 18-digit limit keeps the
            // value within qint64.
            const bool valid = !digits.isEmpty() && digits.size() <= 18 && digits.size() == search.word.size();
            m_session.exec(select + QStringLiteral(" WHERE ") + key + QStringLiteral(" = ?"),
                           {valid ? QVariant(digits.toLongLong()) : QVariant(qint64(-1))});
            m_session.exec(setMark, {true});
            break;
        }
        case QuickSearch::Kind::Phone:
            // Both the stored value and the typed word are brought to ASCII forms, and the word
            // may appear anywhere in the number because of the surrounding "%" signs.
            m_session.exec(select + QStringLiteral(" WHERE ") + asciiPhoneSql(value)
                               + QStringLiteral(" LIKE ? ESCAPE '\\'"),
                           {u'%' + likeEscaped(ToAsciiForms(search.word)) + u'%'});
            m_session.exec(setMark, {true});
            break;
        case QuickSearch::Kind::All:
            m_session.exec(select);
            m_session.exec(setMark, {true});
            break;
        case QuickSearch::Kind::Prefix:
        case QuickSearch::Kind::Kana: {
            // Prefix and kana searches copy every row unmarked and then mark the matches word by
            // word. A row that matches both the plain and the voiced kana is still one row.
            m_session.exec(select);
            m_session.exec(setMark, {false});
            QStringList words{search.word};
            // A kana search also marks the voiced form when there is one. For example, "カ" also
            // marks readings that start with "ガ".
            if (search.kind == QuickSearch::Kind::Kana && !GetVoicedKana(search.word).isEmpty())
                words << GetVoicedKana(search.word);
            // substr compares by characters on both engines, whatever the case.
            for (const QString &word : words) {
                if (word.isEmpty())
                    continue;
                // value <> '' keeps rows without text unmarked. The substr of the word's length
                // compares the start of the value: "ヤマ" (2) marks "ヤマダ" but not "コヤマ".
                m_session.exec(setMark + QStringLiteral(" WHERE ") + value + QStringLiteral(" <> '' AND substr(")
                                   + value + QStringLiteral(", 1, ?) = ?"),
                               {true, int(word.size()), word});
            }
            break;
        }
        }
        // The result list looks hits up by key.
        m_session.exec(QStringLiteral("CREATE INDEX ") + made.chopped(w.size()) + w + QStringLiteral("_key ON ") + w + QStringLiteral(" (") + key
                       + QStringLiteral(", ") + kMark + u')');
    });
    QuickSearchResult result;
    // The mark is bound as true here, just as when it was set.
    result.hits = m_session
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + w + QStringLiteral(" WHERE ") + kMark
                                  + QStringLiteral(" = ?"),
                              {true})
                      .toInt();
    // firstKey is the lowest key among the hits. It stays a null QVariant when there are no hits.
    if (result.hits > 0)
        result.firstKey = m_session.scalar(QStringLiteral("SELECT ") + key + QStringLiteral(" FROM ") + w
                                               + QStringLiteral(" WHERE ") + kMark + QStringLiteral(" = ? ORDER BY ")
                                               + key + QStringLiteral(" LIMIT 1"),
                                           {true});
    return result;
}

// A hit count of zero or less always leads to NoHit, whatever the caller. Then patients, phone
// entries and other callers each have their own routes. For example, gindex 4 with 1 hit asks
// about one patient, and with 3 hits opens the candidate list.
QuickRoute RouteQuickSearch(int gindex, int hits, bool listInDataTable)
{
    if (hits <= 0)
        return QuickRoute::NoHit;
    if (gindex == RecordKind::Patient)
        return listInDataTable ? QuickRoute::DataTable : QuickRoute::ExtractionList;
    if (gindex == RecordKind::PhoneEntry)
        return QuickRoute::PhoneBook;
    return hits == 1 ? QuickRoute::AskOnePatient : QuickRoute::CandidateList;
}

QString OnePatientQuestion(const QString &searchWord)
{
    // QStringList::value gives an empty string for a missing item. A word without a comma
    // therefore yields "患者 X が…" with nothing in the second place.
    const QStringList items = searchWord.split(u',');
    return QStringLiteral("患者 ") + items.value(0) + u' ' + items.value(1) + QStringLiteral("が部分一致しました。");
}

ExtractionListRequest CandidateListRequest(const QString &workTable)
{
    return {RecordRequest{.command = QStringLiteral("予約時"), .gindex = RecordKind::Patient, .kind = QStringLiteral("予約追加　患者候補一覧表")},
            workTable};
}

ExtractionListRequest PatientListRequest(const QString &workTable)
{
    return {RecordRequest{.command = QStringLiteral("患者簡易"), .gindex = RecordKind::Patient, .kind = QStringLiteral("簡易抽出一覧表")},
            workTable};
}

// The patient's contact fields travel with the request as its transfer, and the form is opened for
// that one patient (kkid).
RecordRequest AddAppointmentRequest(int gindex, int kkid, const QList<ContactField> &contacts, int date)
{
    return RecordRequest{.command = QStringLiteral("追加"),
                         .gindex = gindex,
                         .kkid = kkid,
                         .kind = QStringLiteral("特定患者"),
                         .transfer = contacts,
                         .date = date};
}

RecordRequest NewPatientAppointmentRequest(int date)
{
    return RecordRequest{.command = QStringLiteral("追加"), .gindex = RecordKind::Appointment, .date = date};
}

} // namespace quenlar
