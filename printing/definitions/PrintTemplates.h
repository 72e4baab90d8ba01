#pragma once
// The common print settings a new practice starts with ('印刷設定' / '共通'
// MEMO1): the print kinds of the menus, a starting definition per print
// kind, sample record data per kind for the designer's preview, and the
// layouts of the sender-address and detail-table block editors.

#include <QString>

namespace quenlar {

// The whole common settings text.
QString DefaultCommonPrintSettings();
// The starting definition of one print kind (empty for an unknown kind).
QString DefaultPrintDefinition(const QString &kind);
// Sample record data of one print kind (with "[項目]" for the kinds with a table).
QString SamplePrintRecordData(const QString &kind);

} // namespace quenlar
