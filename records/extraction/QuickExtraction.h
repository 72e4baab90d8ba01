#pragma once
// The simple extraction (window "簡易抽出") without widgets: which table and
// fields a caller searches, one search into this computer's work table, and
// where the operator goes next.
//
// The work table holds the key field, the searched field and the mark
// (tyusyutuchk); it replaces the earlier table of the same name and is left
// for the windows that show the hits. An id search takes digits only; a
// phone search looks for the typed text anywhere in the number, with "%"
// and "_" taken literally.

#include "core/data/FormRequests.h"
#include "core/data/RecordWindowRequests.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace quenlar {

class DbSession;
struct TKihon;

// What a caller (gindex 1 patients, 5 phone book, anything else the patient
// choice of a new appointment) searches.
struct QuickExtractionSetup {
    int gindex = RecordKind::Patient;
    QString table;
    QString keyField;
    QStringList fields;   // "kani" stands for the kana table
    QString caption;

    // From the definition table and this computer's settings.
    static QuickExtractionSetup forCaller(int gindex, const TKihon &settings);
    // "a,b;c" → a, b, c (blanks dropped, empties skipped).
    static QStringList parseFieldList(const QString &text);
};

// One search.
struct QuickSearch {
    enum class Kind { Id, Phone, Prefix, Kana, All };
    Kind kind = Kind::Prefix;
    QString field;
    QString word;         // Prefix: the normalised text; Kana: the chosen kana

    // The search for the text typed in a field's edit.
    static QuickSearch forEdit(const QString &field, const QString &text);
    // The search for a cell of the kana table; row 0 ("全て選択") takes all.
    static QuickSearch forKanaCell(int row, int column);
};

struct QuickSearchResult {
    int hits = 0;
    QVariant firstKey;   // the key of the first hit (by key)
};

class QuickExtraction
{
public:
    QuickExtraction(DbSession &session, const QString &workTable);

    // Fills the work table and marks the hits. Database errors throw.
    QuickSearchResult run(const QuickExtractionSetup &setup, const QuickSearch &search);

private:
    DbSession &m_session;
    QString m_workTable;
};

// Where a search leads.
enum class QuickRoute {
    NoHit,             // "該当がありませんでした"
    AskOnePatient,     // gindex 4, one hit: ask, then the record input form
    CandidateList,     // gindex 4, several hits: the candidate list, then the input form
    DataTable,         // gindex 1 with the data table as the list
    ExtractionList,    // gindex 1 otherwise
    PhoneBook,         // gindex 5
};
QuickRoute RouteQuickSearch(int gindex, int hits, bool listInDataTable);

// The question for one hit when adding an appointment: the search word's
// first two comma items (for an id or phone search the field's name).
QString OnePatientQuestion(const QString &searchWord);

// Requests of the windows a search opens; workTable: the one searched.
ExtractionListRequest CandidateListRequest(const QString &workTable);
ExtractionListRequest PatientListRequest(const QString &workTable);
// date: the day the new appointment starts at (0: today).
RecordRequest AddAppointmentRequest(int gindex, int kkid, const QList<ContactField> &contacts, int date = 0);
RecordRequest NewPatientAppointmentRequest(int date = 0);

} // namespace quenlar
