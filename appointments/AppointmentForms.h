#pragma once
// The windows of the appointment book: registerAppointmentDialogs() puts
// the kinds "予定", "休診日設定" and "予定時患者一覧表設定" into the window
// dispatcher (the posting choice is made by the book itself). The main
// program calls it once at start; tests call it too.

namespace quenlar {

void registerAppointmentDialogs();

} // namespace quenlar
