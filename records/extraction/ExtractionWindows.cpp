// The extraction windows: simple extraction, detailed-extraction conditions
// and the result list.

#include "records/extraction/ExtractionWindows.h"

#include "appointments/Yotei.h"
#include "appointments/YoteiQueries.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"
#include "platform/TextCodec.h"
#include "platform/db/Schema.h"
#include "records/extraction/InputCheckControls.h"
#include "records/extraction/ReadingKana.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStringConverter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenlar {

namespace {

// Every message box and question in this file uses this as its title.
const QString kCaption = QStringLiteral("確認");

// Speech goes through AD4 only when it exists; without it the text is dropped and the window goes
// on as if it had been spoken.
void say(const QString &text)
{
    if (AD4)
        AD4->Voice(text);
}

// The dialog comes first and the same text is spoken after it, so the operator hears what the box
// shows.
void tell(const QString &text)
{
    AppContext::instance().dialogs().message(text, kCaption);
    say(text);
}

// A database error is shown and spoken in the operator's words.
void tellDatabaseError(const DatabaseError &e)
{
    tell(operatorDatabaseMessage(e.message()));
}

// Looks up the title for the field in the given window's definitions. An empty title falls back to
// the raw field name, so an unknown field "xyz" is labelled "xyz" rather than left blank.
QString fieldTitle(int window, const QString &field)
{
    const QString title = teiginamesyutoku(field, window);
    return title.isEmpty() ? field : title;
}

// The validator is parented to the widget it is made for, so it is deleted with that widget;
// withHyphen adds "-" to the half-width and full-width digits.
QValidator *digitsValidator(QObject *parent, bool withHyphen)
{
    return new QRegularExpressionValidator(
        QRegularExpression(withHyphen ? QStringLiteral("[0-9０-９\\-]*") : QStringLiteral("[0-9０-９]*")), parent);
}

} // namespace

// ---- simple extraction ----------------------------------------------------

TDKanityusyutuinputF::TDKanityusyutuinputF(QWidget *parent)
    : SpokenDialog(QStringLiteral("DKanityusyutuinputF"), QStringLiteral("簡易抽出"), OkFlag::Clear, parent)
{
    // gindex is read from the [設定] section of the parameter text. A missing key gives "1", and a
    // value that is not a number becomes 0 through toInt before forCaller builds the setup.
    m_setup = QuickExtractionSetup::forCaller(GetSectionValue(parameterText(), QStringLiteral("設定"),
                                                              QStringLiteral("gindex"), QStringLiteral("1"))
                                                  .toInt());
    setWindowTitle(m_setup.caption);
    auto *layout = new QVBoxLayout(this);
    // Field titles come from window 5's definitions for gindex 5 and from window 1's otherwise, so
    // gindex 3 labels its edits with window 1 titles.
    const int window = m_setup.gindex == 5 ? 5 : 1;
    for (const QString &field : m_setup.fields) {
        // "kani" is not an edit; it becomes the kana table built below.
        if (field == u"kani")
            continue;
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(fieldTitle(window, field), this);
        auto *edit = new QLineEdit(this);
        // The object name carries the field name that searchEdit reads back to choose the search,
        // and the accessible name is what runSearch speaks back.
        edit->setObjectName(field);
        edit->setAccessibleName(label->text());
        label->setBuddy(edit);
        // idno and every field whose name starts with "tel" take digits and hyphens only, with the
        // input method off so keys type half-width characters directly.
        if (field == u"idno" || field.startsWith(QLatin1String("tel"))) {
            edit->setValidator(digitsValidator(edit, true));
            edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        }
        row->addWidget(label);
        row->addWidget(edit);
        layout->addLayout(row);
        // m_edits keeps field order; FormActivate focuses its first entry.
        m_edits << edit;
    }
    if (m_setup.fields.contains(QStringLiteral("kani"))) {
        // A 6×10 table. Row 0 is one cell spanning all ten columns that stands for "select all",
        // and rows 1 to 5 hold tableKana(column + 1, row).
        m_kana = new QTableWidget(6, 10, this);
        m_kana->setObjectName(QStringLiteral("kani"));
        m_kana->setAccessibleName(QStringLiteral("カナ検索"));
        // The cells are never edited, so Enter and double-click reach the search instead of
        // opening an editor.
        m_kana->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_kana->horizontalHeader()->hide();
        m_kana->verticalHeader()->hide();
        m_kana->setSpan(0, 0, 1, 10);
        m_kana->setItem(0, 0, new QTableWidgetItem(QStringLiteral("全て選択")));
        for (int r = 1; r <= 5; ++r)
            for (int c = 0; c < 10; ++c) {
                auto *item = new QTableWidgetItem(readingkana::tableKana(c + 1, r));
                item->setTextAlignment(Qt::AlignCenter);
                m_kana->setItem(r, c, item);
            }
        // The table starts on the first kana cell, not on the select-all row.
        m_kana->setCurrentCell(1, 0);
        paintColours(m_kana);
        // A double-click searches the current cell, the same as Enter in keyDown.
        connect(m_kana, &QTableWidget::cellDoubleClicked, this, [this] { searchKana(); });
        layout->addWidget(m_kana);
    }
    // Only for gindex other than 1 and 5. The button closes this window before opening the input
    // form with new-patient parameters.
    if (m_setup.gindex != 1 && m_setup.gindex != 5) {
        auto *newPatient = new QPushButton(QStringLiteral("新規患者"), this);
        newPatient->setAccessibleName(newPatient->text());
        connect(newPatient, &QPushButton::clicked, this, [this] {
            close();
            AD4->EtcFormOpen(QStringLiteral("入力フォーム"), NewPatientAppointmentParameters());
        });
        layout->addWidget(newPatient);
    }
}

void TDKanityusyutuinputF::FormActivate()
{
    // Runs once, so returning to this window later neither moves focus nor repeats the
    // announcement.
    if (m_activated)
        return;
    m_activated = true;
    // The first edit gets focus, or the kana table when there are no edits. The cast gives both
    // branches one type. With neither present, nothing is focused.
    QWidget *first = m_edits.isEmpty() ? static_cast<QWidget *>(m_kana) : m_edits.first();
    if (first)
        first->setFocus();
    say(windowTitle() + QStringLiteral("の　確認"));
}

void TDKanityusyutuinputF::speakKanaCell()
{
    if (!m_kana)
        return;
    const int row = m_kana->currentRow();
    // Row 0, and -1 when there is no current cell, are spoken as select-all, because that row is a
    // single spanned cell.
    say(row <= 0 ? QStringLiteral("全て選択") : m_kana->item(row, m_kana->currentColumn())->text());
}

bool TDKanityusyutuinputF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    // Returning false for anything but a key press leaves the event to normal handling.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = event->key();
    // Enter in an edit searches that field, and Enter in the kana table searches its current cell.
    // Enter anywhere else falls through to the shared keys.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (auto *edit = qobject_cast<QLineEdit *>(receiver)) {
            searchEdit(edit);
            return true;
        }
        if (receiver == m_kana) {
            searchKana();
            return true;
        }
    }
    // Arrow keys move within rows 0–5 and columns 0–9 and speak the new cell. At an edge the move
    // is clamped and an edge word is spoken before the cell text. For example, Up on row 0 stays
    // on row 0 and speaks the edge word followed by 全て選択.
    if (receiver == m_kana && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
        const int row = m_kana->currentRow();
        const int col = m_kana->currentColumn();
        int r = row, c = col;
        QString edge;
        if (key == Qt::Key_Up) (row == 0 ? edge = QStringLiteral("ｳｴﾊｼ ") : QString(), r = qMax(0, row - 1));
        if (key == Qt::Key_Down) (row == 5 ? edge = QStringLiteral("ｼﾀﾊｼ ") : QString(), r = qMin(5, row + 1));
        // On row 0, Left and Right always report an edge and keep column 0, because the row is one
        // spanned cell. Elsewhere, Left at column 0 stays at 0 with the edge word.
        if (key == Qt::Key_Left) (col == 0 || row == 0 ? edge = QStringLiteral("ﾋﾀﾞﾘﾊｼ ") : QString(), c = row == 0 ? 0 : qMax(0, col - 1));
        // Right at row 2, column 9 stays at column 9 and speaks the edge word. Down from row 0
        // lands on row 1 in the remembered column.
        if (key == Qt::Key_Right) (col == 9 || row == 0 ? edge = QStringLiteral("ﾐｷﾞﾊｼ ") : QString(), c = row == 0 ? 0 : qMin(9, col + 1));
        m_kana->setCurrentCell(r, c);
        say(edge + (r == 0 ? QStringLiteral("全て選択") : m_kana->item(r, c)->text()));
        return true;
    }
    // Every other key goes to closeAndHelpKeys, whose result decides whether the key is consumed.
    return closeAndHelpKeys(event);
}

void TDKanityusyutuinputF::searchEdit(QLineEdit *edit)
{
    // Text the operator has not typed (isModified false) is not searched, and neither is an empty
    // edit.
    if (edit->text().isEmpty() || !edit->isModified())
        return;
    const QString field = edit->objectName();
    // The field name from objectName picks the kind of search, and the edit's accessible name is
    // what gets spoken back on the way.
    runSearch(QuickSearch::forEdit(field, edit->text()), edit->accessibleName());
}

void TDKanityusyutuinputF::searchKana()
{
    if (!m_kana)
        return;
    runSearch(QuickSearch::forKanaCell(m_kana->currentRow(), m_kana->currentColumn()), m_kana->accessibleName());
}

// Runs the quick extraction into the work table, routes the hits, and opens the window the route
// calls for. This window stays open only when there is no hit or the first database error occurs;
// every other path ends in close.
void TDKanityusyutuinputF::runSearch(const QuickSearch &search, const QString &spokenField)
{
    QuickSearchResult result;
    try {
        // The extraction fills kihon.extractionWorkTable, which the result list and other windows
        // read afterwards.
        QuickExtraction q(AD4->session(), kihon.extractionWorkTable);
        result = q.run(m_setup, search);
    } catch (const DatabaseError &e) {
        // Shown and spoken; the window stays for another try.
        tellDatabaseError(e);
        return;
    }
    // The route depends on gindex, the number of hits and the list-kind setting together.
    const QuickRoute route = RouteQuickSearch(m_setup.gindex, result.hits, kihon.quickExtractionListKind);
    if (route == QuickRoute::NoHit) {
        // With no hit the window stays, and the field name is spoken again after the message so
        // the operator knows where the search came from.
        tell(QStringLiteral("該当がありませんでした"));
        say(spokenField);
        return;
    }
    // Hidden before the next window opens, and closed only at the end.
    hide();
    // ID and phone searches speak the field name rather than the typed digits. A phone search on a
    // field labelled 電話 asks about "電話", not about the number.
    const QString word = (search.kind == QuickSearch::Kind::Id || search.kind == QuickSearch::Kind::Phone)
        ? spokenField
        : search.word;
    // Reads the patient's contact fields through YoteiQueries (first argument 1) and formats them
    // as text. A key that is not numeric becomes 0 through toInt.
    auto contacts = [](const QString &kkid) {
        YoteiQueries queries(AD4->session());
        return yotei::contactFieldsText(queries.contactFields(1, kkid.toInt()));
    };
    try {
        switch (route) {
        case QuickRoute::NoHit: break;
        case QuickRoute::AskOnePatient:
            // A single hit asks first, and only Yes opens the input form with the first hit's key.
            if (AppContext::instance().dialogs().question(OnePatientQuestion(word), kCaption) == DialogAnswer::Yes) {
                const QString kkid = result.firstKey.toString();
                AD4->EtcFormOpen(QStringLiteral("入力フォーム"),
                                 AddAppointmentParameters(m_setup.gindex, kkid, contacts(kkid), true));
            }
            break;
        case QuickRoute::CandidateList:
            // okFlag is cleared before the list opens. When it is true right after EtcFormOpen
            // returns, the chosen key is taken from ExchangeString, which the list's Enter handler
            // sets in 予約時 mode. This branch always passes gindex 4, not m_setup.gindex.
            kihon.okFlag = false;
            AD4->EtcFormOpen(QStringLiteral("抽出一覧表"), CandidateListParameters());
            if (kihon.okFlag) {
                const QString kkid = ExchangeString;
                AD4->EtcFormOpen(QStringLiteral("入力フォーム"), AddAppointmentParameters(4, kkid, contacts(kkid), false));
            }
            break;
        case QuickRoute::DataTable:
        case QuickRoute::ExtractionList:
            // quickExtractionActive and handOverNumber (1 here, 5 for the phone book) are set
            // before the window opens so that it can read them.
            kihon.quickExtractionActive = true;
            kihon.handOverNumber = 1;
            if (route == QuickRoute::DataTable)
                AD4->EtcFormOpen(QStringLiteral("データ表"), QString());
            else
                AD4->EtcFormOpen(QStringLiteral("抽出一覧表"), PatientListParameters());
            break;
        case QuickRoute::PhoneBook:
            kihon.quickExtractionActive = true;
            kihon.handOverNumber = 5;
            AD4->EtcFormOpen(QStringLiteral("電話帳"), QString());
            break;
        }
    } catch (const DatabaseError &e) {
        // A failure while opening the next window is told, and the window still closes because it
        // is already hidden.
        tellDatabaseError(e);
    }
    close();
}

// ---- detailed extraction conditions ---------------------------------------

TM_TyusyutuInputF::TM_TyusyutuInputF(QWidget *parent)
    : SpokenDialog(QStringLiteral("M_TyusyutuInputF"), QStringLiteral("抽出入力"), OkFlag::Clear, parent)
{
    setWindowTitle(QStringLiteral("抽出入力"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *kindLabel = new QLabel(QStringLiteral("抽出対象"), this);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("ComboBox1"));
    m_kind->setAccessibleName(kindLabel->text());
    // Five items for kinds 1 to 5, so combo index i means kind i + 1 (see recordKind).
    for (int n = 1; n <= 5; ++n)
        m_kind->addItem(TeigiGdat[n].windowTitle);
    auto *methodLabel = new QLabel(QStringLiteral("抽出方法"), this);
    m_method = new QComboBox(this);
    m_method->setObjectName(QStringLiteral("ComboBox2"));
    m_method->setAccessibleName(methodLabel->text());
    // Index 0 means every condition must match, and index 1 means any one may; runExtraction
    // treats index 0 as "all".
    m_method->addItems({QStringLiteral("全て一致"), QStringLiteral("どれか一致")});
    auto *runButton = new QPushButton(QStringLiteral("抽出実行"), this);
    runButton->setAccessibleName(runButton->text());
    auto *clearButton = new QPushButton(QStringLiteral("条件クリア"), this);
    clearButton->setAccessibleName(clearButton->text());
    for (QWidget *w : {static_cast<QWidget *>(kindLabel), static_cast<QWidget *>(m_kind),
                       static_cast<QWidget *>(methodLabel), static_cast<QWidget *>(m_method),
                       static_cast<QWidget *>(runButton), static_cast<QWidget *>(clearButton)})
        top->addWidget(w);
    auto *menuBar = new QMenuBar(this);
    // The tag goes into the action's data. An empty key sequence leaves the action without a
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
    // Tags 5 to 8 are passed to RunEditCommand for the focused widget, and the word is spoken
    // after the command runs.
    const struct { const char *caption; const char *word; int tag; QKeySequence key; } edits[] = {
        {"切り取り(&T)", "切り取り", 5, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"コピー(&C)", "コピー", 6, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"貼り付け(&P)", "貼り付け", 7, QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"すべて選択(&S)", "全て選択", 8, QKeySequence(Qt::CTRL | Qt::Key_A)}};
    for (const auto &e : edits) {
        const QString word = QString::fromUtf8(e.word);
        const int tag = e.tag;
        // word and tag are copied into the lambda because e lives only for this loop pass.
        addItem(edit, QString::fromUtf8(e.caption), tag, e.key, [this, word, tag] {
            RunEditCommand(QApplication::focusWidget(), tag);
            say(word);
        });
    }
    QMenu *run = menuBar->addMenu(QStringLiteral("抽出実行"));
    // F5 is both this action's shortcut and a key that keyDown handles.
    addItem(run, QStringLiteral("抽出実行"), 1, QKeySequence(Qt::Key_F5), [this] { runExtraction(); });
    // Clearing the conditions means rebuilding every condition control empty.
    addItem(run, QStringLiteral("抽出条件クリア"), 2, {}, [this] { buildControls(); });
    QMenu *setting = menuBar->addMenu(QStringLiteral("環境設定"));
    QMenu *display = setting->addMenu(QStringLiteral("主訴・施術抽出時一覧表"));
    // These lambdas do nothing; both actions are handled by choose, connected below, which needs
    // both action pointers at once.
    QAction *one = addItem(display, QStringLiteral("1つの表に表示"), 21, {}, [] {});
    QAction *two = addItem(display, QStringLiteral("2つの表に表示"), 22, {}, [] {});
    one->setCheckable(true);
    two->setCheckable(true);
    // kihon.extractionListDisplay true means one grid. The result list reads it for kinds 2 and 3.
    one->setChecked(kihon.extractionListDisplay);
    two->setChecked(!kihon.extractionListDisplay);
    // Updates the setting and both check marks, then saves the client settings under the
    // computer's setting name. If the save fails, the error is told but the changed setting stays
    // in memory.
    auto choose = [one, two](bool oneGrid) {
        kihon.extractionListDisplay = oneGrid;
        one->setChecked(oneGrid);
        two->setChecked(!oneGrid);
        try {
            SaveClientSettings(DBSeti.computerSettingName);
        } catch (const DatabaseError &e) {
            tellDatabaseError(e);
        }
    };
    connect(one, &QAction::triggered, this, [choose] { choose(true); });
    connect(two, &QAction::triggered, this, [choose] { choose(false); });
    layout->setMenuBar(menuBar);
    layout->addLayout(top);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // m_conditions holds only the condition rows, so buildControls can empty and refill it without
    // touching the top bar.
    m_conditions = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_conditions);
    scroll->setWidget(m_conditions);
    layout->addWidget(scroll);

    connect(runButton, &QPushButton::clicked, this, [this] { runExtraction(); });
    connect(clearButton, &QPushButton::clicked, this, [this] { buildControls(); });
    // Changing the kind rebuilds the rows, discarding any conditions typed for the previous kind.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { buildControls(); });
    buildControls();
}

TM_TyusyutuInputF::~TM_TyusyutuInputF()
{
    // m_dropFlag becomes true once an extraction has filled the work table.
    DropWorkTable(m_dropFlag);
}

int TM_TyusyutuInputF::recordKind() const
{
    return m_kind->currentIndex() + 1;
}

void TM_TyusyutuInputF::buildControls()
{
    // Widgets directly under m_conditions are deleted first, then the layout items with their
    // nested row layouts. m_controls is cleared because its pointers refer to the deleted widgets.
    for (QWidget *w : m_conditions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (item->layout())
            delete item->layout();
        delete item;
    }
    m_controls.clear();
    const int window = recordKind();
    // Builds one row for each field of the current kind whose definition has extraction set.
    for (const mmc &def : TeigiGdat[window].fields) {
        if (!def.extraction)
            continue;
        Control c;
        c.window = window;
        c.field = def.fieldName.toLower();
        // Any field whose name contains "clist" is treated as a list ("C"), whatever its control
        // code says.
        c.kind = def.fieldName.contains(QStringLiteral("clist")) ? QStringLiteral("C") : def.controlCode;
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(FieldTitle(def), m_conditions);
        row->addWidget(label);
        // Both C and H fields get a combo whose first item, 抽出なし, means no condition. The H items
        // carry data 0 and 1, so 抽出なし and チェック share data 0. Only the index (choice) tells them
        // apart, which is why runExtraction passes both.
        if (c.kind == u"C" || c.kind == u"H") {
            c.combo = new QComboBox(m_conditions);
            c.combo->setObjectName(c.field);
            c.combo->setAccessibleName(label->text());
            c.combo->addItem(QStringLiteral("抽出なし"), 0);
            if (c.kind == u"H") {
                c.combo->addItem(QStringLiteral("チェック"), 0);
                c.combo->addItem(QStringLiteral("チェックなし"), 1);
            } else if (c.field.contains(QStringLiteral("clist"))) {
                // Every clist field is filled from the single list "clist1", whichever clist
                // number it has. Only entries with chk set appear, each carrying its id as data.
                LoadSingleEtcList(QStringLiteral("clist1"));
                for (const SSmmc &entry : SingleListCache())
                    if (entry.chk)
                        c.combo->addItem(entry.str, entry.id);
            } else {
                // Other list fields look up an etc list by field name. When none is found (-1),
                // the combo keeps only 抽出なし.
                const int list = FindEtcList(c.field);
                if (list >= 0)
                    for (const SSmmc &entry : EtcListCache().at(list).entries)
                        if (entry.chk)
                            c.combo->addItem(entry.str, entry.id);
            }
            row->addWidget(c.combo);
        } else {
            c.from = new QLineEdit(m_conditions);
            c.from->setObjectName(c.field);
            c.from->setAccessibleName(label->text());
            // N fields and gikoku fields take digits only. postcode1 and tel fields also take
            // hyphens. Other fields get no validator.
            if (c.kind == u"N" || c.field.contains(QStringLiteral("gikoku")))
                c.from->setValidator(digitsValidator(c.from, false));
            else if (c.field == u"postcode1" || c.field.contains(QStringLiteral("tel")))
                c.from->setValidator(digitsValidator(c.from, true));
            c.from->setAttribute(Qt::WA_InputMethodEnabled, def.imeOn);
            row->addWidget(c.from);
            if (c.field.contains(QStringLiteral("hizuke")) || c.field == u"timeline"
                || c.field.contains(QStringLiteral("gikoku")) || c.field == u"birthday1") {
                // Dates, times and birthdays are checked as the operator leaves them.
                QLineEdit *edit = c.from;
                // Checked only when the operator changed the text. The date output is not used
                // here.
                connect(edit, &QLineEdit::editingFinished, this, [edit] {
                    int date = 0;
                    if (edit->isModified())
                        ValidateInputControl(edit, date);
                });
            }
            // Range fields get a second edit named field + "_2". It is digits-only when the first
            // edit has any validator and unfiltered otherwise, so a tel range's second edit
            // accepts no hyphen.
            if (IsRangeField(c.field)) {
                c.to = new QLineEdit(m_conditions);
                c.to->setObjectName(c.field + QStringLiteral("_2"));
                c.to->setAccessibleName(label->text() + QStringLiteral("まで"));
                c.to->setValidator(c.from->validator() ? digitsValidator(c.to, false) : nullptr);
                c.to->setAttribute(Qt::WA_InputMethodEnabled, false);
                row->addWidget(c.to);
            }
        }
        m_rows->addLayout(row);
        m_controls << c;
    }
    // The stretch keeps the rows packed at the top of the scroll area.
    m_rows->addStretch();
}

bool TM_TyusyutuInputF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_F5) {
        runExtraction();
        return true;
    }
    return closeAndHelpKeys(event);
}

void TM_TyusyutuInputF::runExtraction()
{
    // The previous run's work table is dropped before every new run.
    DropWorkTable(m_dropFlag);
    QList<ConditionEntry> entries;
    // One entry per control, in row order. Combos give index, id and text. Edits give from and to,
    // with to empty when there is no second edit.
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
    // When no entry has a value, nothing is built or run.
    if (!any) {
        tell(QStringLiteral("抽出条件入力がありません"));
        return;
    }
    const int kind = recordKind();
    const bool all = m_method->currentIndex() == 0;
    int count = -1;
    try {
        // Entries can have values yet build no condition. In that case count stays -1 and the "no
        // conditions" message follows.
        const ExtractionConditions c
            = BuildExtractionConditions(AD4->session(), schema::recordTable(kind), entries, all);
        if (!c.isEmpty()) {
            count = RunConditionExtraction(schema::recordKey(kind), c.condition, c.patternFields.join(u','),
                                           schema::recordTable(kind), c.patternTexts, all);
            // Once set, both the destructor and the next run drop the work table.
            m_dropFlag = true;
        }
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    // -1 means no condition was built, and 0 means the condition matched nothing. The operator
    // hears a different message for each.
    if (count < 0) {
        tell(QStringLiteral("抽出条件がありません"));
        return;
    }
    if (count == 0) {
        tell(QStringLiteral("抽出データがありません"));
        return;
    }
    // ExchangeString is cleared so that a leftover value cannot close this window. For kind 2 the
    // parameters read "[設定]\r\ngindex=2\r\n対象=<combo text>\r\n命令=抽出".
    ExchangeString.clear();
    AD4->EtcFormOpen(QStringLiteral("抽出一覧表"), QStringLiteral("[設定]\r\ngindex=") + QString::number(kind)
                                                     + QStringLiteral("\r\n対象=") + m_kind->currentText()
                                                     + QStringLiteral("\r\n命令=抽出"));
    // The list sets this value when it ends through File > 終了, so both windows close together.
    if (ExchangeString == u"抽出入力Close")
        close();
}

// ---- result list ----------------------------------------------------------

TM_TyusyutuItiranF::TM_TyusyutuItiranF(QWidget *parent)
    : SpokenDialog(QStringLiteral("M_TyusyutuItiranF"), QStringLiteral("抽出一覧表"), OkFlag::Clear, parent)
{
    const QString p = parameterText();
    // gindex is bounded to 1..5. "9" gives 5, and a missing value gives 1. A non-number gives 0
    // through toInt, which becomes 1.
    m_kind = qBound(1, GetSectionValue(p, QStringLiteral("設定"), QStringLiteral("gindex"), QStringLiteral("1")).toInt(), 5);
    m_command = GetSectionValue(p, QStringLiteral("設定"), QStringLiteral("命令"));
    m_target = GetSectionValue(p, QStringLiteral("設定"), QStringLiteral("対象"));
    // Without 対象, the caption uses the window title of the kind.
    if (m_target.isEmpty())
        m_target = TeigiGdat[m_kind].windowTitle;
    // Two grids are used only for kinds 2 and 3 when the setting asks for two tables. Grid1 then
    // lists patients with window 1 fields, and grid2 lists the selected patient's hits.
    m_twoGrids = (m_kind == 2 || m_kind == 3) && !kihon.extractionListDisplay;
    auto fieldsOf = [](int window) {
        QStringList fields;
        for (const mmc &def : TeigiGdat[window].fields)
            if (def.extraction)
                fields << def.fieldName.toLower();
        return fields;
    };
    // In 予約時 mode the columns come from the appointment-list field setting, not from the
    // extraction fields.
    if (m_command == u"予約時")
        m_fields1 = QuickExtractionSetup::parseFieldList(kihon.appointmentListFields);
    else
        m_fields1 = fieldsOf(m_twoGrids ? 1 : m_kind);
    // namae1 is the fallback so the grid always has at least one data column.
    if (m_fields1.isEmpty())
        m_fields1 << QStringLiteral("namae1");
    if (m_twoGrids)
        m_fields2 = fieldsOf(m_kind);

    auto *layout = new QVBoxLayout(this);
    auto makeGrid = [this, layout](const QString &name) {
        auto *g = new QTableWidget(this);
        g->setObjectName(name);
        g->setAccessibleName(name);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->verticalHeader()->hide();
        paintColours(g);
        layout->addWidget(g);
        return g;
    };
    if (m_command != u"予約時") {
        // Keys do the same through keyDown; the menu names the commands.
        auto *menuBar = new QMenuBar(this);
        auto addItem = [this](QMenu *menu, const QString &caption, int tag, const std::function<void()> &run) {
            QAction *a = menu->addAction(caption);
            a->setData(tag);
            connect(a, &QAction::triggered, this, run);
        };
        QMenu *file = menuBar->addMenu(QStringLiteral("ファイル(&F)"));
        addItem(file, QStringLiteral("住所CSV書き出し"), 70, [this] { exportCsv(); });
        // Setting ExchangeString before closing tells the input window to close as well.
        addItem(file, QStringLiteral("終了(&X)"), 999, [this] {
            ExchangeString = QStringLiteral("抽出入力Close");
            close();
        });
        QMenu *data = menuBar->addMenu(QStringLiteral("データ編集(&E)"));
        addItem(data, QStringLiteral("データ訂正(&U)"), 2, [this] { openRecord(QStringLiteral("訂正")); });
        addItem(data, QStringLiteral("データ閲覧"), 3, [this] { openRecord(QStringLiteral("閲覧")); });
        addItem(data, QStringLiteral("全データ選択(&S)"), 21, [this] {
            // Marks or unmarks every row of whichever grid currentGrid picks.
            for (int r = 0; r < currentGrid()->rowCount(); ++r)
                setMarked(currentGrid(), r, true);
        });
        addItem(data, QStringLiteral("全データ選択解除(&K)"), 22, [this] {
            for (int r = 0; r < currentGrid()->rowCount(); ++r)
                setMarked(currentGrid(), r, false);
        });
        addItem(data, QStringLiteral("セル内容コピー"), 9, [this] {
            if (QTableWidgetItem *item = currentGrid()->currentItem()) {
                QApplication::clipboard()->setText(item->text());
                say(QStringLiteral("セルコピー ") + item->text());
            }
        });
        layout->setMenuBar(menuBar);
    }
    // Grid2 exists only in two-grid mode, and it is refilled whenever grid1's current cell
    // changes.
    m_grid1 = makeGrid(QStringLiteral("Grid1"));
    if (m_twoGrids) {
        m_grid2 = makeGrid(QStringLiteral("Grid2"));
        connect(m_grid1, &QTableWidget::currentCellChanged, this, [this] { fillSecond(); });
    }
    fill();
}

namespace {

// Replaces everything in the grid, headers and marks included. Column 0 holds the row number and
// keeps the record id under Qt::UserRole. Rows with fewer cells than titles leave blank cells.
// Setting the current cell to (0, 1) on grid1 also triggers fillSecond through currentCellChanged.
void putRows(QTableWidget *grid, const QStringList &titles, const QList<ExtractionListRow> &rows)
{
    grid->clear();
    grid->setColumnCount(titles.size() + 1);
    grid->setHorizontalHeaderLabels(QStringList{QStringLiteral("No")} + titles);
    grid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        auto *no = new QTableWidgetItem(QString::number(r + 1));
        no->setData(Qt::UserRole, rows.at(r).id);
        grid->setItem(r, 0, no);
        for (int c = 0; c < rows.at(r).cells.size(); ++c)
            grid->setItem(r, c + 1, new QTableWidgetItem(rows.at(r).cells.at(c)));
    }
    if (!rows.isEmpty())
        grid->setCurrentCell(0, 1);
}

// A separate role is used because Qt::UserRole already holds the record id.
constexpr int kMarkRole = Qt::UserRole + 1;

QStringList titlesOf(int window, const QStringList &fields)
{
    QStringList titles;
    for (const QString &f : fields)
        titles << fieldTitle(window, f);
    return titles;
}

} // namespace

void TM_TyusyutuItiranF::fill()
{
    try {
        ExtractionList list(AD4->session(), kihon.extractionWorkTable);
        QList<ExtractionListRow> rows;
        QStringList titles;
        // In two-grid mode grid1 lists patients with window 1 titles. One grid of kind 2 or 3 puts
        // the patient's reading and name first, and exportCsv depends on those two leading
        // columns.
        if (m_twoGrids) {
            rows = list.patientsWithHits(m_fields1);
            titles = titlesOf(1, m_fields1);
        } else if (m_kind == 2 || m_kind == 3) {
            rows = list.hitsWithPatient(m_kind, m_fields1);
            titles = QStringList{fieldTitle(1, QStringLiteral("furigana1")), fieldTitle(1, QStringLiteral("namae1"))}
                + titlesOf(m_kind, m_fields1);
        } else {
            rows = list.hits(m_kind, m_fields1);
            titles = titlesOf(m_kind, m_fields1);
        }
        putRows(m_grid1, titles, rows);
        setWindowTitle(ExtractionListCaption(m_target, rows.size()));
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
    // Runs after an error too, so grid2 never shows another patient's hits.
    fillSecond();
}

void TM_TyusyutuItiranF::fillSecond()
{
    if (!m_grid2)
        return;
    const int row = m_grid1->currentRow();
    // With no current row, grid2 shows headers only.
    if (row < 0) {
        putRows(m_grid2, titlesOf(m_kind, m_fields2), {});
        return;
    }
    try {
        ExtractionList list(AD4->session(), kihon.extractionWorkTable);
        // The selected patient is identified by the id stored in column 0 of grid1.
        putRows(m_grid2, titlesOf(m_kind, m_fields2),
                list.hitsOfPatient(m_kind, m_fields2, m_grid1->item(row, 0)->data(Qt::UserRole)));
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
}

bool TM_TyusyutuItiranF::isMarked(QTableWidget *grid, int row)
{
    QTableWidgetItem *item = grid->item(row, 0);
    // A missing item, such as a row past the end, counts as unmarked.
    return item && item->data(kMarkRole).toBool();
}

// A marked row shows "C" before its number, as in the other lists.
void TM_TyusyutuItiranF::setMarked(QTableWidget *grid, int row, bool marked)
{
    QTableWidgetItem *item = grid->item(row, 0);
    if (!item)
        return;
    item->setData(kMarkRole, marked);
    // The number is rebuilt from row + 1, so row 2 reads "C3" when marked and "3" when not.
    item->setText((marked ? QStringLiteral("C") : QString()) + QString::number(row + 1));
}

QTableWidget *TM_TyusyutuItiranF::currentGrid() const
{
    // Grid2 is chosen only while it has focus. Everywhere else, including the menu, the choice
    // falls back to grid1.
    return (m_grid2 && m_grid2->hasFocus()) ? m_grid2 : m_grid1;
}

void TM_TyusyutuItiranF::speakRow(QTableWidget *grid)
{
    const int row = grid->currentRow();
    if (row < 0)
        return;
    QStringList cells;
    // The whole row is spoken, including the No cell with its mark.
    for (int c = 0; c < grid->columnCount(); ++c)
        if (QTableWidgetItem *item = grid->item(row, c))
            cells << item->text();
    say(cells.join(u' '));
}

void TM_TyusyutuItiranF::openRecord(const QString &command)
{
    QTableWidget *grid = currentGrid();
    const int row = grid->currentRow();
    if (row < 0)
        return;
    // Grid1 in two-grid mode lists patients, so it opens window 1. Every other grid opens the
    // list's kind. The list refills only when the input form sets okFlag.
    const int window = (grid == m_grid1 && m_twoGrids) ? 1 : m_kind;
    kihon.okFlag = false;
    AD4->EtcFormOpen(QStringLiteral("入力フォーム"),
                     QStringLiteral("[設定]\r\n命令=") + command + QStringLiteral("\r\nidno=")
                         + grid->item(row, 0)->data(Qt::UserRole).toString() + QStringLiteral("\r\ngindex=")
                         + QString::number(window));
    if (kihon.okFlag)
        fill();
}

// Writes only the marked rows of grid1, with a numeric flag for each column taken from the field
// definitions.
void TM_TyusyutuItiranF::exportCsv()
{
    QStringList titles{QStringLiteral("No")};
    QList<bool> numeric{true};
    // The patient's reading and name come first in one grid of kinds 2 and 3.
    const int front = (m_kind == 2 || m_kind == 3) && !m_twoGrids ? 2 : 0;
    const int window = m_twoGrids ? 1 : m_kind;
    for (int c = 1; c < m_grid1->columnCount(); ++c) {
        titles << m_grid1->horizontalHeaderItem(c)->text();
        // Maps a grid column back to its field. The leading reading and name columns map to no
        // field and so are never numeric. With one grid of kind 2, column 3 maps to m_fields1[0].
        const QString field = c - 1 >= front ? m_fields1.value(c - 1 - front) : QString();
        bool isNumber = false;
        // When several definitions match, the last one decides.
        for (const mmc &def : TeigiGdat[window].fields)
            if (def.fieldName.compare(field, Qt::CaseInsensitive) == 0)
                isNumber = def.controlCode == u"N";
        numeric << isNumber;
    }
    QList<QStringList> rows;
    for (int r = 0; r < m_grid1->rowCount(); ++r) {
        if (!isMarked(m_grid1, r))
            continue;
        QStringList cells;
        for (int c = 0; c < m_grid1->columnCount(); ++c)
            cells << (c == 0 ? QString::number(r + 1) : m_grid1->item(r, c) ? m_grid1->item(r, c)->text() : QString());
        rows << cells;
    }
    // With no marked rows, the export stops without a word.
    if (rows.isEmpty())
        return;
    // The chooser starts in the home folder. A cancel or an empty name stops the export.
    QString name = QDir::homePath();
    if (!AppContext::instance().fileChooser().chooseSaveFile(QStringLiteral("住所CSV書き出し"),
                                                             QStringLiteral("Csv files (*.csv)"), name)
        || name.isEmpty())
        return;
    name = ExtractionCsvFileName(name);
    auto &dialogs = AppContext::instance().dialogs();
    // The overwrite question comes only for an existing file, and the write confirmation that
    // follows is always asked.
    if (QFile::exists(name)
        && dialogs.question(QStringLiteral("ファイル ") + name + QStringLiteral("\r\n上書きしますか"), kCaption)
            != DialogAnswer::Yes)
        return;
    if (dialogs.question(QStringLiteral("CSVファイル ") + name + QStringLiteral("を書き出しますか"), kCaption)
        != DialogAnswer::Yes)
        return;
    if (!writeSystemTextFile(name, ExtractionCsvText(titles, rows, numeric))) {
        tell(QStringLiteral("書き出しできませんでした"));
        return;
    }
    tell(QStringLiteral("書出し完了"));
}

bool TM_TyusyutuItiranF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    if (event->type() != QEvent::KeyPress)
        return false;
    QTableWidget *grid = currentGrid();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In 予約時 mode, Enter hands the record id back through ExchangeString with okFlag set,
        // which runSearch's candidate-list branch reads. Otherwise Enter opens the record for
        // viewing.
        if (m_command == u"予約時") {
            const int row = m_grid1->currentRow();
            if (row >= 0) {
                ExchangeString = m_grid1->item(row, 0)->data(Qt::UserRole).toString();
                kihon.okFlag = true;
                close();
            }
        } else {
            openRecord(QStringLiteral("閲覧"));
        }
        return true;
    // F3 opens the record for correction except in 予約時 mode, and is consumed either way.
    case Qt::Key_F3:
        if (m_command != u"予約時")
            openRecord(QStringLiteral("訂正"));
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab moves between the grids and speaks the newly focused row. It is consumed even with
        // one grid, so focus stays in the grid.
        if (m_grid2) {
            (grid == m_grid1 ? m_grid2 : m_grid1)->setFocus();
            speakRow(currentGrid());
        }
        return true;
    case Qt::Key_Space:
        if (grid->currentRow() >= 0) {
            // Space toggles the mark on the current row and reads the row back.
            setMarked(grid, grid->currentRow(), !isMarked(grid, grid->currentRow()));
            speakRow(grid);
        }
        return true;
    case Qt::Key_A:
        if (event->modifiers() & Qt::ControlModifier) {
            // If every row is marked, all are unmarked; otherwise all are marked. An empty grid
            // counts as all marked, so 全データ選択解除 is spoken.
            bool all = true;
            for (int r = 0; r < grid->rowCount(); ++r)
                all = all && isMarked(grid, r);
            for (int r = 0; r < grid->rowCount(); ++r)
                setMarked(grid, r, !all);
            say(all ? QStringLiteral("全データ選択解除") : QStringLiteral("全データ選択"));
            return true;
        }
        break;
    case Qt::Key_C:
        if (event->modifiers() & Qt::ControlModifier) {
            if (QTableWidgetItem *item = grid->currentItem()) {
                QApplication::clipboard()->setText(item->text());
                say(QStringLiteral("セルコピー ") + item->text());
            }
            return true;
        }
        break;
    case Qt::Key_S:
        // Ctrl+S exports only outside 予約時 mode. Otherwise it falls through to the shared keys.
        if ((event->modifiers() & Qt::ControlModifier) && m_command != u"予約時") {
            exportCsv();
            return true;
        }
        break;
    default: break;
    }
    // Keys not handled above go to closeAndHelpKeys.
    return closeAndHelpKeys(event);
}

void registerExtractionWindows()
{
    // These names are the ones the windows above pass to EtcFormOpen.
    FormDispatcher &d = FormDispatcher::instance();
    d.registerForm(QStringLiteral("簡易抽出"), [] { return new TDKanityusyutuinputF; });
    d.registerForm(QStringLiteral("抽出入力"), [] { return new TM_TyusyutuInputF; });
    d.registerForm(QStringLiteral("抽出一覧表"), [] { return new TM_TyusyutuItiranF; });
}

} // namespace quenlar
