#include "printing/compose/PreviewLayout.h"

namespace quenlar {

QString PreviewParameterText(const QString &kind, const QStringList &rowLines)
{
    PrintParameter p;
    p.shape = PrintParameter::Shape::Preview;
    p.kind = kind;
    p.definition = rowLines.join(QStringLiteral("\r\n"));
    return WritePrintParameter(p);
}

bool PreviewLayout::setLayout(const QString &kind, const QStringList &rowLines)
{
    // Read whole, a line break in a row would split it into other lines,
    // and an empty last row would be no line at all.
    for (const QString &line : rowLines) {
        if (line.isEmpty() || line.contains(u'\r') || line.contains(u'\n')) {
            m_rowLines.clear();
            m_lines = m_headLines;
            return false;
        }
    }
    if (!m_haveKind || kind != m_kind) {
        const QString head = PreviewParameterText(kind, {});
        m_parameter = ReadPrintParameter(head);
        m_parameter.definition.clear();
        m_headLines = ParseDefinitionText(head).lines;
        m_kind = kind;
        m_haveKind = true;
        m_rowLines.clear();
        m_lines = m_headLines;
    }
    const qsizetype head = m_headLines.size();
    m_lines.resize(head + rowLines.size());
    for (qsizetype i = 0; i < rowLines.size(); ++i) {
        if (i >= m_rowLines.size() || m_rowLines.at(i) != rowLines.at(i))
            m_lines[head + i] = ParseDefinitionLine(rowLines.at(i));
    }
    m_rowLines = rowLines;
    return true;
}

void PreviewLayout::setRecords(const QString &handOverText)
{
    if (m_haveRecords && handOverText == m_handOver)
        return;
    m_records = ParsePrintRecordData(handOverText);
    m_handOver = handOverText;
    m_haveRecords = true;
}

} // namespace quenlar
