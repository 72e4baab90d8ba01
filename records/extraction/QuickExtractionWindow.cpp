// The simple extraction window.

#include "records/extraction/QuickExtractionWindow.h"
#include "records/extraction/ExtractionWindowTalk.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FormRequests.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/ParamText.h"
#include "core/listwindows/ContactLookup.h"
#include "core/listwindows/KanaNavigation.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenlar {

using namespace extractiontalk;

namespace {


// Takes the field's title from the definitions of the given window. When there is none, the record
// number gets a fixed title and any other field shows its own name.
QString fieldTitle(int window, const QString &field)
{
    const QString title = teiginamesyutoku(field, window);
    if (!title.isEmpty())
        return title;
    // The record number has no definition of its own in a new practice.
    return field == u"idno" ? QStringLiteral("カルテ番号") : field;
}

} // namespace

// The request comes from the typed call object when there is one, and otherwise is parsed from the
// parameter text. gindex 0 is treated as a patient search. Each field other than "kani" gets a
// labelled edit whose object name is the field, which searchEdit later searches. The idno and tel
// edits take digits only and have the input method turned off.
TDKanityusyutuinputF::TDKanityusyutuinputF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("DKanityusyutuinputF"), QStringLiteral("簡易抽出"), parent)
    , m_context(context)
{
    const QuickExtractionRequest *typed = callRequest<QuickExtractionRequest>();
    const QuickExtractionRequest request = typed ? *typed : QuickExtractionRequest::fromText(parameterText());
    const int gindex = request.gindex;
    m_date = request.date;
    m_setup = QuickExtractionSetup::forCaller(gindex == 0 ? RecordKind::Patient : gindex, m_context.settings);
    setWindowTitle(m_setup.caption);
    auto *layout = new QVBoxLayout(this);
    const int window = m_setup.gindex == RecordKind::PhoneEntry ? RecordKind::PhoneEntry : RecordKind::Patient;
    for (const QString &field : m_setup.fields) {
        if (field == u"kani")
            continue;
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(fieldTitle(window, field), this);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(field);
        edit->setAccessibleName(label->text());
        label->setBuddy(edit);
        if (field == u"idno" || field.startsWith(QLatin1String("tel"))) {
            edit->setValidator(digitsValidator(edit, true));
            edit->setAttribute(Qt::WA_InputMethodEnabled, false);
        }
        edit->installEventFilter(this);
        row->addWidget(label);
        row->addWidget(edit);
        layout->addLayout(row);
        m_edits << edit;
    }
    if (m_setup.fields.contains(QStringLiteral("kani"))) {
        // Row 0 is a single spanned "全て選択" cell. Rows 1–5 by 10 columns hold kana from
        // GetTableKana(c + 1, r), the same call that forKanaCell uses, so the searched kana is the
        // one shown in the cell.
        m_kana = new QTableWidget(6, 10, this);
        m_kana->setObjectName(QStringLiteral("kani"));
        m_kana->setAccessibleName(QStringLiteral("カナ検索"));
        m_kana->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_kana->horizontalHeader()->hide();
        m_kana->verticalHeader()->hide();
        m_kana->setSpan(0, 0, 1, 10);
        m_kana->setItem(0, 0, new QTableWidgetItem(QStringLiteral("全て選択")));
        for (int r = 1; r <= 5; ++r)
            for (int c = 0; c < 10; ++c) {
                auto *item = new QTableWidgetItem(GetTableKana(c + 1, r));
                item->setTextAlignment(Qt::AlignCenter);
                m_kana->setItem(r, c, item);
            }
        for (int r = 0; r < 6; ++r)
            m_kana->setRowHeight(r, 30);
        // The cursor starts on the first kana cell rather than on "全て選択".
        m_kana->setCurrentCell(1, 0);
        // The kana are chosen by key, never typed through the input method.
        m_kana->setAttribute(Qt::WA_InputMethodEnabled, false);
        // With Tab navigation off, Tab leaves the table instead of moving between cells.
        m_kana->setTabKeyNavigation(false);
        m_kana->installEventFilter(this);
        paintColours(m_kana);
        connect(m_kana, &QTableWidget::cellDoubleClicked, this, [this] { searchKana(); });
        layout->addWidget(m_kana);
    }
    // Only callers other than the patient and phone-book callers get the new-patient button. It
    // closes this window first, then opens the new-appointment form for m_date and answers with
    // the record it wrote.
    if (m_setup.gindex != RecordKind::Patient && m_setup.gindex != RecordKind::PhoneEntry) {
        auto *newPatient = new QPushButton(QStringLiteral("新規患者"), this);
        newPatient->setAccessibleName(newPatient->text());
        newPatient->installEventFilter(this);
        m_newPatient = newPatient;
        connect(newPatient, &QPushButton::clicked, this, [this] {
            close();
            answerWith(FormDispatcher::instance().open(NewPatientAppointmentRequest(m_date)));
        });
        layout->addWidget(newPatient);
    }
}

// Nothing is answered when the form wrote nothing or when the written record was deleted.
void TDKanityusyutuinputF::answerWith(const std::optional<RecordRequest::Answer> &written)
{
    if (written && !written->deleted)
        answerCaller(written->id);
}

// m_activated makes this run only once, even if the window is activated again. When there are no
// edits and no kana table, first is null, entrySpeech returns nothing and only the title is
// spoken.
void TDKanityusyutuinputF::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    QWidget *first = m_edits.isEmpty() ? static_cast<QWidget *>(m_kana) : m_edits.first();
    if (first)
        first->setFocus(Qt::ActiveWindowFocusReason);
    // The title, then the control the focus is on.
    say(windowTitle() + QStringLiteral("　") + entrySpeech(first));
}

// Speech happens only when the operator moved the focus, so focus set by code stays silent. The
// event is always passed on to SpokenDialog afterwards.
bool TDKanityusyutuinputF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (spokenwindow::operatorMovedFocus(reason)) {
            const QString text = entrySpeech(qobject_cast<QWidget *>(watched));
            if (!text.isEmpty()) {
                StopSpeech();
                say(text);
            }
        }
    }
    return SpokenDialog::eventFilter(watched, event);
}

QString TDKanityusyutuinputF::entrySpeech(QWidget *control) const
{
    // An edit speaks its accessible name, which is its label, and the text already typed in it.
    if (auto *edit = qobject_cast<QLineEdit *>(control); edit && m_edits.contains(edit))
        return edit->accessibleName() + QStringLiteral("の　文字入力  ") + edit->text();
    if (control && control == m_kana)
        return m_kana->accessibleName() + QStringLiteral("の　選択 ") + kanaCellText();
    if (control && control == m_newPatient)
        return m_newPatient->text() + QStringLiteral("の　確認 ");
    return {};
}

// A current row of 0, or -1 when there is none, reads as "全て選択".
QString TDKanityusyutuinputF::kanaCellText() const
{
    const int row = m_kana->currentRow();
    return row <= 0 ? QStringLiteral("全て選択") : m_kana->item(row, m_kana->currentColumn())->text();
}

// Only key presses are handled. Enter in an edit or in the kana table starts a search, and every
// other key goes to closeAndHelpKeys.
bool TDKanityusyutuinputF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = event->key();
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
    // The arrow keys keep the cursor within rows 0–5 and columns 0–9, and an edge word is spoken
    // when a move hits a border. Row 0 is one spanned cell, so Left and Right there always land on
    // column 0 and always speak the edge word. For example, Down at (5, 3) stays at (5, 3) with
    // the bottom-edge word.
    if (receiver == m_kana && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
        const int row = m_kana->currentRow();
        const int col = m_kana->currentColumn();
        int r = row, c = col;
        QString edge;
        if (key == Qt::Key_Up) (row == 0 ? edge = QStringLiteral("ｳｴﾊｼ ") : QString(), r = qMax(0, row - 1));
        if (key == Qt::Key_Down) (row == 5 ? edge = QStringLiteral("ｼﾀﾊｼ ") : QString(), r = qMin(5, row + 1));
        if (key == Qt::Key_Left) (col == 0 || row == 0 ? edge = QStringLiteral("ﾋﾀﾞﾘﾊｼ ") : QString(), c = row == 0 ? 0 : qMax(0, col - 1));
        if (key == Qt::Key_Right) (col == 9 || row == 0 ? edge = QStringLiteral("ﾐｷﾞﾊｼ ") : QString(), c = row == 0 ? 0 : qMin(9, col + 1));
        m_kana->setCurrentCell(r, c);
        say(edge + (r == 0 ? QStringLiteral("全て選択") : m_kana->item(r, c)->text()));
        return true;
    }
    return closeAndHelpKeys(event);
}

void TDKanityusyutuinputF::searchEdit(QLineEdit *edit)
{
    // An empty or unchanged edit does nothing, so pressing Enter again without typing does not
    // repeat the search.
    if (edit->text().isEmpty() || !edit->isModified())
        return;
    const QString field = edit->objectName();
    runSearch(QuickSearch::forEdit(field, edit->text()), edit);
}

void TDKanityusyutuinputF::searchKana()
{
    // The table only exists when the fields list "kani", so Enter or a double-click can reach here
    // only in that case. The check guards the other cases.
    if (!m_kana)
        return;
    runSearch(QuickSearch::forKanaCell(m_kana->currentRow(), m_kana->currentColumn()), m_kana);
}

void TDKanityusyutuinputF::runSearch(const QuickSearch &search, QWidget *origin)
{
    QuickSearchResult result;
    try {
        // A new QuickExtraction is made for each search, using the work-table name from the
        // settings. A bad name throws from its constructor and is caught like any other database
        // error.
        QuickExtraction q(m_context.session, m_context.settings.extractionWorkTable);
        result = q.run(m_setup, search);
    } catch (const DatabaseError &e) {
        // Shown and spoken; the window stays for another try.
        tellDatabaseError(e);
        return;
    }
    const QuickRoute route = RouteQuickSearch(m_setup.gindex, result.hits, m_context.settings.quickExtractionListKind);
    // On no hit the window stays open and visible, so the operator can search again.
    if (route == QuickRoute::NoHit) {
        tellThenSay(QStringLiteral("該当がありませんでした"));
        // The operator hears where the search came from again.
        say(entrySpeech(origin));
        return;
    }
    // From here on the window is hidden while the next form runs, and it is closed at the end of
    // this method whatever that form returns or throws.
    hide();
    // Id and phone searches put the edit's label into the question instead of the typed digits.
    const QString word = (search.kind == QuickSearch::Kind::Id || search.kind == QuickSearch::Kind::Phone)
        ? origin->accessibleName()
        : search.word;
    const QString &work = m_context.settings.extractionWorkTable;
    auto contacts = [this](int kkid) { return PatientContactFields(m_context.session, kkid); };
    try {
        switch (route) {
        case QuickRoute::NoHit: break;
        // With one hit the question names the word, and the first hit's key is the patient for the
        // new appointment.
        case QuickRoute::AskOnePatient:
            if (ask(OnePatientQuestion(word))) {
                const int kkid = result.firstKey.toInt();
                answerWith(FormDispatcher::instance().open(AddAppointmentRequest(m_setup.gindex, kkid, contacts(kkid), m_date)));
            }
            break;
        // A patient chosen from the candidate list gets the appointment form. A chosen patientId
        // of 0 or less counts as no choice.
        case QuickRoute::CandidateList:
            if (const auto chosen = FormDispatcher::instance().open(CandidateListRequest(work));
                chosen && chosen->patientId > 0) {
                const int kkid = chosen->patientId;
                answerWith(FormDispatcher::instance().open(AddAppointmentRequest(4, kkid, contacts(kkid), m_date)));
            }
            break;
        // The data table and the phone book open on the same work table and answer with the record
        // that was written.
        case QuickRoute::DataTable:
            if (const std::optional<int> written =
                    FormDispatcher::instance().open(DataTableRequest{.quickExtraction = true, .extractionTable = work}))
                answerCaller(*written);
            break;
        case QuickRoute::ExtractionList:
            if (const auto chosen = FormDispatcher::instance().open(PatientListRequest(work));
                chosen && chosen->patientId > 0)
                answerCaller(chosen->patientId);
            break;
        case QuickRoute::PhoneBook:
            if (const std::optional<int> written =
                    FormDispatcher::instance().open(PhoneBookRequest{.quickExtraction = true, .extractionTable = work}))
                answerCaller(*written);
            break;
        }
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
    close();
}

} // namespace quenlar
