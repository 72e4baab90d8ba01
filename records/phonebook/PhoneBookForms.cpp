#include "records/phonebook/PhoneBookForms.h"

#include "core/data/RecordWindowRequests.h"
#include "core/dialogs/FormDispatcher.h"
#include "records/phonebook/DialWindow.h"
#include "records/phonebook/PhoneBookWindow.h"

namespace quenlar {

void registerPhoneBookWindows()
{
    FormDispatcher::instance().registerRequest<PhoneBookRequest>([](const PhoneBookRequest &request) { return new TTelF(request); });
    // The number to dial comes as the call's text.
    FormDispatcher::instance().registerRequest<DialRequest>([](const DialRequest &) { return new TTelSetF; });
}

} // namespace quenlar
