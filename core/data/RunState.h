#pragma once
// The run state: what the windows and parts of one run of the program share
// and change as they go. Every piece is stored in RunState.cpp, next to the
// one reset that puts them all back to their values at program start, so a
// test case starts from a clean run. Each piece keeps the name the code has
// always used, declared beside its type:
//
//   kihon                                    core/data/ComputerSettings.h
//   loginSession                             core/data/LoginSession.h
//   DBSeti, basicDefinitionText,
//   basicDefinitionFile                      core/data/StartupRecord.h
//   AD4                                      core/data/DataModule.h
//   TeigiGdat                                core/data/FieldDefinitions.h
//   CommonPrintSettings, DisplayPeriodFrom,
//   DisplayPeriodTo                          core/data/ListSettings.h
//
// The main window's pointer (AMinmenuF) is not part of it: it is a window,
// set and cleared by the main window itself (core/shell/MainMenuWindow.h).
// A new piece of run state is stored in RunState.cpp and reset there.

namespace quenlar {

// Puts every piece of the run state back to its value at program start. The
// data module AD4 pointed at is not deleted: whoever made it owns it.
void ResetRunState();

} // namespace quenlar
