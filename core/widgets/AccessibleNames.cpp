#include "core/widgets/AccessibleNames.h"

#include <QLabel>

namespace quenlar {

void linkLabel(QLabel *label, QWidget *control)
{
    if (!label || !control || label->buddy() == control)
        return;
    // A label with a buddy takes "&" for a mnemonic: doubled, it is shown as before.
    if (!label->buddy() && label->textFormat() != Qt::RichText && label->text().contains(u'&'))
        label->setText(label->text().replace(u'&', QStringLiteral("&&")));
    label->setBuddy(control);
}

} // namespace quenlar
