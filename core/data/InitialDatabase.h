#pragma once
// The initial database: every lasting table and the rows a new practice
// starts with (the settings rows the program reads at start and the default
// selection lists of a treatment practice).

#include "platform/db/DbSession.h"

#include <QList>
#include <QString>

#include <functional>

namespace quenlar {

// One layout row a practice starts with ('印刷設定': S the print kind, S1
// the title, S2 its settings, MEMO1 the definition).
struct StartingLayout {
    QString kind;
    QString title;
    QString definition;
    QString settings;
};

// The system's own long texts that go into the seed rows. core's own units
// fill theirs in coreSeedTexts(); the units above core (the print settings)
// add theirs in defaultSeedTexts() of setup/SeedTexts.h, which is what an
// installation starts with.
struct SeedTexts {
    QString definitionText;      // '定義設定' MEMO1: field definitions
    QString widthText;           // '定義設定' MEMO2: width texts
    QString settingsText;        // '定義設定' MEMO3: settings text
    QString almanacText;         // 'sever' MEMO3: almanac
    QString commonPrintSettings; // '印刷設定' / '共通' MEMO1
    QString dataPrintText;       // '印刷設定' / 'データプリント' MEMO1
    QString logViewerSettings;   // '補助定義' MEMO1
    QList<StartingLayout> layouts; // the '印刷設定' layout rows
};

// The seed texts of core's own units: the field definitions and widths.
SeedTexts coreSeedTexts();

// IDNO of the seed rows of SET_T (the sender-address row must be 7).
namespace seedrow {
constexpr int kDefinitionTemplate = 1; // '定義設定' with S empty
constexpr int kServer = 2;             // 'sever'
constexpr int kAutoUpdate = 3;         // '自動更新'
constexpr int kAuxiliary = 4;          // '補助定義'
constexpr int kCommonPrint = 5;        // '印刷設定' / '共通'
constexpr int kDataPrint = 6;          // '印刷設定' / 'データプリント'
constexpr int kSender = 7;             // '差出設定'
} // namespace seedrow

// Creates the tables and the seed rows in one transaction. Refuses (throws
// DatabaseError) when the database already holds a SET_T row, so an
// existing practice is never replaced.
void createInitialDatabase(DbSession &session, const SeedTexts &texts);

// Gives a database that lacks them the starting rows of printing: each
// layout whose print kind has no row yet (and whose title is free), and the
// data print's settings when its text is empty. One transaction; the number
// of rows added or filled.
int addStartingPrintRows(DbSession &session, const SeedTexts &texts);

// What an opened database is brought up to: set once at start by the
// program (the print settings live above core); empty texts add nothing.
void setUpgradeSeedTexts(std::function<SeedTexts()> source);
SeedTexts upgradeSeedTexts();

// True when the database has its settings table (the initial database was made).
bool hasInitialDatabase(DbSession &session);

} // namespace quenlar
