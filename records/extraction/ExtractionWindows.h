#pragma once
// The extraction windows: the simple extraction (TDKanityusyutuinputF,
// "簡易抽出"), the detailed extraction's condition input (TM_TyusyutuInputF,
// "抽出入力") and the result list (TM_TyusyutuItiranF, "抽出一覧表"). The
// searches, conditions and reads live in QuickExtraction,
// ExtractionConditions and ExtractionList; these windows wire widgets to them.

#include "core/widgets/SpokenWindow.h"
#include "records/extraction/ExtractionConditions.h"
#include "records/extraction/ExtractionList.h"
#include "records/extraction/QuickExtraction.h"

#include <QList>

class QComboBox;
class QLineEdit;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace quenlar {

class TDKanityusyutuinputF : public SpokenDialog
{
public:
    explicit TDKanityusyutuinputF(QWidget *parent = nullptr);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;

private:
    void searchEdit(QLineEdit *edit);
    void searchKana();
    void runSearch(const QuickSearch &search, const QString &spokenField);
    void speakKanaCell();

    QuickExtractionSetup m_setup;
    QList<QLineEdit *> m_edits;
    QTableWidget *m_kana = nullptr;
};

class TM_TyusyutuInputF : public SpokenDialog
{
public:
    explicit TM_TyusyutuInputF(QWidget *parent = nullptr);
    ~TM_TyusyutuInputF() override;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;

private:
    struct Control {
        int window = 1;
        QString field;
        QString kind;
        QLineEdit *from = nullptr;
        QLineEdit *to = nullptr;
        QComboBox *combo = nullptr;
    };
    void buildControls();
    void runExtraction();
    int recordKind() const;

    QComboBox *m_kind = nullptr;
    QComboBox *m_method = nullptr;
    QWidget *m_conditions = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<Control> m_controls;
    bool m_dropFlag = false;
};

class TM_TyusyutuItiranF : public SpokenDialog
{
public:
    explicit TM_TyusyutuItiranF(QWidget *parent = nullptr);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;

private:
    void fill();
    void fillSecond();
    void openRecord(const QString &command);
    void exportCsv();
    QTableWidget *currentGrid() const;
    static bool isMarked(QTableWidget *grid, int row);
    static void setMarked(QTableWidget *grid, int row, bool marked);
    void speakRow(QTableWidget *grid);

    int m_kind = 1;
    QString m_command;
    QString m_target;
    bool m_twoGrids = false;
    QStringList m_fields1;
    QStringList m_fields2;
    QTableWidget *m_grid1 = nullptr;
    QTableWidget *m_grid2 = nullptr;
};

void registerExtractionWindows();

} // namespace quenlar
