/*
 * Gives the two extraction windows one shared way to report a database error through tellThenSay,
 * and a validator that keeps their number edits to digits.
 */
#include "records/extraction/ExtractionWindowTalk.h"

#include "core/data/DataModule.h"
#include "core/speech/OperatorTalk.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace quenlar::extractiontalk {

void tellDatabaseError(const DatabaseError &e)
{
    tellThenSay(operatorDatabaseMessage(e.message()));
}

QValidator *digitsValidator(QObject *parent, bool withHyphen)
{
    // Half-width and full-width digits both pass, and the empty string matches too, so an edit can
    // always be cleared.
    return new QRegularExpressionValidator(
        QRegularExpression(withHyphen ? QStringLiteral("[0-9０-９\\-]*") : QStringLiteral("[0-9０-９]*")), parent);
}

} // namespace quenlar::extractiontalk
