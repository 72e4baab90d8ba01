#pragma once
// The foot of the designer's block and sender editors: Button1 (the
// confirming one, its caption given) and Button2 "キャンセル" side by side.

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace quenlar {

QHBoxLayout *AddEditorButtons(QWidget *window, QPushButton *&Button1, QPushButton *&Button2,
                              const QString &confirmCaption = QString());

} // namespace quenlar
