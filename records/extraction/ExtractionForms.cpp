#include "records/extraction/ExtractionForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/extraction/ExtractionConditionsWindow.h"
#include "records/extraction/ExtractionListWindow.h"
#include "records/extraction/QuickExtractionWindow.h"

namespace quenlar {

void registerExtractionWindows()
{
    FormDispatcher &d = FormDispatcher::instance();
    d.registerForm(QStringLiteral("簡易抽出"), [] { return new TDKanityusyutuinputF; });
    d.registerForm(QStringLiteral("抽出入力"), [] { return new TM_TyusyutuInputF; });
    d.registerForm(QStringLiteral("抽出一覧表"), [] { return new TM_TyusyutuItiranF; });
}

} // namespace quenlar
