#pragma once
// A data module of the run (the global AD4) connected to a fresh initial
// database of the engine, for tests of code that works through AD4.

#include "support/DbTestFixture.h"

#include "core/data/DataModule.h"
#include "core/data/InitialDatabase.h"

namespace quenlar::test {

struct ConnectedModule {
    explicit ConnectedModule(const QString &engine)
        : db(engine)
    {
        if (!db.ok())
            return;
        createInitialDatabase(db.session());
        ad4.setConnectionParams(db.params());
        ad4.setProgramFolder(db.folder());
        connected = ad4.Connect();
        AD4 = &ad4;
    }
    ~ConnectedModule()
    {
        if (AD4 == &ad4)
            AD4 = nullptr;
    }
    TestDatabase db;
    TAD4 ad4;
    bool connected = false;
};

} // namespace quenlar::test

#define QUENLAR_OPEN_MODULE(var, engine)                                                            \
    quenlar::test::ConnectedModule var(engine);                                                     \
    QVERIFY2(var.db.ok(), qPrintable(var.db.error()));                                              \
    QVERIFY(var.connected)
