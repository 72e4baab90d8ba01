#pragma once
// The CSV import window (TCSVInportF, caption "CSVインポート (file)"): one
// row per column of the file with a sample value and the field it goes to
// (Space and Shift+Space choose), whether the first line holds item names,
// a preview, and the import. The preview sheet TCSVKakuninhyoF lists the
// rows as they would be imported. Opened by the data table after the
// operator chose a file (its factory hook).

#include "core/widgets/SpokenWindow.h"

#include "records/csvimport/CsvImport.h"

class QComboBox;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace quenlar {

class TCSVInportF : public SpokenMainWindow
{
public:
    // Reads the file; a file that cannot be imported is reported and
    // nothing opens (nullptr).
    static TCSVInportF *open(const QString &fileName, int kind, QWidget *parent = nullptr);

    TCSVInportF(const QString &fileName, int kind, csvimport::CsvFile file, QWidget *parent = nullptr);

    void GridSet();
    void CSVDataHyoji();
    void KanrenSentaku(bool backwards);
    void Button1Click(int tag);
    void henClick(int tag);
    // Runs the import; false (window open, message shown) on an error.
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
    void GridYmiage(const QString &prefix, int row, int column);
    QString cellText(int row, int column) const;
    void showRow(int row);

    QString m_fileName;
    int m_kind = 0;
    QString m_table;
    csvimport::CsvFile m_file;
    csvimport::Mapping m_mapping;
    QString m_opening;
    QTableWidget *m_grid = nullptr;
    QComboBox *m_combo = nullptr;
    QProgressBar *m_progress = nullptr;
};

class TCSVKakuninhyoF : public SpokenDialog
{
public:
    TCSVKakuninhyoF(const QStringList &titles, const QList<QStringList> &rows, QWidget *parent = nullptr);
    QTableWidget *grid() const { return m_grid; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;

private:
    QString rowSpeech(int row) const;
    QTableWidget *m_grid = nullptr;
};

// Hands the data table the factory that opens the import window.
void registerCsvImportWindow();

} // namespace quenlar
