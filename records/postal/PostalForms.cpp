/*
 * Registers a dispatcher factory that opens a new TYoubin1F for each PostalRequest, ignoring what
 * the request holds.
 */
#include "records/postal/PostalForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/postal/PostalDictionaryWindow.h"

namespace quenlar {

void registerPostalDictionaryWindow()
{
    FormDispatcher::instance().registerRequest<PostalRequest>([](const PostalRequest &) { return new TYoubin1F; });
}

} // namespace quenlar
