/*
 * Maps paper names from print definitions to portrait sizes in 0.01 mm, each with the Qt page-size
 * id that matches it, and turns a PaperSize into a QPageSize.
 */
#include "platform/print/PaperSizes.h"

#include <QSizeF>

namespace quenlar {

PaperSize PostcardPaper()
{
    return {QStringLiteral("葉書"), 10000, 14800, QPageSize::Postcard};
}

PaperSize PaperForName(const QString &name)
{
    // Matched by containment, so every name holding the word is the postcard, and the name is kept
    // as given.
    if (name.contains(QStringLiteral("葉書")))
        return {name, 10000, 14800, QPageSize::Postcard};
    if (name == QStringLiteral("A4"))
        return {name, 21000, 29700, QPageSize::A4};
    if (name == QStringLiteral("B5"))
        return {name, 18200, 25700, QPageSize::JisB5};
    if (name == QStringLiteral("A5"))
        return {name, 14800, 21000, QPageSize::A5};
    if (name == QStringLiteral("B4"))
        return {name, 25700, 36400, QPageSize::JisB4};
    // The envelope a practice posts letters in (120 x 235 mm).
    if (name == QStringLiteral("長形3号"))
        return {name, 12000, 23500, QPageSize::EnvelopeChou3};
    // An unknown name gives width 0, so known() is false.
    return {};
}

QPageSize PageSizeOf(const PaperSize &paper)
{
    // A standard id is used directly. Only a Custom paper is built from its size: 12000 becomes
    // 120 mm.
    if (paper.pageSizeId != QPageSize::Custom)
        return QPageSize(paper.pageSizeId);
    return QPageSize(QSizeF(paper.width / 100.0, paper.height / 100.0), QPageSize::Millimeter, paper.name,
                     QPageSize::ExactMatch);
}

} // namespace quenlar
