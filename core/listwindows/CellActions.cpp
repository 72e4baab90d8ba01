// The current cell's dialler and mail.
#include "core/listwindows/CellActions.h"

#include "core/data/DataModule.h"
#include "core/data/RecordWindowRequests.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/speech/GridSpeech.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

namespace quenlar {

namespace {

QString currentKind(const SpokenGrid *grid, const QString &columnKinds)
{
    // The kind of the current column, taken from columnKinds by its column index.
    return GridSpeech::columnField(columnKinds, grid->gridColumn());
}

QString currentText(const SpokenGrid *grid)
{
    return grid->cell(grid->gridColumn(), grid->gridRow());
}

} // namespace

QUrl MailUrlForCell(const QString &columnKind, const QString &cellText)
{
    // A non-email column still opens the mail program, with no recipient.
    if (!columnKind.contains(QStringLiteral("email"), Qt::CaseInsensitive))
        return QUrl(QStringLiteral("mailto:?subject="));
    // These characters are checked before the address reaches mailtoUrl.
    for (const QChar ch : cellText) {
        if (ch == u'?' || ch == u'&' || ch == u'\r' || ch == u'\n')
            return QUrl();
    }
    return mailtoUrl(cellText);
}

bool OpenMailForCell(const SpokenGrid *grid, const QString &columnKinds)
{
    if (!grid)
        return false;
    const QUrl url = MailUrlForCell(currentKind(grid, columnKinds), currentText(grid));
    // A refused address launches nothing and reports false.
    if (url.isEmpty())
        return false;
    return AppContext::instance().launcher().openUrl(url);
}

QString DialerNumberForCell(const QString &columnKind, const QString &cellText)
{
    // The match is case-insensitive and partial, so a column kind such as "Tel1" counts too.
    return columnKind.contains(QStringLiteral("tel"), Qt::CaseInsensitive) ? cellText : QString();
}

void OpenDialerForCell(const SpokenGrid *grid, const QString &columnKinds)
{
    if (!grid)
        return;
    // A request is sent even for a column that is not tel, with an empty number.
    openRequest(DialRequest{DialerNumberForCell(currentKind(grid, columnKinds), currentText(grid))});
}

} // namespace quenlar
