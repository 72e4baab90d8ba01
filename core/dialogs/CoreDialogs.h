#pragma once
// The small shared windows of the core: the input dialog, the list pickers,
// the notice, the start-up password window (and the pieces they share).
//
// registerCoreDialogs() puts their kinds into the window dispatcher and hands
// the memo viewer to the data module and the help viewer to F1 of the window
// base; the main program calls it once at start, tests call it too.

#include <QString>

class QKeyEvent;
class QWidget;

namespace quenlar {

struct DBSeti_r;

void registerCoreDialogs();

// The character a key stands for in the list searches: digits (the keypad's
// included, as their digit), capital letters A-Z; a null QChar for any other key.
QChar searchKeyChar(const QKeyEvent &event);

// The program folder of the start-up record, else the installation's one;
// without a trailing "/".
QString inputFormsProgramFolder();
QString inputFormsProgramFolder(const DBSeti_r &startup);

} // namespace quenlar
