// The detailed extraction's condition window.

#include "records/extraction/ExtractionConditionsWindow.h"
#include "records/extraction/ExtractionWindowTalk.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FormRequests.h"
#include "core/data/RecordWindowRequests.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/InputCheckControls.h"
#include "core/widgets/InputWidths.h"
#include "core/widgets/WorkProgress.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Schema.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quenlar {

using namespace extractiontalk;

// The list caches are loaded before buildControls fills the combos from them. A database error is
// told, and the window is built anyway with whatever the caches hold.
TM_TyusyutuInputF::TM_TyusyutuInputF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("M_TyusyutuInputF"), QStringLiteral("抽出入力"), parent)
    , m_context(context)
{
    setWindowTitle(QStringLiteral("抽出入力"));
    try {
        // The list combo boxes are filled from the caches.
        LoadEtcLists();
        LoadMlistbLists(false);
        LoadSingleEtcList(QStringLiteral("clist1"));
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *kindLabel = new QLabel(QStringLiteral("抽出対象"), this);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("ComboBox1"));
    m_kind->setAccessibleName(kindLabel->text());
    // Items 1 to 5 of TeigiGdat; combo index i stands for record kind i + 1 (see recordKind).
    for (int n = 1; n <= 5; ++n)
        m_kind->addItem(TeigiGdat[n].windowTitle);
    auto *methodLabel = new QLabel(QStringLiteral("抽出方法"), this);
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("ComboBox2"));
    m_method->setAccessibleName(methodLabel->text());
    // Index 0 means every condition must match; runExtraction reads it that way.
    m_method->addItems({QStringLiteral("全て一致"), QStringLiteral("どれか一致")});
    auto *runButton = new QPushButton(QStringLiteral("抽出実行"), this);
    runButton->setAccessibleName(runButton->text());
    auto *clearButton = new QPushButton(QStringLiteral("条件クリア"), this);
    clearButton->setAccessibleName(clearButton->text());
    for (QWidget *w : {static_cast<QWidget *>(kindLabel), static_cast<QWidget *>(m_kind),
                       static_cast<QWidget *>(methodLabel), static_cast<QWidget *>(m_method),
                       static_cast<QWidget *>(runButton), static_cast<QWidget *>(clearButton)})
        top->addWidget(w);
    // The filter lets eventFilter speak these controls on focus; condition controls get it in fit.
    for (QWidget *w : {static_cast<QWidget *>(m_kind), static_cast<QWidget *>(m_method),
                       static_cast<QWidget *>(runButton), static_cast<QWidget *>(clearButton)})
        w->installEventFilter(this);
    auto *menuBar = new QMenuBar(this);
    // The tag is stored as the action's data, and an empty key leaves the action without a
    // shortcut.
    auto addItem = [this](QMenu *menu, const QString &caption, int tag, const QKeySequence &key,
                          const std::function<void()> &run) {
        QAction *a = menu->addAction(caption);
        a->setData(tag);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    QMenu *file = menuBar->addMenu(QStringLiteral("ファイル(&F)"));
    addItem(file, QStringLiteral("抽出条件入力終了(&X)"), 99, {}, [this] { close(); });
    QMenu *edit = menuBar->addMenu(QStringLiteral("編集(&H)"));
    // The order cut, copy, paste, select all must match the states array in updateEditEnables,
    // which indexes m_editActions by position.
    const struct { const char *caption; const char *word; int tag; QKeySequence key; } edits[] = {
        {"切り取り(&T)", "切り取り", 5, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"コピー(&C)", "コピー", 6, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"貼り付け(&P)", "貼り付け", 7, QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"すべて選択(&S)", "全て選択", 8, QKeySequence(Qt::CTRL | Qt::Key_A)}};
    for (const auto &e : edits) {
        const QString word = QString::fromUtf8(e.word);
        const int tag = e.tag;
        QAction *a = addItem(edit, QString::fromUtf8(e.caption), tag, e.key, [this, word, tag] {
            // Acts on the control the operator last focused, since the menu can hold the focus. It
            // falls back to the focus widget when nothing is tracked, as after buildControls.
            RunEditCommand(m_focused ? m_focused.data() : QApplication::focusWidget(), tag);
            say(word);
        });
        m_editActions << a;
    }
    // The word list has no action here; the key is kept from the other input windows.
    addItem(edit, QStringLiteral("単語リストを開く"), 10, QKeySequence(Qt::CTRL | Qt::Key_F4), [] {});
    // Enable states are worked out again each time the menu opens.
    connect(edit, &QMenu::aboutToShow, this, [this] { updateEditEnables(); });
    QMenu *run = menuBar->addMenu(QStringLiteral("抽出実行"));
    addItem(run, QStringLiteral("抽出実行"), 1, QKeySequence(Qt::Key_F5), [this] { runExtraction(); });
    addItem(run, QStringLiteral("抽出条件クリア"), 2, {}, [this] { buildControls(); });
    QMenu *setting = menuBar->addMenu(QStringLiteral("環境設定"));
    QMenu *display = setting->addMenu(QStringLiteral("主訴・施術抽出時一覧表"));
    QAction *one = addItem(display, QStringLiteral("1つの表に表示"), 21, {}, [] {});
    QAction *two = addItem(display, QStringLiteral("2つの表に表示"), 22, {}, [] {});
    one->setCheckable(true);
    two->setCheckable(true);
    one->setChecked(m_context.settings.extractionListDisplay);
    two->setChecked(!m_context.settings.extractionListDisplay);
    // Stores the setting, keeps the two items exclusive by hand, and saves. If the save fails, the
    // error is told but the changed setting stays in memory.
    auto choose = [this, one, two](bool oneGrid) {
        m_context.settings.extractionListDisplay = oneGrid;
        one->setChecked(oneGrid);
        two->setChecked(!oneGrid);
        try {
            SaveClientSettings(m_context.startup.computerSettingName);
        } catch (const DatabaseError &e) {
            tellDatabaseError(e);
        }
    };
    // The no-op lambdas given to addItem also run; these connections do the work.
    connect(one, &QAction::triggered, this, [choose] { choose(true); });
    connect(two, &QAction::triggered, this, [choose] { choose(false); });
    QMenu *view = menuBar->addMenu(QStringLiteral("表示"));
    addItem(view, QStringLiteral("入力幅変更"), 30, {}, [this] { changeInputWidth(); });
    // The whole View menu shows only when the cellWidthMenu setting is on.
    view->menuAction()->setVisible(m_context.settings.cellWidthMenu);
    layout->setMenuBar(menuBar);
    layout->addLayout(top);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus); // the box holds controls; no silent Tab stop of its own
    m_conditions = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_conditions);
    scroll->setWidget(m_conditions);
    layout->addWidget(scroll);

    connect(runButton, &QPushButton::clicked, this, [this] { runExtraction(); });
    connect(clearButton, &QPushButton::clicked, this, [this] { buildControls(); });
    // Changing the record kind rebuilds every control, so all typed conditions are lost.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { buildControls(); });
    buildControls();
}

TM_TyusyutuInputF::~TM_TyusyutuInputF()
{
    // m_dropFlag is set once a run has filled the work table.
    DropWorkTable(m_context.session, m_context.settings.extractionWorkTable, m_dropFlag);
}

int TM_TyusyutuInputF::recordKind() const
{
    return m_kind->currentIndex() + 1;
}

QString TM_TyusyutuInputF::labelOf(QWidget *control) const
{
    if (control == m_kind)
        return QStringLiteral("抽出対象");
    if (control == m_method)
        return QStringLiteral("抽出方法");
    const QString name = control->accessibleName();
    // The upper edit of a range carries the label plus "まで", so chopping those two characters
    // makes both ends speak the same label.
    return name.endsWith(QStringLiteral("まで")) ? name.chopped(2) : name;
}

// Speaks only when the operator moved the focus, stopping any speech in progress first. It
// remembers the control for the edit and width commands. The event is always passed on.
bool TM_TyusyutuInputF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        auto *control = qobject_cast<QWidget *>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (control && spokenwindow::operatorMovedFocus(reason)) {
            m_focused = control;
            StopSpeech();
            if (auto *button = qobject_cast<QPushButton *>(control))
                say(button->text());
            else if (auto *combo = qobject_cast<QComboBox *>(control))
                say(ConditionControlSpeech(labelOf(control), control->objectName(), true, combo->currentText()));
            else if (auto *edit = qobject_cast<QLineEdit *>(control))
                say(ConditionControlSpeech(labelOf(control), control->objectName(), false, edit->text()));
        }
    }
    return SpokenDialog::eventFilter(watched, event);
}

void TM_TyusyutuInputF::updateEditEnables()
{
    bool cut = false, copy = false, paste = false, selectAll = false;
    GetEditCommandState(m_focused ? m_focused.data() : QApplication::focusWidget(), cut, copy, paste, selectAll);
    const bool states[] = {cut, copy, paste, selectAll};
    // Relies on m_editActions holding exactly the four actions in the states order.
    for (int i = 0; i < m_editActions.size(); ++i)
        m_editActions.at(i)->setEnabled(states[i]);
}

void TM_TyusyutuInputF::changeInputWidth()
{
    QWidget *control = m_focused ? m_focused.data() : QApplication::focusWidget();
    if (!control)
        return;
    if (qobject_cast<QPushButton *>(control)) {
        tellThenSay(QStringLiteral("ボタンは変更できません。"));
        return;
    }
    if (control == m_kind || control == m_method) {
        tellThenSay(labelOf(control) + QStringLiteral("は変更できません。"));
        return;
    }
    // Stripping "_2" makes the upper edit of a range use its field's width key; only the focused
    // edit is resized, not its pair.
    QString field = control->objectName();
    if (field.endsWith(QStringLiteral("_2")))
        field.chop(2);
    int width = 0;
    try {
        // The width is applied only when Cinputwidthhenko1 returns true.
        if (Cinputwidthhenko1(control, control->width(), field, labelOf(control), false, width))
            control->setFixedWidth(width);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
}

// Both fixed items carry id 0. Because runExtraction takes currentIndex as the choice, "未登録"
// (index 1) still counts as an entry and matches id 0.
void TM_TyusyutuInputF::fillDetailItems(QComboBox *details, int treatmentItem)
{
    details->clear();
    details->addItem(QStringLiteral("抽出なし"), 0);
    details->addItem(QStringLiteral("未登録"), 0);
    const int group = FindMlistbGroup(treatmentItem);
    // FindMlistbGroup is 1-based, as the group - 1 index below shows; item 0 or no group leaves
    // only the two fixed items.
    if (treatmentItem <= 0 || group <= 0)
        return;
    for (const SSmmc &entry : MlistbListCache().at(group - 1).entries)
        if (entry.chk)
            details->addItem(entry.str, entry.id);
}

void TM_TyusyutuInputF::buildControls()
{
    // Deleting the direct children (labels, edits, combos) also ends their connections, including
    // the treatment-to-detail link made at the end.
    for (QWidget *w : m_conditions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
    // A row is a layout, which is its own layout item: deleted once.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QLayout *row = item->layout())
            delete row;
        else
            delete item;
    }
    // The old widgets are gone, so the controls list and the tracked focus are reset.
    m_controls.clear();
    m_focused = nullptr;
    const int window = recordKind();
    // Enlarged input takes the operator's row step, font height and widths.
    const bool enlarged = m_context.settings.enlargedInput && m_context.settings.fontHeight > 0;
    QFont font = this->font();
    font.setPixelSize(enlarged ? m_context.settings.fontHeight : 25);
    const int rowHeight = enlarged && m_context.settings.rowHeight > 0 ? m_context.settings.rowHeight : 25;
    m_rows->setSpacing(10);
    QComboBox *treatmentItems = nullptr;
    QComboBox *details = nullptr;
    for (const mmc &def : TeigiGdat[window].fields) {
        if (!def.extraction)
            continue;
        Control c;
        c.window = window;
        c.field = def.fieldName.toLower();
        // A clist name forces kind C whatever the field's control code says.
        c.kind = c.field.contains(QStringLiteral("clist")) ? QStringLiteral("C") : def.controlCode;
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(FieldTitle(def), m_conditions);
        label->setFont(font);
        row->addWidget(label);
        // Width order: the stored width when enlarged and AD4 exists, else 250 for dates and
        // timeline, 150 for gikoku and num, and the natural width otherwise. It reads c by
        // reference, so it sees the current field.
        auto fit = [&](QWidget *w) {
            w->setFont(font);
            w->setMinimumHeight(rowHeight);
            w->installEventFilter(this);
            if (enlarged && AD4)
                w->setFixedWidth(AD4->controlwidthsyutoku(c.field, m_context.settings.inputWidthsText));
            else if (c.field.contains(QStringLiteral("hizuke")) || c.field == u"timeline")
                w->setFixedWidth(250);
            else if (c.field.contains(QStringLiteral("gikoku")) || c.field.contains(QStringLiteral("num")))
                w->setFixedWidth(150);
        };
        if (c.kind == u"C" || c.kind == u"H") {
            c.combo = new QComboBox(m_conditions);
            c.combo->setObjectName(c.field);
            c.combo->setAccessibleName(label->text());
            // Item 0 is always "抽出なし", which is why hasEntry needs a choice above 0.
            c.combo->addItem(QStringLiteral("抽出なし"), 0);
            if (c.kind == u"H") {
                // For H the indexes 1 and 2 match Checked and Unchecked; the item data is not
                // used.
                c.combo->addItem(QStringLiteral("チェック"), 0);
                c.combo->addItem(QStringLiteral("チェックなし"), 1);
            } else if (c.field.contains(QStringLiteral("clist"))) {
                // The list this field holds ids of (symptoms, appointment contents, …).
                LoadSingleEtcList(c.field);
                for (const SSmmc &entry : SingleListCache())
                    if (entry.chk)
                        c.combo->addItem(entry.str, entry.id);
            } else if (c.field == u"mlistb") {
                details = c.combo;
                fillDetailItems(details, 0);
            } else {
                const int list = FindEtcList(c.field);
                if (list > 0)
                    for (const SSmmc &entry : EtcListCache().at(list - 1).entries)
                        if (entry.chk)
                            c.combo->addItem(entry.str, entry.id);
                if (c.field == u"mlista")
                    treatmentItems = c.combo;
            }
            fit(c.combo);
            row->addWidget(c.combo);
        } else {
            c.from = new QLineEdit(m_conditions);
            c.from->setObjectName(c.field);
            c.from->setAccessibleName(label->text());
            if (c.kind == u"N" || c.field.contains(QStringLiteral("gikoku")))
                c.from->setValidator(digitsValidator(c.from, false));
            else if (c.field == u"postcode1" || c.field.contains(QStringLiteral("tel")))
                c.from->setValidator(digitsValidator(c.from, true));
            c.from->setAttribute(Qt::WA_InputMethodEnabled, def.imeOn);
            fit(c.from);
            row->addWidget(c.from);
            if (IsRangeField(c.field)) {
                c.to = new QLineEdit(m_conditions);
                c.to->setObjectName(c.field + QStringLiteral("_2"));
                c.to->setAccessibleName(label->text() + QStringLiteral("まで"));
                // The upper end gets a digits validator only when the lower end has one, and
                // always with input method off.
                c.to->setValidator(c.from->validator() ? digitsValidator(c.to, false) : nullptr);
                c.to->setAttribute(Qt::WA_InputMethodEnabled, false);
                fit(c.to);
                row->addWidget(c.to);
            }
            // Dates, times and birthdays are checked as the operator leaves them.
            if (c.field.contains(QStringLiteral("hizuke")) || c.field == u"timeline"
                || c.field.contains(QStringLiteral("gikoku")) || c.field == u"birthday1")
                for (QLineEdit *edit : {c.from, c.to}) {
                    if (!edit)
                        continue;
                    connect(edit, &QLineEdit::editingFinished, this, [edit] {
                        int date = 0;
                        if (edit->isModified())
                            ValidateInputControl(edit, date);
                    });
                }
        }
        row->addStretch();
        m_rows->addLayout(row);
        m_controls << c;
    }
    // Choosing a treatment item offers its detail items.
    if (treatmentItems && details)
        connect(treatmentItems, &QComboBox::currentIndexChanged, details,
                [this, treatmentItems, details] { fillDetailItems(details, treatmentItems->currentData().toInt()); });
    // The final stretch keeps the rows at the top of the scroll box.
    m_rows->addStretch();
}

bool TM_TyusyutuInputF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    // F5 runs the extraction here as well as from the menu; other keys go to closeAndHelpKeys.
    if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_F5) {
        runExtraction();
        return true;
    }
    return closeAndHelpKeys(event);
}

void TM_TyusyutuInputF::runExtraction()
{
    // The old result is dropped first, so it is gone even if this run fails or finds nothing.
    DropWorkTable(m_context.session, m_context.settings.extractionWorkTable, m_dropFlag);
    QList<ConditionEntry> entries;
    // Every control gives an entry, including empty ones; BuildExtractionConditions skips those.
    for (const Control &c : m_controls) {
        ConditionEntry e;
        e.field = c.field;
        e.kind = c.kind;
        if (c.combo) {
            e.choice = c.combo->currentIndex();
            e.listId = c.combo->currentData().toInt();
            e.listText = c.combo->currentText();
        } else {
            e.from = c.from->text();
            e.to = c.to ? c.to->text() : QString();
        }
        entries << e;
    }
    bool any = false;
    for (const ConditionEntry &e : entries)
        any = any || e.hasEntry();
    // With nothing entered, the database is not touched.
    if (!any) {
        tellThenSay(QStringLiteral("抽出条件入力がありません"));
        return;
    }
    const int kind = recordKind();
    const bool all = m_method->currentIndex() == 0;
    // -1 means no condition could be built from the input; 0 means conditions were built but
    // nothing matched.
    int count = -1;
    QString ending;
    {
        // The braces end the progress before any message or list opens; its closing words are
        // taken inside.
        WorkProgress progress(QStringLiteral("抽出"));
        try {
            const ExtractionConditions c =
                BuildExtractionConditions(m_context.session, schema::recordTable(kind), entries, all);
            if (!c.isEmpty()) {
                count = RunConditionExtraction(m_context.session, m_context.settings.extractionWorkTable,
                                               schema::recordKey(kind), c.condition, c.patternFields.join(u','),
                                               schema::recordTable(kind), c.patternTexts, all, progress.step());
                // Set only after a run completes, so the destructor and the next run drop the
                // table.
                m_dropFlag = true;
            }
        } catch (const WorkCancelled &) {
            // The run rolled back: the work table is as it was before it.
            progress.cancelled();
            return;
        } catch (const DatabaseError &e) {
            tellDatabaseError(e);
            return;
        }
        // What opens next, the list or the box saying there is nothing,
        // would stop the ending short: it says it first.
        ending = progress.finishWords();
    }
    // Without a list, the ending is said before the message box; with a list, it becomes the
    // list's preface.
    if (count <= 0)
        SayBeforeNext(ending);
    if (count < 0) {
        tellThenSay(QStringLiteral("抽出条件がありません"));
        return;
    }
    if (count == 0) {
        tellThenSay(QStringLiteral("抽出データがありません"));
        return;
    }
    const auto answer = FormDispatcher::instance().open(ExtractionListRequest{
        RecordRequest{
            .command = QStringLiteral("抽出"), .gindex = kind, .target = m_kind->currentText(), .preface = ending},
        m_context.settings.extractionWorkTable});
    // The list window can ask to close this window too.
    if (answer && answer->closeConditions)
        close();
}

} // namespace quenlar
