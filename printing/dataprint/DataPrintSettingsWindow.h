#pragma once
// The data-print settings Tdatainsatu_setF (window kind "データ印刷設定表",
// caption "データプリント印刷設定"): which fields of the patient, chief
// complaint and treatment grids the data table prints, in which order, and
// the listing's page layout. Tab "印刷項目設定" holds a selection grid per
// grid (Space checks a field), tab "レイアウト設定" a layout grid per grid
// (Ctrl+Up / Ctrl+Down move a field) and the layout inputs; Ctrl+Tab turns
// the page. The text is
// kept by DataPrintSettings and stored on closing.

#include "core/data/PrintRequests.h"
#include "core/data/WindowContext.h"
#include "printing/dataprint/DataPrintSettings.h"
#include "core/widgets/SpokenWindow.h"

#include <QList>
#include <QMap>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QTabWidget;

namespace quenlar {

class SettingsRows;
class SpokenGrid;

class Tdatainsatu_setF : public SpokenDialog
{
    Q_OBJECT
public:
    Tdatainsatu_setF(const DataPrintSettingsRequest &request, const WindowContext &context, QWidget *parent = nullptr);

    void FileClick(int tag);
    // Checks or unchecks a field of selection grid n (row from 1).
    void toggleCheck(int n, int row);
    bool isChecked(int n, int row) const;
    // Moves a row of layout grid n by one (-1 up, +1 down).
    void moveLayoutRow(int n, int row, int step);
    void showTab(int index);

    const DataPrintSettings &settings() const { return m_settings; }
    bool changed() const { return m_changed; }
    QTabWidget *PageControl1 = nullptr;
    QLabel *Label1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QComboBox *paperBox = nullptr;
    QMap<QString, QLineEdit *> layoutEdits;   // by layout key
    QList<SpokenGrid *> selectionGrids;       // element n-1 for grid n
    QList<SpokenGrid *> layoutGrids;

protected:
    // Ctrl+Tab turns the page wherever the focus is; Enter in a length
    // checks it and says it.
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    // Says an input or grid the operator moves to; checks a length left.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Asks whether to store the changes first.
    void closeEvent(QCloseEvent *event) override;
    // Puts the cursor in the first selection grid and says it.
    void FormActivate() override;

private:
    // This computer's settings rows on the window's session.
    SettingsRows settingsRows() const;
    void buildGrids();
    void fillLayoutInputs();
    void fillLayoutGrids();
    bool leaveLength(QLineEdit *edit);
    // An arrow, Home or End in a grid: moved and said; false for other keys.
    bool moveInGrid(SpokenGrid *grid, int key);
    QString keyOf(const QLineEdit *edit) const;
    DataPrintBlocks checkedBlocks() const;
    DataPrintBlocks layoutBlocks() const;
    bool store();

    const WindowContext m_context;
    DataPrintSettings m_settings;
    int m_windowCount = 3;
    QList<QList<DataPrintField>> m_fields;   // the shown fields of each grid
    QString m_textOnEntry;
    bool m_changed = false;
};

void registerDataPrintSettingsWindow();

} // namespace quenlar
