#pragma once
// Paper sizes of the print window, in hundredths of a millimetre (portrait).
// "葉書" and "官製葉書" are the Japanese postcard; "B5" and "B4" are the JIS
// sizes (182 x 257 and 257 x 364 mm), not the ISO ones; "長形3号" is the
// envelope (120 x 235 mm).

#include <QPageSize>
#include <QString>

namespace quenlar {

struct PaperSize {
    QString name;            // as the definition names it
    int width = 0;           // portrait width, 0.01 mm
    int height = 0;
    QPageSize::PageSizeId pageSizeId = QPageSize::Custom;
    bool known() const { return width > 0; }
};

// The postcard: the paper the print window starts with.
PaperSize PostcardPaper();
// The paper of a 用紙 value; an unknown name gives no size (known() false).
PaperSize PaperForName(const QString &name);
// The Qt page size of a paper.
QPageSize PageSizeOf(const PaperSize &paper);

} // namespace quenlar
