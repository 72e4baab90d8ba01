#pragma once
// The CSV import window (TCSVInportF, caption "CSVインポート (file)"): one
// row per column of the file with a sample value and the field it goes to
// (Space and Shift+Space choose), whether the first line holds item names,
// a preview, and the import. The preview sheet TCSVKakuninhyoF lists the
// rows as they would be imported. Opened by the data table after the
// operator chose a file (its factory hook).

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

#include "records/csvimport/CsvImport.h"

class QAction;
class QComboBox;
class QMenuBar;
class QPushButton;
class QTableWidget;

namespace quenlar {

class SpokenGrid;

class TCSVInportF : public SpokenMainWindow
{
public:
    // Reads the file; a file that cannot be imported is reported and
    // nothing opens (nullptr).
    static TCSVInportF *open(const QString &fileName, int kind, const WindowContext &context = WindowContext::ofRun(),
                             QWidget *parent = nullptr);

    TCSVInportF(const QString &fileName, int kind, csvimport::CsvFile file, const WindowContext &context,
                QWidget *parent = nullptr);

    void GridSet();
    void CSVDataHyoji();
    void KanrenSentaku(bool backwards);
    void Button1Click(int tag);
    void henClick(int tag);
    // Runs the import, heard and given up as a long step; false (window
    // open) when given up or on an error (message shown).
    bool InportCon();

    QTableWidget *grid() const { return m_grid; }
    QComboBox *firstLineCombo() const { return m_combo; }
    const csvimport::Mapping &mapping() const { return m_mapping; }
    // Another file: read again; the grid, sample and caption are rebuilt.
    bool changeFile(const QString &fileName);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormActivate() override;

private:
    // Reads the file, heard and given up as a long step; false when the
    // operator gave it up.
    static bool readWithProgress(const QString &fileName, csvimport::CsvFile &file);
    void GridYmiage(const QString &prefix, int row, int column);
    QString cellText(int row, int column) const;
    void showRow(int row);

    const WindowContext m_context;
    QString m_fileName;
    int m_kind = 0;
    QString m_table;
    csvimport::CsvFile m_file;
    csvimport::Mapping m_mapping;
    QString m_opening;
    QTableWidget *m_grid = nullptr;
    QComboBox *m_combo = nullptr;
};

// The preview sheet: one row per line to import, "No" first. Space marks a
// row; the menus mark all, set the first choice and order of the lists,
// the enlargement and the colours. It changes nothing in the database but
// the settings it offers.
class TCSVKakuninhyoF : public SpokenDialog
{
public:
    // step hears the filling of the rows and may give it up (WorkCancelled).
    TCSVKakuninhyoF(const QStringList &titles, const QStringList &fields, const QList<QStringList> &rows,
                    const WindowContext &context = WindowContext::ofRun(), QWidget *parent = nullptr,
                    const WorkStep &step = {});
    SpokenGrid *grid() const { return m_grid; }
    QMenuBar *menu() const { return m_menuBar; }
    // The item of that object name in the menu bar.
    QAction *menuItem(const QString &name) const;
    int markedCount() const { return m_marked; }

    void henClick(int tag);
    void KakuDaiHenkoCon(int tag);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;

private:
    const WindowContext m_context;
    void fillRows(const QList<QStringList> &rows, const WorkStep &step = {});
    void applyWidths();
    void sortRows();
    void tickMenus();
    void markMenus();
    void speakRow(const QString &prefix);

    QString m_fieldList;
    int m_readingColumn = -1;
    int m_marked = 0;
    SpokenGrid *m_grid = nullptr;
    QMenuBar *m_menuBar = nullptr;
};

} // namespace quenlar
