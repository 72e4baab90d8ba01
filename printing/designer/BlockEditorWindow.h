#pragma once
// TInsatujyuusyoSetF, the block editor of the designer: the inputs of the
// sender-address or detail-table block laid out from their layout in the
// common print settings, and one column grid per column group of the
// detail table. The logic lives in BlockSettings; the designer creates this
// window itself, in a call of its own, and reads the block's data it answers.

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "printing/designer/BlockSettings.h"
#include "printing/designer/PrintLayoutDesign.h"

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quenlar {

class TInsatujyuusyoSetF : public SpokenDialog
{
public:
    // The block row of the layout titled so; handOver: the designer's sample
    // records (their "[項目]" names the columns); windowSettings: the print
    // settings whose "[<item>]" block lays the editor out. 決定 answers the
    // row's new data to the call the editor was made in.
    TInsatujyuusyoSetF(const QString &title, const DesignRow &row, const QString &handOver,
                       const QString &windowSettings, const WindowContext &context, QWidget *parent = nullptr);
    ~TInsatujyuusyoSetF() override;

    const BlockSettings &settings() const { return *m_settings; }
    // "決定:F5": answers the block's data and closes.
    void confirm();
    bool confirmEnabled() const;
    // The widget of input i (a line edit or a combo box).
    QWidget *input(int index) const { return m_inputs.value(index); }
    QTableWidget *grid(int index) const { return m_grids.value(index); }
    // Space on a grid cell: steps the alignment row, or opens the cell edit.
    void spaceOnGrid(int grid, bool forward);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void changed();
    void readInputs();
    void showSenderTexts();
    void fillGrid(int index);
    // What a grid cell says: its column (or セル高), its row and its text.
    QString cellWords(int index, int row, int column) const;
    bool arrowAtEdge(int index, int key);
    void speakFocus(QWidget *now);

    const WindowContext m_context;
    std::unique_ptr<BlockSettings> m_settings;
    QList<QWidget *> m_inputs;
    QList<QTableWidget *> m_grids;
    QPushButton *Button1 = nullptr;   // 決定:F5
    QPushButton *Button2 = nullptr;   // キャンセル
    bool m_filling = false;
    bool m_spokeCaption = false;
};

} // namespace quenlar
