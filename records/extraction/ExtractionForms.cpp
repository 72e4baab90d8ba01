#include "records/extraction/ExtractionForms.h"

#include "core/data/RecordWindowRequests.h"
#include "core/dialogs/FormDispatcher.h"
#include "records/extraction/ExtractionConditionsWindow.h"
#include "records/extraction/ExtractionListWindow.h"
#include "records/extraction/QuickExtractionWindow.h"

namespace quenlar {

void registerExtractionWindows()
{
    FormDispatcher &d = FormDispatcher::instance();
    // These windows read their request from their call.
    d.registerRequest<QuickExtractionRequest>([](const QuickExtractionRequest &) { return new TDKanityusyutuinputF; });
    d.registerForm(QStringLiteral("抽出入力"), [] { return new TM_TyusyutuInputF; });
    d.registerRequest<ExtractionListRequest>([](const ExtractionListRequest &) { return new TM_TyusyutuItiranF; });
}

} // namespace quenlar
