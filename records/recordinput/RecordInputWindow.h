#pragma once
// The record input form (TMDatainputF, window kind "入力フォーム", caption
// the command and the record kind): the one
// editor of the five record kinds. It builds one labelled control per field
// of the kind's definitions, fills them for the command it was opened with,
// speaks every focus change and hands registration and deletion to
// RecordInputQueries. The rules live in RecordInput.

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "core/widgets/WidgetClasses.h"
#include "records/recordinput/RecordInput.h"
#include "records/recordinput/RecordInputQueries.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

namespace quenlar {

class TMDatainputF : public SpokenMainWindow
{
public:
    explicit TMDatainputF(const RecordRequest &request, const WindowContext &context = WindowContext::ofRun(),
                          QWidget *parent = nullptr);
    // Made outside a call: the request comes as the handed-over text.
    explicit TMDatainputF(const WindowContext &context = WindowContext::ofRun(), QWidget *parent = nullptr);
    ~TMDatainputF() override;

    // The command handler: 1 訂正, 2 登録, 3 削除, 5-8 edit commands,
    // 10 アイテムを開く, 12 重複チェック, 15 オートダイアル, 17 入力幅変更, 99 close.
    void Hensyu(int tag);

    const recordinput::Params &params() const { return m_params; }
    QString command() const { return m_params.command; }
    // The control built for a field; null when the form has none.
    QWidget *controlOf(const QString &field) const;
    QAction *menuAction(int tag) const;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    const WindowContext m_context;

    struct Entry {
        recordinput::FieldPlan plan;
        QLabel *label = nullptr;
        QLabel *unitLabel = nullptr;
        QLineEdit *edit = nullptr;
        QComboBox *combo = nullptr;
        QPlainTextEdit *memo = nullptr;
        QCheckBox *check = nullptr;
        QString listValue;   // clist: the ids
        int dateValue = 0;   // birthday1: the last valid entry
        bool storedCheck = false;
        QWidget *widget() const;
    };

    void start(const RecordRequest &request);
    void buildMenus();
    void buildControls();
    // The 選択設定 menu: the lists of the form's own fields.
    void buildSelectMenu();
    void selectListEdited(QAction *item);
    void prefill();
    // False (told why) when the record could not be read; an error the
    // same as `told` (the lists' just before) is not told again.
    bool loadRecord(const QString &told = {});
    void applyModeState();
    void fillCombo(Entry &entry, int selectedId, const QString &currentText);
    void fillDetailCombo(Entry &entry, int selectedId);
    void refillCombos();
    void changed();
    void focusEntered(Entry &entry);
    void enterPressed(Entry &entry);
    bool leaveEdit(Entry &entry);
    void speakEntry(const Entry &entry);
    QString valueText(const Entry &entry) const;
    QString entryText(const Entry &entry) const;
    void setEntryText(Entry &entry, const QString &text);
    void openItem();
    void showTimeRanges();
    void closedDayWarning();
    void updateEditCommands();

    void switchToCorrection();
    void registerRecord();
    void deleteRecord();
    void duplicateCheck();
    // The key the duplicate check passes over (0: none).
    int duplicateSkipId() const;

    Entry *entryOf(const QString &field);
    Entry *entryOfWidget(const QObject *widget);
    Entry *focusedEntry();
    recordinput::RecordOwner storedOwner();
    QList<QPair<QString, recordinput::FieldInput>> currentInputs() const;
    void rememberShownValues();

    recordinput::Params m_params;
    QString m_table;
    QString m_keyField;
    QString m_fieldList;
    QList<Entry> m_entries;
    QString m_timeline;
    QWidget *m_panel = nullptr;
    QMenu *m_selectMenu = nullptr;
    QMenu *m_timeMenu = nullptr;
    QList<QAction *> m_actions;
    int m_focused = -1;
    bool m_ready = false;
    // Set once the close is agreed: a field the window takes the focus from
    // as it goes is not checked.
    bool m_closeAgreed = false;
    QString m_reading;   // the input method's composition before conversion
    // What the controls held once the record was loaded, and the stored
    // texts: a correction writes only what changed.
    QHash<QString, QVariant> m_shownValues;
    QHash<QString, QString> m_storedTexts;
};

} // namespace quenlar
