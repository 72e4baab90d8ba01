/*
 * Registers a factory with the form dispatcher, so that each RecordRequest it dispatches opens a
 * new TMDatainputF built from that request and its window context.
 */
#include "records/recordinput/RecordInputForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/recordinput/RecordInputWindow.h"

namespace quenlar {

void registerRecordInputForm()
{
    FormDispatcher::instance().registerRequest<RecordRequest>(
        [](const RecordRequest &request, const WindowContext &c) { return new TMDatainputF(request, c); });
}

} // namespace quenlar
