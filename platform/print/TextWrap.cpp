#include "platform/print/TextWrap.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

namespace quenlar {

namespace {

// Positions (UTF-16 offsets, 0 and the end excluded) where ICU allows a
// line to start, by the locale's rules. The iterators are made once per
// thread: making one loads its rules and dictionaries.
std::vector<int> breaksOf(const QString &text, bool phrases)
{
    thread_local std::unique_ptr<icu::BreakIterator> iterators[2];
    std::unique_ptr<icu::BreakIterator> &it = iterators[phrases ? 1 : 0];
    std::vector<int> out;
    if (!it) {
        UErrorCode status = U_ZERO_ERROR;
        it.reset(icu::BreakIterator::createLineInstance(
            icu::Locale(phrases ? "ja@lb=strict;lw=phrase" : "ja@lb=strict"), status));
        if (U_FAILURE(status))
            it.reset();
        if (!it)
            return out;
    }
    const icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    it->setText(u);
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
        if (p > 0 && p < text.size())
            out.push_back(p);
    return out;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == QChar(0x3000);
}

QString withoutTrailingBlanks(QString line)
{
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    return line;
}

} // namespace

bool MayNotStartLine(QChar c)
{
    static const QString forbidden = QStringLiteral(
        "、。，．・：；？！‼⁇⁈⁉ー―‐〜～ゝゞヽヾ々〻゛゜"
        "ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ"
        "ｧｨｩｪｫｯｬｭｮｰ､｡"
        "）］｝」』】〕〉》〗〙〟’”｠»"
        ",.:;?!)]}%");
    return forbidden.contains(c) || c.isLowSurrogate() || c.category() == QChar::Mark_NonSpacing
           || c.category() == QChar::Mark_Enclosing || c.category() == QChar::Mark_SpacingCombining;
}

QStringList WrapText(const QString &text, int width, const std::function<int(const QString &)> &widthOf)
{
    if (text.isEmpty())
        return {text};
    // Candidate line starts by strength: 2 phrase, 1 line break, 0 between
    // characters.
    std::vector<int> strength(size_t(text.size()) + 1, -1);
    for (int i = 1; i < text.size(); ++i)
        if (!MayNotStartLine(text.at(i)))
            strength[size_t(i)] = 0;
    for (const int p : breaksOf(text, false))
        if (!MayNotStartLine(text.at(p)))
            strength[size_t(p)] = 1;
    for (const int p : breaksOf(text, true))
        if (strength[size_t(p)] == 1)
            strength[size_t(p)] = 2;
    strength[size_t(text.size())] = 3;

    QStringList lines;
    int start = 0;
    while (start < text.size()) {
        std::vector<int> ends;
        for (int end = start + 1; end <= text.size(); ++end)
            if (strength[size_t(end)] >= 0)
                ends.push_back(end);
        // The last end at which the line still fits (widths grow with the
        // line), then the strongest end up to it.
        qsizetype low = 0, high = qsizetype(ends.size()) - 1, fit = -1;
        while (low <= high) {
            const qsizetype mid = (low + high) / 2;
            if (widthOf(withoutTrailingBlanks(text.mid(start, ends[size_t(mid)] - start))) <= width) {
                fit = mid;
                low = mid + 1;
            } else {
                high = mid - 1;
            }
        }
        // A stronger break is taken only where the line keeps at least half
        // of what would fit.
        int end = ends.front();
        int strongest = -1;
        const int half = fit < 0 ? 0 : start + (ends[size_t(fit)] - start + 1) / 2;
        for (qsizetype i = fit; i >= 0; --i) {
            const int s = strength[size_t(ends[size_t(i)])];
            if (s > strongest && (strongest < 0 || ends[size_t(i)] >= half)) {
                strongest = s;
                end = ends[size_t(i)];
            }
        }
        lines << withoutTrailingBlanks(text.mid(start, end - start));
        start = end;
        while (start < text.size() && isBlank(text.at(start)))
            ++start;
    }
    return lines;
}

FittedText FitTextInBox(const QString &text, QChar separator, int charHeight, int boxWidth, int boxHeight,
                        int keepLinesDownTo, const TextWidthAt &widthAt)
{
    const QStringList given = text.split(separator, Qt::SkipEmptyParts);
    if (given.isEmpty() || charHeight <= 0)
        return {qMax(1, charHeight), given};
    // The given lines, set smaller until each fits the width.
    int h = charHeight;
    if (boxHeight > 0)
        h = qMin(h, boxHeight / int(given.size()));
    h = qMax(1, h);
    if (boxWidth > 0) {
        for (const QString &line : given) {
            const int w = widthAt(line, h);
            if (w > boxWidth)
                h = qMax(1, int(qint64(h) * boxWidth / w));
            while (h > 1 && widthAt(line, h) > boxWidth)
                h = h * 98 / 100;
        }
    }
    const FittedText kept{h, given};
    if (boxWidth <= 0 || boxHeight <= 0 || h >= qMin(keepLinesDownTo, charHeight))
        return kept;
    // Wrapped: the largest height at which the lines fit the box.
    for (int w = qMin(charHeight, boxHeight); w > h; w = qMin(w - 1, w * 98 / 100)) {
        QStringList lines;
        for (const QString &line : given) {
            lines += WrapText(line, boxWidth, [&](const QString &part) { return widthAt(part, w); });
            if (lines.size() * w > boxHeight)
                break;
        }
        if (lines.size() * w > boxHeight)
            continue;
        bool fits = true;
        for (const QString &line : lines)
            fits = fits && widthAt(line, w) <= boxWidth;
        if (fits)
            return {w, lines};
    }
    return kept;
}

} // namespace quenlar
