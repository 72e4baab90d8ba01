#include "appointments/AppointmentForms.h"

#include "appointments/AppointmentListSettingsWindow.h"
#include "appointments/AppointmentRequests.h"
#include "appointments/ClosedDaysWindow.h"
#include "appointments/AppointmentBookWindow.h"
#include "core/dialogs/FormDispatcher.h"

namespace quenlar {

void registerAppointmentDialogs()
{
    auto &dispatcher = FormDispatcher::instance();
    dispatcher.registerRequest<AppointmentBookRequest>(
        [](const AppointmentBookRequest &request) { return new TYoteiF(request); });
    dispatcher.registerRequest<ClosedDaysRequest>([](const ClosedDaysRequest &) { return new TYoteikyusinSetF; });
    dispatcher.registerRequest<AppointmentListSettingsRequest>(
        [](const AppointmentListSettingsRequest &) { return new TYotei_add_kanjya_setF; });
}

} // namespace quenlar
