// The record input form: registration, deletion and the duplicate check; the
// answer to the opener.

#include "records/recordinput/RecordInputWindow.h"
#include "records/recordinput/RecordInputWindowParts.h"

#include "core/data/ChangeNotices.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/LoginSession.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/listwindows/ContactLookup.h"
#include "core/listwindows/KanaNavigation.h"
#include "core/speech/Speech.h"
#include "core/widgets/InputCheckControls.h"
#include "core/widgets/RuntimeControls.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>

namespace quenlar {

using namespace recordinput;
using namespace recordinputwindow;

// ---- registration and deletion -------------------------------------------

QList<QPair<QString, FieldInput>> TMDatainputF::currentInputs() const
{
    // Builds one FieldInput per entry, in the order of m_entries and keyed by the entry's
    // definition field; both the shown-value snapshot and collectValues at registration read this
    // list.
    QList<QPair<QString, FieldInput>> inputs;
    for (const Entry &e : m_entries) {
        FieldInput input;
        input.text = entryText(e);
        // Only an entry that has a check box can be checked; for every other control this stays
        // false.
        input.checked = e.check && e.check->isChecked();
        // currentIndex is -1 when nothing is selected, so only a real selection's item record id
        // is taken; otherwise selectedId keeps its default.
        if (e.combo && e.combo->currentIndex() >= 0)
            input.selectedId = ItemRecord(e.combo, e.combo->currentIndex()).id;
        input.listValue = e.listValue;
        input.dateValue = e.dateValue;
        inputs << qMakePair(e.plan.field, input);
    }
    return inputs;
}

void TMDatainputF::rememberShownValues()
{
    // Cleared first, so a field that no longer binds a value does not keep a value from an earlier
    // snapshot, e.g. from before a switch to correction.
    m_shownValues.clear();
    // Only fields for which boundValue yields a value are kept; registration compares against
    // these in changedValues and sends them as shown, so a patient's field goes back only where
    // the operator changed it.
    for (const auto &[field, input] : currentInputs())
        if (const auto value = boundValue(field, input))
            m_shownValues.insert(field, *value);
}

RecordOwner TMDatainputF::storedOwner()
{
    // On a database error the operator is told and a default RecordOwner with found false comes
    // back; switchToCorrection then falls back to the caller's date, and start leaves the form in
    // correction.
    try {
        return RecordInputQueries(m_context.session, m_params.gindex).owner(m_params.idno);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
    return {};
}

void TMDatainputF::switchToCorrection()
{
    // Only a record opened for viewing can switch, and only while AD4 exists.
    if (!m_params.isView() || !AD4)
        return;
    if (isDatedKind(m_params.gindex)) {
        // The lock goes by the record's own date, not the caller's.
        const RecordOwner owner = storedOwner();
        // When nendojikokuchk answers false the form simply stays in view mode; a record that
        // could not be read is judged by m_params.hizuke instead.
        if (!AD4->nendojikokuchk(owner.found ? owner.timeline : m_params.hizuke, false))
            return;
    }
    m_params.command = kCorrect;
    m_ready = false;
    for (Entry &e : m_entries) {
        // In correction an Edit stays read-only only for a fixed field; every other entry's
        // planned read-only flag is cleared.
        e.plan.readOnly = e.plan.control == ControlKind::Edit && isFixedField(e.plan.field);
        if (e.combo)
            e.combo->setEditable(has(e.plan.field, "slists"));
    }
    refillCombos();
    applyModeState();
    // Taken after refillCombos and applyModeState, so the snapshot is what the correction form
    // actually shows.
    rememberShownValues();
    m_ready = true;
    Entry *entry = focusedEntry();
    // The title and the spoken text are the correction word followed by the focused field's label,
    // or the word alone when no entry has focus.
    const QString text = kCorrect + u' ' + (entry ? entry->plan.label : QString());
    setWindowTitle(text);
    if (AD4)
        AD4->Voice(text);
}

// Returns the id the duplicate search must leave out.
int TMDatainputF::duplicateSkipId() const
{
    // An appointment of a patient picked from the list names that patient:
    // she is not her own duplicate. A correction skips the record itself.
    if (m_params.gindex == RecordKind::Appointment)
        return m_params.kkid;
    // A new record of another kind skips nothing (0); correcting patient 42 skips 42, so the
    // record is never reported as its own duplicate.
    return m_params.isAdd() ? 0 : m_params.idno;
}

void TMDatainputF::duplicateCheck()
{
    Entry *furigana = entryOf(kReadingField);
    Entry *name = entryOf(kNameField);
    if (!furigana || !name || !AD4)
        return;
    // Normalised exactly as registerRecord normalises it, so the menu check and the registration
    // look the person up alike.
    const QString reading = NormalizeKanaText(entryText(*furigana));
    try {
        // Only tells; nothing is blocked here, registration asks again.
        if (FindDuplicatePerson(m_context.session, reading, entryText(*name), duplicateSkipId(), m_params.gindex))
            tell(duplicateMessage(entryText(*furigana), entryText(*name)));
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
}

void TMDatainputF::registerRecord()
{
    // m_table is empty for kinds outside 1 to 5 (see start), so such a form never writes.
    if (!AD4 || m_table.isEmpty())
        return;
    const bool add = m_params.isAdd();
    Entry *furigana = entryOf(kReadingField);
    Entry *name = entryOf(kNameField);
    // Both entries must exist; this flag also guards the later uses of furigana and name.
    const bool checksDuplicate = checksDuplicatePerson(m_params) && furigana && name;
    bool duplicateAccepted = false;
    try {
        if (checksDuplicate
            && FindDuplicatePerson(m_context.session, NormalizeKanaText(entryText(*furigana)), entryText(*name),
                                   duplicateSkipId(), m_params.gindex)) {
            // Declining ends the registration with nothing validated or written.
            if (!ask(duplicateQuestion(entryText(*furigana), entryText(*name))))
                return;
            // Carried into the request so the write's own recheck knows the operator has already
            // answered.
            duplicateAccepted = true;
        }
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    for (Entry &e : m_entries) {
        const QString &field = e.plan.field;
        // Marked modified so leaveEdit reads the field even when untouched; a refusal puts the
        // focus on that field and stops.
        if (e.edit && readAgainOnRegister(field)) {
            e.edit->setModified(true);
            if (!leaveEdit(e)) {
                e.edit->setFocus();
                return;
            }
        }
        // A birthday typed and registered at once has not been read on
        // leaving its edit: read it now, or refuse with the reason.
        if (e.edit && field == kBirthdayField && e.edit->isModified() && !e.edit->text().isEmpty()
            && !leaveEdit(e)) {
            e.edit->setFocus();
            return;
        }
    }
    QString refused;
    // collectValues yields nothing when a field must be a number and is not, naming that field in
    // refused.
    auto values = collectValues(currentInputs(), &refused);
    if (!values) {
        Entry *e = entryOf(refused);
        // The entry's label, or the raw field name when no entry has it.
        const QString text = (e ? e->plan.label : refused) + QStringLiteral("は数字で入力して下さい");
        tell(text);
        Speak(text);
        if (e && e->widget())
            e->widget()->setFocus();
        return;
    }
    if (!ask(QStringLiteral("登録しますか")))
        return;
    // Reconnects only after the operator has confirmed.
    if (!AD4->connected())
        AD4->Connect();
    WriteRequest request;
    // Slices the params into the request's RecordKeys part; the rest is filled below.
    static_cast<RecordKeys &>(request) = m_params;
    request.today = m_context.settings.today;
    request.currentDate = currentDate();
    // An addition sends every value; a correction sends only what changedValues picks by comparing
    // with the shown snapshot and m_storedTexts, so untouched fields are not rewritten.
    request.values = add ? *values : changedValues(*values, m_shownValues, m_storedTexts);
    request.shown = m_shownValues;
    if (checksDuplicate) {
        request.duplicateReading = NormalizeKanaText(entryText(*furigana));
        request.duplicateName = entryText(*name);
        request.duplicateAccepted = duplicateAccepted;
    }
    // Only a correction carries the fiscal lock; correct() judges it by the stored date.
    if (!add)
        request.fiscalLock = AD4->fiscalYearLock();
    // The queries fill this service inside their transaction; the notices go out after the commit.
    ChangeNoticeService notices(m_context.session, m_context.startup.computerSettingName, AD4->mode());
    WriteResult result;
    try {
        RecordInputQueries queries(m_context.session, m_params.gindex);
        result = add ? queries.add(request, &notices) : queries.correct(request, &notices);
        // Another computer registered the same person after the check above:
        // asked now, as it would have been then.
        if (result.duplicate) {
            // A second answer of no leaves nothing written; a yes repeats add with the answer set.
            if (!ask(duplicateQuestion(entryText(*furigana), entryText(*name))))
                return;
            request.duplicateAccepted = true;
            result = queries.add(request, &notices);
        }
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    if (!result.written) {
        // An empty refusal means the corrected record was deleted on another computer.
        const QString text = result.refusal.isEmpty() ? words::DeletedElsewhere
                                                      : result.refusal;
        tell(text);
        Speak(text);
        return;
    }
    // The record was written, but some patient fields were kept as stored; they are named by their
    // form labels, joined with 「、」.
    if (!result.patientFieldsKept.isEmpty()) {
        QStringList labels;
        for (const QString &field : std::as_const(result.patientFieldsKept)) {
            const Entry *e = entryOf(field);
            labels << (e ? e->plan.label : field);
        }
        const QString text = QStringLiteral("患者の") + labels.join(QStringLiteral("、"))
            + QStringLiteral("は他のパソコンで変更されていたため、変更しませんでした");
        tell(text);
        Speak(text);
    }
    // The opener gets the id of the record added or corrected.
    answerCaller(RecordRequest::Answer{.id = result.id});
    m_context.settings.changedInThisRun = true;
    // Register is disabled before closing.
    menuAction(2)->setEnabled(false);
    close();
}

void TMDatainputF::deleteRecord()
{
    if (!AD4 || m_table.isEmpty())
        return;
    const int idno = m_params.idno;
    RecordInputQueries queries(m_context.session, m_params.gindex);
    RecordOwner owner;
    bool appointments = false;
    try {
        // These checks run before the question; remove() locks the record and asks the refusals
        // again, so its own gone and refusal answers are handled too.
        owner = queries.owner(idno);
        if (!owner.found) {
            tell(words::DeletedElsewhere);
            return;
        }
        const QString refusal = queries.deleteRefusal(idno, owner);
        if (!refusal.isEmpty()) {
            tell(refusal + QStringLiteral("ので削除できません"));
            return;
        }
        // Only a patient asks about appointments; the answer only picks the question's wording,
        // since remove() unlinks them rather than refusing.
        appointments = m_params.gindex == RecordKind::Patient && queries.hasAppointments(idno);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    if (!ask(deleteQuestion(appointments)))
        return;
    const QDateTime now = AppContext::instance().clock().now();
    LogEntry log;
    log.userNumber = m_context.login.userNumber;
    log.userName = m_context.login.userName;
    log.today = m_context.settings.today;
    // hhnnss, e.g. 14:05:09 gives 14*10000 + 5*100 + 9 = 140509.
    log.time = now.time().hour() * 10000 + now.time().minute() * 100 + now.time().second();
    log.computer = m_context.startup.computerSettingName;
    ChangeNoticeService notices(m_context.session, m_context.startup.computerSettingName, AD4->mode());
    RemoveResult removed;
    try {
        // Modes 1 and 2 are the networked ones; only then does remove() write the log row.
        removed = queries.remove(idno, log, AD4->mode() == 1 || AD4->mode() == 2, &notices);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    if (removed.gone) {
        tell(words::DeletedElsewhere);
        return;
    }
    if (!removed.refusal.isEmpty()) {
        tell(removed.refusal + QStringLiteral("ので削除できません"));
        return;
    }
    answerCaller(RecordRequest::Answer{.deleted = true});
    m_context.settings.changedInThisRun = true;
    menuAction(2)->setEnabled(false);
    close();
}

} // namespace quenlar
