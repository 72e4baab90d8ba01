#pragma once
// The real dialogs and file choosers of a program with windows: Qt's message
// boxes and file dialogs, kept apart from AppContext so the layer below the
// widgets links without Qt Widgets. Without a QApplication they behave as
// the console ones (standard error, the careful answer, no chooser).

#include "platform/AppContext.h"

#include <memory>

namespace quenlar {

std::unique_ptr<Dialogs> makeMessageBoxDialogs();
std::unique_ptr<FileChooser> makeQtFileChooser();

// Makes them the real services of the run (what setDialogs(nullptr) and
// setFileChooser(nullptr) give back) and puts them in place.
void installWidgetServices();

} // namespace quenlar
