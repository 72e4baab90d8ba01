#include "records/phonebook/PhoneBookForms.h"

#include "core/dialogs/FormDispatcher.h"
#include "records/phonebook/DialWindow.h"
#include "records/phonebook/PhoneBookWindow.h"

namespace quenlar {

void registerPhoneBookWindows()
{
    FormDispatcher::instance().registerForm(QStringLiteral("電話帳"), [] { return new TTelF; });
    FormDispatcher::instance().registerForm(QStringLiteral("電話設定"), [] { return new TTelSetF; });
}

} // namespace quenlar
