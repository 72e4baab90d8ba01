/*
 * Registers the three extraction windows with the form dispatcher. The quick extraction and the
 * extraction list open from typed requests, while the condition window opens by its caption "抽出入力"
 * with the dispatcher's current context. This must run before the dispatcher opens any of them.
 */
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
    d.registerRequest<QuickExtractionRequest>(
        [](const QuickExtractionRequest &, const WindowContext &c) { return new TDKanityusyutuinputF(c); });
    d.registerForm(QStringLiteral("抽出入力"),
                   [] { return new TM_TyusyutuInputF(FormDispatcher::instance().context()); });
    d.registerRequest<ExtractionListRequest>(
        [](const ExtractionListRequest &, const WindowContext &c) { return new TM_TyusyutuItiranF(c); });
}

} // namespace quenlar
