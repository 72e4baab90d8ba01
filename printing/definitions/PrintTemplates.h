#pragma once
// The print settings a new practice starts with: the common settings
// ('印刷設定' / '共通' MEMO1: the print kinds of the menus, a starting
// definition per print kind, sample record data per kind for the designer's
// preview, the layouts of the block editors), the starting layout rows and
// the data print's settings.

#include "core/data/InitialDatabase.h"

#include <QList>
#include <QString>

namespace quenlar {

// The whole common settings text.
QString DefaultCommonPrintSettings();
// The starting definition of one print kind (empty for an unknown kind).
QString DefaultPrintDefinition(const QString &kind);
// Sample record data of one print kind (with "[項目]" for the kinds with a table).
QString SamplePrintRecordData(const QString &kind);
// The layouts a new practice prints with on its first day, one for each
// print the windows make: postcard, labels, envelope, receipt, appointment
// receipt and the A4 itemised receipt. Each takes the practice's sender
// from its sender row; none carries a name of its own.
QList<StartingLayout> StartingLayouts();
// The data print's settings: A4, the patient's, complaint's and
// treatment's shown fields one line each.
QString DefaultDataPrintText();

} // namespace quenlar
