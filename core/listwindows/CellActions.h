#pragma once
// What a list window does with its current cell: open the dialler or the
// mail program for it. The print of checked rows is the printing floor's
// (printing/definitions/CheckedRowsPrint.h).

#include <QString>
#include <QUrl>

namespace quenlar {

class SpokenGrid;

// The mailto address for a cell of a column of that kind: "mailto:" + the
// address for an email column, else an empty message ("mailto:?subject=").
// An address holding "?", "&" or a line break is refused (an empty URL), so
// a cell cannot add headers or recipients.
QUrl MailUrlForCell(const QString &columnKind, const QString &cellText);
// Opens the mail program through the shell-open service; false when the
// address was refused or nothing could open it.
bool OpenMailForCell(const SpokenGrid *grid, const QString &columnKinds);

// The number the dialler gets for a cell: the text of a tel column, else empty.
QString DialerNumberForCell(const QString &columnKind, const QString &cellText);
// Opens "電話設定" with the number of the cell.
void OpenDialerForCell(const SpokenGrid *grid, const QString &columnKinds);

} // namespace quenlar
