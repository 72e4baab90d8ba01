#pragma once
// The simple extraction window TDKanityusyutuinputF (window kind "簡易抽出",
// caption that of its setup): a patient
// found by id, reading, name, phone or a kana row, then taken to the data
// table, the extraction list, the phone book or a new appointment. The
// searches live in QuickExtraction; this window wires widgets to them.

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "records/extraction/QuickExtraction.h"

#include <QList>

#include <optional>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace quenlar {

class TDKanityusyutuinputF : public SpokenDialog
{
public:
    explicit TDKanityusyutuinputF(const WindowContext &context = WindowContext::ofRun(), QWidget *parent = nullptr);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FormActivate() override;

private:
    void searchEdit(QLineEdit *edit);
    void searchKana();
    // origin: the edit or kana table the search came from.
    void runSearch(const QuickSearch &search, QWidget *origin);
    // Hands the record the form wrote on to the opener, for its cursor.
    void answerWith(const std::optional<RecordRequest::Answer> &written);
    QString kanaCellText() const;
    // What entering the control says (empty for other controls).
    QString entrySpeech(QWidget *control) const;

    const WindowContext m_context;
    QuickExtractionSetup m_setup;
    QList<QLineEdit *> m_edits;
    QTableWidget *m_kana = nullptr;
    QPushButton *m_newPatient = nullptr;
    int m_date = 0;   // the day a new appointment starts at
};

} // namespace quenlar
