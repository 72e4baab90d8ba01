#pragma once
// What the designer's live preview reads from the layout it shows, kept
// between redraws: a move of one control changes one row, so only that
// row's line is parsed and read again, and the parameter head and the
// record data are read once. The parts read stand exactly for the
// parameter text written from the same kind and rows.

#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/PrintRecordData.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

// The preview's parameter text of a kind and its rows' lines.
QString PreviewParameterText(const QString &kind, const QStringList &rowLines);

class PreviewLayout
{
public:
    // The layout of a print kind as one definition line per row. False when
    // the parts cannot stand for the text (a row's line holds a line
    // break, or is empty): the caller reads PreviewParameterText() whole.
    bool setLayout(const QString &kind, const QStringList &rowLines);
    // The record data; read again only when its text changed.
    void setRecords(const QString &handOverText);

    // The parameter read (its definition text left out: the lines stand for it).
    const PrintParameter &parameter() const { return m_parameter; }
    // Every line of parameterText(), parsed.
    const QList<DefinitionLine> &lines() const { return m_lines; }
    // The definition read from lines(), and the error that stopped the reading.
    const PrintDefinition &definition() const { return m_definition; }
    const QString &definitionError() const { return m_definitionError; }
    const PrintRecordData &records() const { return m_records; }

private:
    void readDefinition();

    QString m_kind;
    bool m_haveKind = false;
    PrintParameter m_parameter;
    QList<DefinitionLine> m_headLines;
    QStringList m_rowLines;
    QList<DefinitionLine> m_lines;   // the head's, then one per row
    PrintDefinition m_definition;
    QString m_definitionError;
    bool m_definitionRead = false;
    // Per row, its control's index in m_definition.controls (-1: no control).
    QList<qsizetype> m_controlOf;
    QString m_handOver;
    bool m_haveRecords = false;
    PrintRecordData m_records;
};

} // namespace quenlar
