#pragma once
// The windows of the extraction, put into the dispatcher.

namespace quenlar {

// Puts the extraction's windows into the dispatcher: the simple extraction,
// the condition window and this list.
void registerExtractionWindows();

} // namespace quenlar
