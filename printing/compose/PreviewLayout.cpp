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
            readDefinition();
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
        m_definitionRead = false;
    }
    const qsizetype head = m_headLines.size();
    // Controls changed into controls are read again in their places; any
    // other change (a row added, removed or of another form, or a reading
    // stopped by an error) reads the whole definition.
    bool inPlace = m_definitionRead && m_controlOf.size() == rowLines.size() && m_definitionError.isEmpty();
    QList<qsizetype> changed;
    m_lines.resize(head + rowLines.size());
    for (qsizetype i = 0; i < rowLines.size(); ++i) {
        if (i < m_rowLines.size() && m_rowLines.at(i) == rowLines.at(i))
            continue;
        m_lines[head + i] = ParseDefinitionLine(rowLines.at(i));
        changed << i;
        inPlace = inPlace && m_controlOf.at(i) >= 0 && m_lines.at(head + i).form == DefinitionLineForm::Control;
    }
    m_rowLines = rowLines;
    if (!inPlace) {
        readDefinition();
    } else {
        for (const qsizetype i : changed)
            m_definition.controls[m_controlOf.at(i)] = ReadControlRecord(m_lines.at(head + i));
    }
    return true;
}

void PreviewLayout::readDefinition()
{
    m_definition = ReadPrintDefinition(m_lines, &m_definitionError);
    m_definitionRead = true;
    // Read whole without an error, every control line made one control, in order.
    m_controlOf.clear();
    const qsizetype head = m_headLines.size();
    qsizetype control = 0;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const bool isControl = m_lines.at(i).form == DefinitionLineForm::Control;
        if (i >= head)
            m_controlOf << (isControl ? control : -1);
        if (isControl)
            ++control;
    }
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
