#pragma once
// The check-change table (TMain_chkhenjoF, window kind "チェック変更表"):
// every patient with the name, reading, active flag and check field 1;
// Space on a flag column switches it in user_t at once. The data table
// refills its patients afterwards when anything was written (OK flag).

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "records/datatable/CheckTableQueries.h"

namespace quenlar {

class SpokenGrid;

class TMain_chkhenjoF : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TMain_chkhenjoF(const WindowContext &context, QWidget *parent = nullptr);

    void GridSet();
    void DataHyoji();
    SpokenGrid *grid() const { return m_grid; }
    int rowCount() const { return int(m_kkids.size()); }
    const QList<CheckTableField> &fields() const { return m_fields; }
    // Switches the flag under the cursor (Space).
    void toggleCell();

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;

private:
    QString columnKinds() const;
    void speakRow(const QString &prefix);

    const WindowContext m_context;
    CheckTableQueries m_queries;
    QList<CheckTableField> m_fields;
    QList<int> m_kkids;
    SpokenGrid *m_grid = nullptr;
};

} // namespace quenlar
