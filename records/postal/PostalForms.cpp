#include "records/postal/PostalForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/postal/PostalDictionaryWindow.h"

namespace quenlar {

void registerPostalDictionaryWindow()
{
    FormDispatcher::instance().registerForm(QStringLiteral("郵便辞書"), [] { return new TYoubin1F; });
}

} // namespace quenlar
