/*
 * Reads and rebuilds the data-print text with the ParamText section helpers. The getters look up
 * values in m_text as it stands. setChecked and setBlock rewrite it in place, and savedText builds
 * the full stored form from the window's inputs. blocksText is the one writer of "[n]"…"[END]"
 * blocks, used both for check changes and for saving.
 */
#include "printing/dataprint/DataPrintSettings.h"

#include "core/helpers/ParamText.h"

#include <cmath>

namespace quenlar {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kBasic = QStringLiteral("印刷基本");
} // namespace

namespace dataprint {

const QStringList &layoutKeys()
{
    static const QStringList keys = QString::fromUtf8("上余白,左余白,右余白,下余白,左右余白,タイトル,タイトル文字高さ,"
                                                      "文字高さ,高さ")
                                        .split(u',');
    return keys;
}

bool isLengthKey(const QString &key)
{
    // Only keys in layoutKeys count, so an empty or unknown key is no length, and neither is タイトル.
    return key != Title && layoutKeys().contains(key);
}

std::optional<QString> normaliseLength(const QString &text)
{
    bool ok = false;
    // ToAsciiForms runs first, so full-width digits such as "１２.５" parse as 12.5.
    const double value = ToAsciiForms(text).toDouble(&ok);
    // toDouble reads "nan" and "inf" too: no length on paper.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // The value is printed with two decimals: "3" becomes "3.00" and "-1" becomes "-1.00". The
    // sign is not checked.
    return QString::asprintf("%0.2f", value);
}

} // namespace dataprint

DataPrintSettings::DataPrintSettings(const QString &text)
    : m_text(text)
{
}

QString DataPrintSettings::paper() const
{
    return GetSectionValue(m_text, kBasic, dataprint::Paper, QStringLiteral("A4"));
}

QString DataPrintSettings::layoutValue(const QString &key) const
{
    // The default depends on the key: a length falls back to "0.00", and the title or any other
    // key falls back to empty.
    return GetSectionValue(m_text, kBasic, key, dataprint::isLengthKey(key) ? QStringLiteral("0.00") : QString());
}

QList<DataPrintField> DataPrintSettings::block(int n) const
{
    QList<DataPrintField> rows;
    // Lines without '=' are skipped. This includes blank lines and anything stray inside the
    // block.
    for (const QString &line : SplitLines(GetSectionBlock(m_text, QString::number(n), QStringLiteral("[]")))) {
        if (line.contains(u'='))
            rows << DataPrintField{GetPairName(line), GetPairValue(line)};
    }
    return rows;
}

void DataPrintSettings::setChecked(const DataPrintBlocks &checked)
{
    // The whole text is replaced, so the "[印刷基本]" section is gone. After this, paper() and
    // layoutValue() return their defaults until savedText is stored.
    m_text = blocksText(checked);
}

void DataPrintSettings::setBlock(int n, const QList<DataPrintField> &rows)
{
    QStringList lines;
    for (const DataPrintField &f : rows)
        lines << f.field + u'=' + StripLineBreaks(f.name);
    // Only block n is replaced. Line breaks inside names are stripped so that each pair stays on
    // one line.
    SetSectionBlock(m_text, QString::number(n), QStringLiteral("[]"), lines.join(kCrLf));
}

QString DataPrintSettings::blocksText(const DataPrintBlocks &blocks)
{
    QStringList texts;
    // Blocks past kGridCount are ignored. An empty grid writes no section but keeps its number, so
    // checks in grids 1 and 3 give "[1]" and "[3]" with no "[2]".
    for (int n = 1; n <= blocks.size() && n <= dataprint::kGridCount; ++n) {
        const QList<DataPrintField> &rows = blocks.at(n - 1);
        if (rows.isEmpty())
            continue;
        QStringList lines;
        lines << u'[' + QString::number(n) + u']';
        for (const DataPrintField &f : rows)
            lines << f.field + u'=' + StripLineBreaks(f.name);
        lines << QStringLiteral("[END]");
        texts << lines.join(kCrLf);
    }
    return texts.join(kCrLf);
}

std::optional<QString> DataPrintSettings::savedText(const QString &paper, const QMap<QString, QString> &values,
                                                    const DataPrintBlocks &blocks, QString *badKey)
{
    QStringList lines;
    lines << u'[' + kBasic + u']' << dataprint::Paper + u'=' + paper;
    // Keys are checked in layoutKeys order, and the first bad length stops the build. Values
    // missing from the map become empty, and an empty length is no number, so it fails too.
    for (const QString &key : dataprint::layoutKeys()) {
        QString value = StripLineBreaks(values.value(key));
        if (dataprint::isLengthKey(key)) {
            const std::optional<QString> length = dataprint::normaliseLength(value);
            if (!length) {
                if (badKey)
                    *badKey = key;
                return std::nullopt;
            }
            value = *length;
        }
        lines << key + u'=' + value;
    }
    // The blocks follow one CR LF. When no grid has fields, the text ends with that CR LF.
    return lines.join(kCrLf) + kCrLf + blocksText(blocks);
}

} // namespace quenlar
