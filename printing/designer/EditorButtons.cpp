/*
 * Creates an editor's confirming and cancel buttons, hands both back through the reference
 * parameters, and returns them side by side in a new horizontal layout for the caller to place.
 */
#include "printing/designer/EditorButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace quenlar {

QHBoxLayout *AddEditorButtons(QWidget *window, QPushButton *&Button1, QPushButton *&Button2,
                              const QString &confirmCaption)
{
    Button1 = new QPushButton(confirmCaption, window);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("キャンセル"), window);
    Button2->setObjectName(QStringLiteral("Button2"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    return buttons;
}

} // namespace quenlar
