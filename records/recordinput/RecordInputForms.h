#pragma once
// The record input form, put into the dispatcher.

namespace quenlar {

void registerRecordInputForm();

} // namespace quenlar
