/*
 * Registers the phone book's windows with the form dispatcher: a PhoneBookRequest builds a TTelF
 * from the request and the context, and a DialRequest builds a TTelSetF from the context alone.
 */
#include "records/phonebook/PhoneBookForms.h"

#include "core/data/RecordWindowRequests.h"
#include "core/dialogs/FormDispatcher.h"
#include "records/phonebook/DialWindow.h"
#include "records/phonebook/PhoneBookWindow.h"

namespace quenlar {

void registerPhoneBookWindows()
{
    FormDispatcher::instance().registerRequest<PhoneBookRequest>(
        [](const PhoneBookRequest &request, const WindowContext &c) { return new TTelF(request, c); });
    // The number to dial comes as the call's text.
    FormDispatcher::instance().registerRequest<DialRequest>(
        [](const DialRequest &, const WindowContext &c) { return new TTelSetF(c); });
}

} // namespace quenlar
