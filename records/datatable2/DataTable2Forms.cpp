/*
 * Puts data table 2 into the form dispatcher, which builds its window with the dispatcher's
 * current context whenever asked.
 */
#include "records/datatable2/DataTable2Forms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/datatable2/DataTable2Window.h"

namespace quenlar {

void registerDataTable2Window()
{
    FormDispatcher::instance().registerForm(QStringLiteral("データ表2"), [] {
        return new TMDatehyo2F(FormDispatcher::instance().context());
    });
}

} // namespace quenlar
