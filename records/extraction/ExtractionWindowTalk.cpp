#include "records/extraction/ExtractionWindowTalk.h"

#include "core/data/DataModule.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace quenlar::extractiontalk {

void say(const QString &text)
{
    if (AD4)
        AD4->Voice(text);
}

void tell(const QString &text)
{
    AppContext::instance().dialogs().message(text, QStringLiteral("確認"));
    say(text);
}

void tellDatabaseError(const DatabaseError &e)
{
    tell(operatorDatabaseMessage(e.message()));
}

QValidator *digitsValidator(QObject *parent, bool withHyphen)
{
    return new QRegularExpressionValidator(
        QRegularExpression(withHyphen ? QStringLiteral("[0-9０-９\\-]*") : QStringLiteral("[0-9０-９]*")), parent);
}

} // namespace quenlar::extractiontalk
