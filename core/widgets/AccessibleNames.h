#pragma once
// A label linked to the control it names, so a screen reader reading the
// accessibility bus names the control by its field. A combo box needs it
// most: on this platform its accessible name is the value it holds, and the
// linked label is what names its field.

class QLabel;
class QWidget;

namespace quenlar {

// Links the label to the control. An ampersand in the label stays a
// character shown, never a shortcut key.
void linkLabel(QLabel *label, QWidget *control);

} // namespace quenlar
