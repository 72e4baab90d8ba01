#pragma once
// A data module of the run (the global AD4) connected to a fresh database of
// the engine, for tests of code that works through AD4. Without options the
// database is the initial database; the options say what else the case needs:
//
//   QUENLAR_OPEN_MODULE(m, engine);
//   QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly().withFreshCaches());
//   QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));

#include "support/DbTestFixture.h"

#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/InitialDatabase.h"
#include "setup/SeedTexts.h"
#include "core/data/SelectionLists.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "platform/db/Schema.h"

namespace quenlar::test {

enum class ModuleTables {
    InitialDatabase, // every lasting table and the seed rows
    LastingOnly,     // the lasting tables, empty
};

// What the database holds and whose it is; set by the chained calls.
struct ModuleOptions {
    ModuleTables tables = ModuleTables::InitialDatabase;
    // The long texts of the seed rows (the default definitions and widths among them).
    SeedTexts seedTexts = defaultSeedTexts();
    // Not empty: this computer takes the template row ("定義設定" with an
    // empty s) with the seed definitions and widths, and the start-up record
    // names it as this computer.
    QString computer;
    // Empties the selection-list caches and the field definitions (TeigiGdat)
    // an earlier case left behind.
    bool freshCaches = false;
    // Where the SQLite file goes; empty: the fixture's temporary folder.
    QString sqlitePath;
    // The data module's program folder; empty: the database's temporary folder.
    QString programFolder;
    int mode = 0;
    // False: the data module only knows where to connect (the code under test connects).
    bool connect = true;

    ModuleOptions &lastingTablesOnly()
    {
        tables = ModuleTables::LastingOnly;
        return *this;
    }
    ModuleOptions &claimedBy(const QString &name)
    {
        computer = name;
        return *this;
    }
    ModuleOptions &withFreshCaches()
    {
        freshCaches = true;
        return *this;
    }
    ModuleOptions &sqliteFileAt(const QString &path)
    {
        sqlitePath = path;
        return *this;
    }
    ModuleOptions &inProgramFolder(const QString &folder)
    {
        programFolder = folder;
        return *this;
    }
    ModuleOptions &inMode(int value)
    {
        mode = value;
        return *this;
    }
    ModuleOptions &unconnected()
    {
        connect = false;
        return *this;
    }
};

struct ConnectedModule {
    explicit ConnectedModule(const QString &engine, const ModuleOptions &options = ModuleOptions())
        : db(engine, options.sqlitePath)
        , computer(options.computer)
    {
        if (!db.ok()) {
            m_error = db.error();
            return;
        }
        try {
            if (options.tables == ModuleTables::InitialDatabase)
                createInitialDatabase(db.session(), options.seedTexts);
            else
                schema::createLastingTables(db.session());
            if (!computer.isEmpty())
                rows().claimDefinitionTemplate(options.seedTexts.definitionText, options.seedTexts.widthText);
        } catch (const DatabaseError &e) {
            m_error = e.message();
            return;
        }
        if (!computer.isEmpty())
            DBSeti.computerSettingName = computer;
        if (options.freshCaches) {
            ClearSelectionListCaches();
            for (Gdat &entry : TeigiGdat)
                entry = Gdat{};
        }
        ad4.setConnectionParams(db.params());
        ad4.setProgramFolder(options.programFolder.isEmpty() ? db.folder() : options.programFolder);
        ad4.setMode(options.mode);
        AD4 = &ad4;
        if (options.connect && !ad4.Connect()) {
            m_error = QStringLiteral("the data module did not connect");
            return;
        }
        m_ready = true;
    }
    ~ConnectedModule()
    {
        if (AD4 == &ad4)
            AD4 = nullptr;
    }

    // The settings rows, with this computer's own row.
    SettingsRows rows() { return SettingsRows(db.session(), computer); }

    bool ready() const { return m_ready; }
    const QString &error() const { return m_error; }

    TestDatabase db;
    TAD4 ad4;
    QString computer;

private:
    QString m_error;
    bool m_ready = false;
};

} // namespace quenlar::test

#define QUENLAR_OPEN_MODULE(var, ...)                                                               \
    quenlar::test::ConnectedModule var(__VA_ARGS__);                                                \
    QVERIFY2(var.ready(), qPrintable(var.error()))
