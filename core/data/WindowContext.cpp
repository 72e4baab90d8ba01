/*
 * Gathers the run's global session, computer settings, login and start-up record into one window
 * context.
 */
#include "core/data/WindowContext.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"

namespace quenlar {

WindowContext WindowContext::ofRun()
{
    return WindowContext{AD4->session(), kihon, loginSession, DBSeti};
}

} // namespace quenlar
