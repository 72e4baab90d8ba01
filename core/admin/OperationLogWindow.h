#pragma once
// TASever_log_ViewF, the operation log viewer (kind "サーバーログ一覧表"):
// the rows of log_t of one day, week, month or year, read aloud row by row
// and cell by cell, with the shared date jumps, views, enlargement and
// colours of the period list windows.

#include "core/admin/OperationLog.h"
#include "core/admin/OperationLogQueries.h"
#include "core/data/WindowContext.h"
#include "core/widgets/ListWindow.h"

#include <QString>

#include <functional>

namespace quenlar {

class TASever_log_ViewF : public ListMainWindow
{
public:
    explicit TASever_log_ViewF(const WindowContext &context, QWidget *parent = nullptr);
    ~TASever_log_ViewF() override;

    void HensyuCon(int tag);
    SpokenGrid *grid() const { return m_grid; }
    int rowCount() const { return m_rowCount; }
    const LogViewSettings &settings() const { return m_settings; }
    // The cells of a row (1 the first) as the grid shows them.
    QStringList rowCells(int row) const;
    QString caption() const { return windowTitle(); }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;

private:
    OperationLogQueries queries() const { return OperationLogQueries(m_context.session); }
    void buildMenus();
    void checkMenus();
    void GridSet();
    void DataHyoji(bool speak = true);
    void GridYmiage(const QString &prefix, int firstColumn, int row);
    void GridUpDown(int key);
    void GridLeftRigth(int key);
    void GridHomeEnd(int key, bool ctrl);
    void Touroku_Hizuke_Move(bool up);
    // Stores the one setting the command changed, here and over the stored text.
    void logsetsave(const std::function<void(LogViewSettings &)> &change);
    void columnWidth();

    // The shared Tags.
    ListViewFields listViewFields() override;
    QList<SpokenGrid *> listGrids() override { return {m_grid}; }
    void checkListMenus() override { checkMenus(); }
    void applyListWidths() override { GridSet(); }
    std::optional<int> askJumpDate(int kind, const QString &caption) override;
    void viewChosen(int view) override;
    void listChanged(const ListChange &change) override;

    const WindowContext m_context;
    SpokenGrid *m_grid = nullptr;
    LogViewSettings m_settings;
    int m_rowCount = 0;
    bool m_applyingWidths = false;
    bool m_widthsKept = false;
    QMenu *m_hizukehen = nullptr;
};

// Puts the kind "サーバーログ一覧表" into the window dispatcher.
void registerOperationLogWindow();

} // namespace quenlar
