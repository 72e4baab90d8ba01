#include "records/recordinput/RecordInputForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/recordinput/RecordInputWindow.h"

namespace quenlar {

void registerRecordInputForm()
{
    FormDispatcher::instance().registerForm(QStringLiteral("入力フォーム"), [] { return new TMDatainputF; });
}

} // namespace quenlar
