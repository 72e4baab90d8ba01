#pragma once
// The small shared windows of the core: the input dialog, the list pickers,
// the notice, the start-up password window (and the pieces they share).
//
// registerCoreDialogs() puts their kinds into the window dispatcher; the main
// program calls it once at start, tests call it too.

#include <QString>

class QKeyEvent;
class QWidget;

namespace quenlar {

void registerCoreDialogs();

// Font and background colour of kihon on the control, once a colour scheme
// has set them (both 0 means none set: the control keeps its own colours).
void applyKihonColours(QWidget *control);

// The character a key stands for in the list searches: digits (the keypad's
// included, as their digit), capital letters A-Z; a null QChar for any other key.
QChar searchKeyChar(const QKeyEvent &event);

// The program folder of the start-up record, else the installation's one;
// without a trailing "/".
QString inputFormsProgramFolder();

// F1 of these windows: the help of the topic.
void showInputFormHelp(const QString &topic);

// The keys of a small window that has no others: Esc closes it, F1 opens
// the help of the topic.
void installCloseAndHelpKeys(QWidget *window, const QString &topic);

} // namespace quenlar
