/*
 * Registers one factory per appointment request type with the form dispatcher, each building a new
 * window from the request and the window context. Only the book's factory uses the request itself;
 * the closed-days and list-settings windows are built from the context alone.
 */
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
        [](const AppointmentBookRequest &request, const WindowContext &context) {
            return new TYoteiF(request, context);
        });
    dispatcher.registerRequest<ClosedDaysRequest>(
        [](const ClosedDaysRequest &, const WindowContext &context) { return new TYoteikyusinSetF(context); });
    dispatcher.registerRequest<AppointmentListSettingsRequest>(
        [](const AppointmentListSettingsRequest &, const WindowContext &context) {
            return new TYotei_add_kanjya_setF(context);
        });
}

} // namespace quenlar
