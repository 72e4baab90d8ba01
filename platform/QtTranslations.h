#pragma once
// Qt's own texts (the print and file dialogs, their buttons, the context
// menus of edits) in Japanese: the translations Debian ships for Qt are
// loaded into the application once at start.

namespace quenlar {

// Loads Qt's Japanese translations into the running application; true when
// they were found. Calling it again does nothing more.
bool installQtJapaneseTranslations();

} // namespace quenlar
