/*
 * Registers a factory with the dispatcher so that the window kind カレンダー opens a new almanac window
 * built on the dispatcher's context.
 */
#include "records/almanac/AlmanacForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/almanac/AlmanacWindow.h"

namespace quenlar {

void registerAlmanacWindow()
{
    FormDispatcher::instance().registerForm(QStringLiteral("カレンダー"),
                                            [] { return new TCalenderF(FormDispatcher::instance().context()); });
}

} // namespace quenlar
