/*
 * Defines every shared run-state variable in one place, together with ResetRunState. The reset
 * assigns each structure a default value, clears the texts, nulls the data module pointer and
 * zeroes the period bounds.
 */
#include "core/data/RunState.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"

namespace quenlar {

TKihon kihon;
LoginSession loginSession;

DBSeti_r DBSeti;
QString basicDefinitionText;
QString basicDefinitionFile;

TAD4 *AD4 = nullptr;
Gdat TeigiGdat[kDefinitionWindowCount + 1];

// Declared in core/data/ListSettings.h; stored here so that the reset below
// reaches them.
QString CommonPrintSettings;
int DisplayPeriodFrom = 0;
int DisplayPeriodTo = 0;

void ResetRunState()
{
    kihon = TKihon{};
    loginSession = LoginSession{};
    DBSeti = DBSeti_r{};
    basicDefinitionText.clear();
    basicDefinitionFile.clear();
    AD4 = nullptr;
    // Every entry of TeigiGdat is reset, including the extra one beyond kDefinitionWindowCount.
    for (Gdat &entry : TeigiGdat)
        entry = Gdat{};
    CommonPrintSettings.clear();
    DisplayPeriodFrom = 0;
    DisplayPeriodTo = 0;
}

} // namespace quenlar
