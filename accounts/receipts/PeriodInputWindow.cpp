/*
 * Asks for a start and end date, plus a print date in receipt mode, and speaks each field as it
 * gains focus and each date once it is taken. The constructor fixes the mode once through
 * m_dateCount (3 with a receipt, 2 without), and every check runs only up to that count, so the
 * hidden print-date edit is never checked in totals mode. A date is taken on Enter (hizukecon) or
 * when the operator leaves the edit (Edit2Exit). Either way it is rewritten in the 年月日 form, and
 * updateDecide enables 決定 and its F5 menu item only once every counted edit reads as a date.
 * decide checks the period again, then either answers the caller with a PeriodAnswer or opens the
 * itemised-receipt list with an ItemisedRun.
 */
#include "accounts/receipts/PeriodInputWindow.h"

#include "accounts/receipts/ItemisedReceipt.h"
#include "accounts/receipts/ItemisedReceiptQueries.h"
#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Dates.h"
#include "core/speech/Speech.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenlar {

namespace {
Dialogs &dialogs() { return AppContext::instance().dialogs(); }
// Spoken after a button's caption when that button gains the focus.
const QString kConfirmSuffix = QStringLiteral("の　確認");
} // namespace

TMeisai_Kikan_hizukeinputF::TMeisai_Kikan_hizukeinputF(const PeriodRequest &request, const WindowContext &context,
                                                       QWidget *parent)
    : SpokenDialog(QStringLiteral("Meisai_Kikan_hizukeinputF"), QStringLiteral("明細付領収書日付設定"), parent)
    , m_context(context)
{
    StopSpeech();
    // receiptMode() just tests m_dateCount == 3, so this line alone picks the mode, the captions,
    // the hidden controls and how many edits are checked.
    m_dateCount = request.receipt ? 3 : 2;

    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    auto *Label1 = new QLabel(QStringLiteral("開始日付"), this);
    auto *Label2 = new QLabel(QStringLiteral("終了日付"), this);
    Label3 = new QLabel(QStringLiteral("印刷日"), this);
    const QList<QLabel *> labels = {Label1, Label2, Label3};
    for (int n = 1; n <= 3; ++n) {
        QLineEdit *e = edit(n);
        e->setObjectName(QStringLiteral("Edit%1").arg(n));
        e->setAccessibleName(label(n));
        // Dates are typed with the input method closed.
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        // The filter sends the edits' focus-in and focus-out through eventFilter, which speaks the
        // field and checks a date on leaving.
        e->installEventFilter(this);
        labels.at(n - 1)->setBuddy(e);
    }
    Button1 = new QPushButton(QStringLiteral("決定"), this);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *b : {Button1, Button2}) {
        b->setAccessibleName(b->text());
        // With auto-default off, Enter does not click one of these buttons. keyDown handles Enter
        // in the edits instead.
        b->setAutoDefault(false);
        b->installEventFilter(this);
    }
    // Stays off until updateDecide finds a readable date in every counted edit.
    Button1->setEnabled(false);
    // Both buttons go through Button1Click. Tag 4 decides, and any other tag only closes.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(4); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button1Click(5); });

    auto *grid = new QGridLayout;
    for (int n = 1; n <= 3; ++n) {
        grid->addWidget(labels.at(n - 1), n - 1, 0);
        grid->addWidget(edit(n), n - 1, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *outer = new QVBoxLayout(this);
    // Must run before setMenuBar, because buildMenu creates MainMenu1 and N4, which updateDecide
    // also uses.
    buildMenu();
    outer->setMenuBar(MainMenu1);
    outer->addLayout(grid);
    outer->addLayout(buttons);

    if (receiptMode()) {
        m_patientList = request.patientList;
        setWindowTitle(QStringLiteral("明細付領収書日付設定"));
        // Turns the stored settings into menu checks. Western dates check tag 2, era dates check
        // tag 3, and the same pattern gives 4 or 5 for the detail form.
        checkTagged(m_dateForm, m_context.settings.westernDateOnItemisedReceipts ? 2 : 3);
        checkTagged(m_detailForm, m_context.settings.detailsOnItemisedReceipts ? 4 : 5);
        // The reading setting is stored as 1 to 3 and the menu tags are 26 to 28. For example,
        // reading 2 checks tag 27, and henclick subtracts 25 to turn it back.
        checkTagged(m_dateReading, m_context.settings.dateReading + 25);
        // The print date starts as today, written in the date form the setting chose.
        const int today = DateToYmd(AppContext::instance().clock().now().date());
        Edit3->setText(FormatYmd(today, m_context.settings.westernDateOnItemisedReceipts ? QStringLiteral("年月日")
                                                                                        : QStringLiteral("元号日付")));
    } else {
        setWindowTitle(QStringLiteral("集計日付設定"));
        // Totals mode has no use for any of these settings, so every top menu and the bar itself
        // are hidden.
        for (QAction *top : MainMenu1->actions())
            top->setVisible(false);
        MainMenu1->hide();
        Label3->hide();
        Edit3->hide();
    }
    // Only the counted edits are painted, so the hidden Edit3 is left alone in totals mode.
    for (int n = 1; n <= m_dateCount; ++n)
        paintColours(edit(n));
    Edit1->setFocus();
}

QLineEdit *TMeisai_Kikan_hizukeinputF::edit(int n) const
{
    // Any n outside 1 to 3 gives nullptr. Every caller passes only 1 to 3.
    return n == 1 ? Edit1 : n == 2 ? Edit2 : n == 3 ? Edit3 : nullptr;
}

QString TMeisai_Kikan_hizukeinputF::label(int n) const
{
    return n == 1 ? QStringLiteral("開始日付") : n == 2 ? QStringLiteral("終了日付") : QStringLiteral("印刷日");
}

void TMeisai_Kikan_hizukeinputF::buildMenu()
{
    MainMenu1 = new QMenuBar(this);
    // Each action keeps its tag in data(), which checkTagged matches against, and every action
    // runs henclick with that tag.
    auto add = [this](QMenu *menu, const QString &caption, int tag, bool checkable) {
        QAction *a = menu->addAction(caption);
        a->setData(tag);
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, tag] { henclick(tag); });
        return a;
    };
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    N4 = add(file, QStringLiteral("決定"), 1, false);
    N4->setShortcut(QKeySequence(Qt::Key_F5));
    // Disabled like Button1 until updateDecide enables both together.
    N4->setEnabled(false);
    add(file, QStringLiteral("終了(X)"), 99, false);
    m_dateForm = MainMenu1->addMenu(QStringLiteral("日付形式"));
    add(m_dateForm, QStringLiteral("西暦日付"), 2, true);
    add(m_dateForm, QStringLiteral("元号日付"), 3, true);
    m_detailForm = MainMenu1->addMenu(QStringLiteral("明細形式"));
    add(m_detailForm, QStringLiteral("日付・金額のみ"), 4, true);
    add(m_detailForm, QStringLiteral("日付・治療・金額"), 5, true);
    m_dateReading = MainMenu1->addMenu(QStringLiteral("日付読み設定"));
    add(m_dateReading, QStringLiteral("曜日も読む"), 26, true);
    add(m_dateReading, QStringLiteral("通常"), 27, true);
    add(m_dateReading, QStringLiteral(",年は省く"), 28, true);
    // The picture settings have nothing to do yet: shown, not usable.
    QMenu *image = MainMenu1->addMenu(QStringLiteral("画像設定"));
    QMenu *imageAdd = image->addMenu(QStringLiteral("画像設定追加"));
    imageAdd->addAction(QStringLiteral("A4"))->setEnabled(false);
    imageAdd->addAction(QStringLiteral("B5"))->setEnabled(false);
    image->addAction(QStringLiteral("A4タイプ"))->setEnabled(false);
    image->addAction(QStringLiteral("B5タイプ"))->setEnabled(false);
}

void TMeisai_Kikan_hizukeinputF::checkTagged(QMenu *menu, int tag)
{
    // The menus have no exclusive groups, so exclusivity comes from here: the one action whose
    // stored tag matches is checked and every other action in that menu is unchecked.
    for (QAction *a : menu->actions())
        a->setChecked(a->data().toInt() == tag);
}

void TMeisai_Kikan_hizukeinputF::henclick(int tag)
{
    switch (tag) {
    case 1:
        // Through the menu or F5, 決定 does nothing until Button1 is usable.
        if (Button1->isEnabled())
            Button1Click(4);
        return;
    case 99:
        close();
        return;
    case 2:
    case 3:
        m_context.settings.westernDateOnItemisedReceipts = tag == 2;
        checkTagged(m_dateForm, tag);
        break;
    case 4:
    case 5:
        m_context.settings.detailsOnItemisedReceipts = tag == 4;
        checkTagged(m_detailForm, tag);
        break;
    case 26:
    case 27:
    case 28:
        // Tags 26, 27 and 28 store readings 1, 2 and 3.
        m_context.settings.dateReading = tag - 25;
        checkTagged(m_dateReading, tag);
        break;
    default:
        // Unknown tags return here, so nothing is saved for them.
        return;
    }
    // A changed setting is kept at once.
    if (!m_context.startup.computerSettingName.isEmpty())
        SaveClientSettings(m_context.startup.computerSettingName);
}

void TMeisai_Kikan_hizukeinputF::updateDecide()
{
    bool ok = true;
    for (int n = 1; n <= m_dateCount; ++n)
        ok = ok && ReadDateText(edit(n)->text()) > 0;
    Button1->setEnabled(ok);
    N4->setEnabled(ok);
}

void TMeisai_Kikan_hizukeinputF::Edit1Enter(int n)
{
    // Cuts off whatever is still being said, then says the lead words, the field name and its
    // current date. That date is read the way the date-reading setting asks, and as an era date
    // when the text shows one.
    StopSpeech();
    say(lead() + label(n) + QStringLiteral("の 文字入力 ")
          + SpokenPeriodDate(edit(n)->text(), DateTextShowsEra(edit(n)->text()), m_context.settings.dateReading));
}

QString TMeisai_Kikan_hizukeinputF::lead()
{
    // Opened, the window is named before its first field; a date just
    // taken is said before the control the focus moves on to.
    QString words;
    // A focus move that overtakes the opening words keeps the name.
    const VoiceQueue &queue = VoiceQueue::current();
    if (!m_named || (queue.isArmed() && queue.pendingText().startsWith(windowTitle() + QStringLiteral("　")))) {
        // Set the first time the title is spoken, so later focus moves omit it unless the opening
        // words are still pending.
        m_named = true;
        words = windowTitle() + QStringLiteral("　");
    }
    if (!m_taken.isEmpty())
        words += m_taken + QStringLiteral("　");
    // A taken date is said at most once, as part of the next field's lead.
    m_taken.clear();
    return words;
}

void TMeisai_Kikan_hizukeinputF::dateTaken(QLineEdit *e, int n)
{
    // The label and the date already rewritten by the caller, kept for the lead of the control
    // that takes the focus next.
    m_taken = label(n) + u' ' + e->text();
    say(m_taken);
    // Kept only for the focus move this leave or Enter makes.
    QMetaObject::invokeMethod(this, [this] { m_taken.clear(); }, Qt::QueuedConnection);
}

void TMeisai_Kikan_hizukeinputF::hizukecon(int n)
{
    QLineEdit *e = edit(n);
    const int d = ReadDateText(e->text());
    // An unreadable date leaves the text and the focus as they are, so the operator can correct
    // it.
    if (d <= 0) {
        dialogs().message(period::DateError, period::DateCaption);
        return;
    }
    e->setText(FormatYmd(d, QStringLiteral("年月日")));
    // The rewritten text is not counted as an operator edit.
    e->setModified(false);
    dateTaken(e, n);
    updateDecide();
    // Enter moves on from the start date to the end date, and from the end date to the print date
    // in receipt mode. Otherwise it moves to 決定, but only when every date is readable.
    if (n == 1) {
        Edit2->setFocus();
    } else if (n == 2 && receiptMode()) {
        Edit3->setFocus();
    } else if (Button1->isEnabled()) {
        Button1->setFocus();
    }
}

void TMeisai_Kikan_hizukeinputF::Edit2Exit(int n)
{
    QLineEdit *e = edit(n);
    // An empty edit is left without complaint. A leave caused by the error box or by closing the
    // window is not checked.
    if (closing() || m_checking || e->text().isEmpty())
        return;
    const int d = ReadDateText(e->text());
    if (d <= 0) {
        // The box takes the focus too: that leave is no second check.
        m_checking = true;
        dialogs().message(period::DateError, period::DateCaption);
        m_checking = false;
        // Brings the operator back to the date that failed.
        e->setFocus();
        return;
    }
    StopSpeech();
    e->setText(FormatYmd(d, QStringLiteral("年月日")));
    e->setModified(false);
    dateTaken(e, n);
    updateDecide();
}

void TMeisai_Kikan_hizukeinputF::Button1Click(int tag)
{
    // Every tag other than 4 closes the window without deciding.
    if (tag != 4) {
        close();
        return;
    }
    decide();
}

void TMeisai_Kikan_hizukeinputF::decide()
{
    // The dates are read again: an edit may have changed since 決定 became usable.
    QList<int> dates;
    for (int n = 1; n <= m_dateCount; ++n)
        dates << ReadDateText(edit(n)->text());
    // A positive fault is the number of the unreadable edit, and a negative one means the start is
    // after the end. For example, fault 2 shows DateError and focuses Edit2, while a negative
    // fault shows FromAfterTo and focuses Edit1.
    const int fault = PeriodFault(dates);
    if (fault != 0) {
        // While the box is up, the focus-out it causes must not run Edit2Exit's own message.
        m_checking = true;
        dialogs().message(fault > 0 ? period::DateError : period::FromAfterTo, period::DateCaption);
        m_checking = false;
        updateDecide();
        edit(fault > 0 ? fault : 1)->setFocus();
        return;
    }
    if (!receiptMode()) {
        answerCaller(PeriodAnswer{dates.at(0), dates.at(1)});
        // Set before close(), so closeEvent does not withdraw an answer already given.
        m_answered = true;
        close();
        return;
    }
    const QList<ItemisedPatient> patients = ParsePatientList(m_patientList);
    if (!ItemisedReceiptQueries(m_context.session).anyTreatments(patients, dates.at(0), dates.at(1))) {
        // With no treatment records for the marked patients in the period, the dialog stays open
        // so the dates can be changed.
        dialogs().message(period::NoData, words::Confirm);
        return;
    }
    ItemisedRun run;
    run.patientList = m_patientList;
    run.from = dates.at(0);
    run.to = dates.at(1);
    // dates holds a third entry only in receipt mode, and only receipt mode reaches this line.
    run.printDate = dates.at(2);
    // Only 閉じる of the list answers; 日付に戻る comes back here.
    if (FormDispatcher::instance().open(run))
        close();
}

bool TMeisai_Kikan_hizukeinputF::eventFilter(QObject *watched, QEvent *event)
{
    // Edits speak through Edit1Enter, and buttons say their caption and the confirm suffix.
    if (event->type() == QEvent::FocusIn && spokenwindow::holdsFocus(watched)) {
        for (int n = 1; n <= 3; ++n)
            if (watched == edit(n))
                Edit1Enter(n);
        if (auto *b = qobject_cast<QPushButton *>(watched))
            say(lead() + b->text() + kConfirmSuffix);
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Leaving the window (a menu, another window) is no leaving of the edit.
        if (spokenwindow::operatorMovedFocus(reason))
            for (int n = 1; n <= 3; ++n)
                if (watched == edit(n))
                    Edit2Exit(n);
    }
    // Events are never consumed here. The base filter always sees them too.
    return SpokenDialog::eventFilter(watched, event);
}

bool TMeisai_Kikan_hizukeinputF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    // The shared close and help keys are checked before Enter.
    if (closeAndHelpKeys(event))
        return true;
    if (isEnterKey(event)) {
        // Enter in a counted edit is always consumed, but an empty edit does nothing. Enter
        // anywhere else is left to the base class.
        for (int n = 1; n <= m_dateCount; ++n) {
            if (receiver == edit(n)) {
                if (!edit(n)->text().isEmpty())
                    hizukecon(n);
                return true;
            }
        }
    }
    return false;
}

void TMeisai_Kikan_hizukeinputF::closeEvent(QCloseEvent *event)
{
    // A totals-mode window closed without an answer withdraws the request, so the caller receives
    // nothing.
    if (!receiptMode() && !m_answered)
        withdrawAnswer();
    SpokenDialog::closeEvent(event);
}

} // namespace quenlar
