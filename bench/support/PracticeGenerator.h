#pragma once
// Fills a database with a realistic practice for benchmarks: its sender
// address, patients with
// Japanese names and kana readings, chief complaints, treatments over twenty
// years with items, staff and amounts, appointments and a phone book, spread
// evenly over the years, with every column of the record tables filled.
// The same seed gives the same rows on either engine.

#include "core/data/InitialDatabase.h"
#include "platform/db/DbSession.h"

#include <QString>

namespace quenlar {

struct PracticeSize {
    int patients = 5000;
    int complaints = 15000;
    int treatments = 200000;
    int appointments = 100000;
    int phoneEntries = 2000;
    // Operation log rows (a networked practice's deletions), spread over the
    // last year up to lastDay; none unless asked for.
    int logEntries = 0;
    int years = 20;
    int lastDay = 20241231;   // the practice's data end here (appointments run a month beyond)
    quint32 seed = 20240401;

    // Every count multiplied by factor (at least one row each).
    PracticeSize scaled(double factor) const;
};

struct PracticeStats {
    qint64 patients = 0;
    qint64 complaints = 0;
    qint64 treatments = 0;
    qint64 appointments = 0;
    qint64 phoneEntries = 0;
    qint64 logEntries = 0;
    qint64 milliseconds = 0;
};

class PracticeGenerator
{
public:
    explicit PracticeGenerator(const PracticeSize &size = PracticeSize(),
                               const SeedTexts &seedTexts = coreSeedTexts());

    // Creates the initial database when the session's database has none,
    // then adds the practice's rows (keys after any rows already there).
    // A SQLite database it makes is written without a journal until it is
    // filled. Throws DatabaseError.
    PracticeStats fill(DbSession &session);

private:
    // Gives the practice's sender row ('差出設定' / '当院') its address when
    // it is empty.
    void fillSender(DbSession &session) const;

    PracticeSize m_size;
    SeedTexts m_seedTexts;
};

} // namespace quenlar
