#pragma once
// Page composition of the print window (TinsatuF), without widgets: reads
// the parameter text, the print record data and the definition, computes
// the page geometry and builds every page of the job into a PrintDocument
// with one of four builders: cells (postcards, labels, envelopes,
// receipts), the receipt with details, the claim form "帳票1" and the plain
// listing of the data table.

#include "platform/print/PrintDocument.h"
#include "printing/compose/ComposedDrawings.h"
#include "printing/definitions/PrintDefinition.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/PrintRecordData.h"

#include <QString>

#include <functional>
#include <optional>

namespace quenlar {

struct PrintGeometry {
    int paperWidth = 0, paperHeight = 0;
    int printableWidth = 0, printableHeight = 0;
    int detailWidth = 0, detailHeight = 0;
    int cellWidth = 0, cellHeight = 0;
    int detailRowsPerCell = 0;
    int tableHeight = 0, tableWidth = 0;
};

// What the composer asks of the world outside.
struct PrintComposerServices {
    // MEMO1 of the "差出設定" row of that name (empty when none).
    std::function<QString(const QString &senderName)> senderText;
    // The start cell (1 .. maxCell); nothing when the question was cancelled.
    std::function<std::optional<int>(int maxCell)> askStartCell;
    // Shows a message to the operator.
    std::function<void(const QString &text)> message;
    // The folder of pictures.
    QString imageFolder;
    // Hears the pages made ahead (records done of all) and may give the
    // composition up (WorkCancelled). Pages made as they are printed are
    // heard by the printing instead.
    WorkStep step;
};

class PrintComposer
{
public:
    PrintComposer(PrintDocument &document, PrintComposerServices services);

    // Creation steps: check mode, kind, records, definition, geometry.
    void read(const QString &parameterText, const QString &handOverText);
    // The same from its parts read already: the parameter, every line of
    // the parameter text parsed (none for a listing) and the record data.
    void read(const PrintParameter &parameter, const QList<DefinitionLine> &lines, const PrintRecordData &records);
    // The same with the definition read already, and the error that
    // stopped its reading (empty when none).
    void read(const PrintParameter &parameter, const PrintDefinition &definition, const QString &error,
              const PrintRecordData &records);
    // Drawings kept from earlier compositions, taken where nothing they
    // are made from changed (none: every control is composed).
    void setComposedDrawings(ComposedDrawings *drawings) { m_drawings = drawings; }
    // Builds the job's pages (the plain listing too); the document always
    // ends with at least one page.
    void compose();
    void setStep(WorkStep step) { m_services.step = std::move(step); }
    // Builds the pages of a definition's print kind.
    void BuildPrintPages();
    void BuildListing();

    bool checkMode() const { return m_checkMode; }
    bool isListing() const { return m_parameter.shape == PrintParameter::Shape::Listing; }
    const QString &kind() const { return m_parameter.kind; }
    const PrintDefinition &definition() const { return m_definition; }
    const PrintGeometry &geometry() const { return m_geometry; }
    const PrintRecordData &records() const { return m_records; }
    // The conversion error of the definition, or the first drawing error.
    const QString &error() const { return m_error; }
    // True when the definition lays anything out: a control or a block.
    bool hasLayout() const;
    // True when a page carries anything beyond its paper-edge hairline.
    bool hasInk() const;
    // The names of the controls (the blocks by "差出住所" and "明細設定")
    // whose text the pages made so far set smaller than readable, in
    // layout order of first finding.
    const QStringList &crampedTexts() const { return m_cramped; }
    // The status-bar texts of check mode.
    QStringList statusTexts() const;

    // Cell c (from 1) of a page: its origin.
    QPoint cellOrigin(int cell) const;
    static bool isOneRecordKind(const QString &kind);
    static bool isCellKind(const QString &kind);

private:
    struct DrawError {
        QString text;
    };

    void computeGeometry();
    void buildCells();
    void buildItemisedReceipts();
    void buildClaimForms();
    void drawControls(int x0, int y0, const PrintRecord &record);
    // One control at (x, y); columnEnd is where a vertical column must end.
    void drawControl(const ControlRecord &c, int x, int y, QString text, int columnEnd, bool postcard);
    void drawBackgrounds();
    void drawSender(int x0, int y0);
    void drawSenderParts(int x0, int y0);
    void drawCellGuides();
    void drawOneRecordGuides();
    bool drawDetailTable(int x0, int y0, const PrintRecord &record, int &nextLine);
    QString senderPartText(const SenderPart &part) const;
    // The bottom of the cell (or the printable area) a drawing at y0 belongs to.
    int areaBottom(int y0) const;
    // Where a vertical control's column must end: its cell's bottom, or
    // above the first control below it that shares its column.
    int columnBottom(const ControlRecord &column, int y0) const;
    // Text of a control's box: lines kept apart, set smaller until it fits.
    void drawFittedText(int x, int y, bool bold, const QString &text, const QString &face, int vAlign, int hAlign,
                        int charHeight, int boxHeight, int boxWidth);
    // A detail cell's text inside the cell's rules, indented on its aligned
    // side by indent: as large as it fits, on more lines where the row
    // holds them larger; never cut.
    void drawCellText(int x, int y, const QString &text, const QString &face, int hAlign, int charHeight,
                      int rowHeight, int width, int indent = 0);
    void noteCramped(const QString &name);
    // The pages a receipt with details takes for one record.
    int itemisedPageCount(const PrintRecord &record) const;
    QString headingName(int column) const;
    void fail(const QString &text);

    PrintDocument &m_doc;
    PrintComposerServices m_services;
    PrintParameter m_parameter;
    PrintDefinition m_definition;
    PrintRecordData m_records;
    PrintGeometry m_geometry;
    QString m_senderMemo;
    QString m_error;
    QStringList m_cramped;
    bool m_checkMode = false;
    bool m_readFailed = false;
    ComposedDrawings *m_drawings = nullptr;
};

} // namespace quenlar
