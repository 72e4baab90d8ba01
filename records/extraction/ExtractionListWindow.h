#pragma once
// The extraction result list (TM_TyusyutuItiranF, window kind "抽出一覧表",
// caption "詳細抽出　", the target and the count):
// the hits marked in this computer's work table in spoken grids. Patients,
// appointments and phone entries fill one grid; chief complaints and
// treatments either two linked grids (the patients with hits, then the hits
// of the patient at the cursor) or one grid that names the patient. Records
// are corrected and viewed through the record input form; checked rows go to
// a CSV file. Opened to choose a patient for a new appointment, Enter
// answers the patient's kkid. The reads and texts are ExtractionList's.

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "records/extraction/ExtractionList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace quenlar {

class SpokenGrid;

class TM_TyusyutuItiranF : public SpokenDialog
{
    Q_OBJECT

public:
    explicit TM_TyusyutuItiranF(const WindowContext &context = WindowContext::ofRun(), QWidget *parent = nullptr);

    // The command of a menu item's Tag; the keys call it too.
    void command(int tag);

    SpokenGrid *grid(int n) const;
    int currentGrid() const { return m_current; }
    bool twoGrids() const { return m_twoGrids; }
    // The menu item of a Tag (null when the window has none).
    QAction *action(int tag) const { return m_actions.value(tag); }
    // Writes the CSV export to the file (".csv" added to a bare name) after
    // the questions; false when nothing was written.
    bool exportCsvTo(const QString &fileName);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormActivate() override;

private:
    const WindowContext m_context;
    struct GridState {
        SpokenGrid *grid = nullptr;
        int window = 1;          // the record kind of its rows
        QStringList fields;      // the field of each column from 1
        ExtractionListing rows; // its rows: a first grid's learned block by block
        int marked = 0;
    };

    void buildGrid(int n);
    void applyWidths(int n);
    void storeWidth(int n, int column, int width);
    void fill(const QVariant &keepId = {});
    void fillSecond(const QVariant &keepId = {});
    // Shows the rows: a first grid's by its row source, the cells of the
    // small second grid given at once.
    void putRows(int n, const ExtractionListing &rows, const QVariant &keepId,
                 const QList<ExtractionListRow> &cells = {});
    void gridEnter(int n);
    void updateEnables();
    void updateCaption();
    void speakRow(const QString &prefix);
    void openRecord(const QString &command);
    void answerPatient();
    void exportCsv();
    ExtractionCsvGrid csvGrid(int n, bool markedOnly) const;
    QString fieldListText(int n) const;
    int rowCount(int n) const { return m_grids[n - 1].rows.size(); }

    int m_kind = 1;
    QString m_command;
    QString m_target;
    QString m_preface;           // said before the first caption
    QString m_workTable;         // the run's hits and the counts kept beside them
    bool m_twoGrids = false;
    bool m_chooser = false;      // choosing a patient for a new appointment
    bool m_sizing = false;
    bool m_refreshing = false;
    int m_current = 1;
    GridState m_grids[2];
    QHash<int, QAction *> m_actions;
};

} // namespace quenlar
