/*
 * Builds the appointment receipt settings window at run time and turns its values into a receipt
 * print job or a layout designer call. The constructor copies the requested rows and reads the
 * stored defaults before controlAdd creates the year, amount, yen-mark and issuer controls, the
 * receipt grid and three buttons, each routed through this object's event filter. Focus-in goes to
 * ControlEnter for speech; Enter in an edit, or an operator leaving the year or amount edit, runs
 * Editchk. Accepted changes set m_changed, which makes Button1Click store the defaults before it
 * builds the job, and closeEvent frees the controls of slot kSlot.
 */
#include "accounts/receipts/AppointmentReceiptWindow.h"

#include "accounts/receipts/ReceiptQueries.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/helpers/Dates.h"
#include "core/speech/GridSpeech.h"
#include "core/speech/Speech.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace quenlar {

namespace {

// The runtime-control slot that every control here is created in; closeEvent frees the same slot,
// so the two must stay equal.
constexpr int kSlot = 2;
// Vertical step between control rows, also used as the grid's row height.
constexpr int kRowHeight = 35;
constexpr int kLabelWidth = 180;
// Controls start right of the labels: a label at x 10 with width kLabelWidth ends at 190, leaving
// a 10 pixel gap before 200.
constexpr int kControlLeft = 200;
// Item c names column c (column 0, the number, is read as it stands).
const QString kColumnKinds = QStringLiteral("namae,hizuke,kingaku");

Dialogs &dialogs() { return AppContext::instance().dialogs(); }

int thisYear(const TKihon &settings)
{
    // A positive date in the settings takes the place of the clock's date, so the settings decide
    // which fiscal year the range check is centred on.
    const int today = settings.today > 0 ? settings.today : DateToYmd(AppContext::instance().clock().now().date());
    return YmdYear(today);
}

} // namespace

TYotei_ryosyuSetF::TYotei_ryosyuSetF(const AppointmentReceiptRequest &request, const WindowContext &context,
                                     QWidget *parent)
    : SpokenDialog(QStringLiteral("Yotei_ryosyuSetF"), QStringLiteral("予定_領収書設定"), parent)
    , m_context(context)
{
    // Stops any speech still running before this window starts announcing itself.
    StopSpeech();
    setWindowTitle(QStringLiteral("領収書設定"));
    setWindowState(Qt::WindowMaximized);
    // The rows must be in place before controlAdd, which fills the grid from m_rows.
    m_rows = request.items;
    const ReceiptQueries::AppointmentLayout layout = ReceiptQueries(m_context.session).appointmentLayout();
    // Read before controlAdd because the edits and the yen box take their first values from
    // m_defaults.
    m_defaults = receipt::ReadAppointmentDefaults(layout.memo2, layout.s2);
    controlAdd();
}

void TYotei_ryosyuSetF::controlAdd()
{
    // Each row adds kRowHeight: year at 10, amount at 45, yen box at 80, issuer at 115, so the
    // grid starts at 150 and the buttons at 610.
    int top = 10;
    int labelIndex = 0;
    int editIndex = 0;
    // labelIndex advances on every call, so each label gets the next runtime index in slot kSlot.
    auto label = [&](const QString &caption) {
        AddRuntimeLabel(kSlot, this, 10, top, kLabelWidth, 0, labelIndex++, caption);
    };
    // The tag gives both the object name suffix and the control's ids; the input method is turned
    // off for the numeric fields, and the event filter routes focus and keys to ControlEnter and
    // Editchk.
    auto edit = [&](const QString &caption, int tag, const QString &value, bool inputMethod) {
        label(caption);
        QLineEdit *e = AddRuntimeEdit(kSlot, editIndex, this, QStringLiteral("Edit%1").arg(tag), tag, tag, 0, 250,
                                      top, kControlLeft);
        e->setAccessibleName(caption);
        e->setAttribute(Qt::WA_InputMethodEnabled, inputMethod);
        e->setText(value);
        e->installEventFilter(this);
        ++editIndex;
        top += kRowHeight;
        return e;
    };
    yearEdit = edit(QStringLiteral("年度規定値"), 0, m_defaults.year, false);
    amountEdit = edit(QStringLiteral("金額規定値"), 1, m_defaults.amount, false);
    // Accepts only digits and backslash characters, and also an empty text, which readyToPrint
    // refuses later.
    amountEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9\\\\]*")), amountEdit));

    label(QStringLiteral("\\を金額の前"));
    int boxIndex = 0;
    yenBox = AddRuntimeComboBox(kSlot, boxIndex, this, QStringLiteral("ComboBox2"), 2, 2, 0, 250, top, kControlLeft);
    yenBox->setAccessibleName(QStringLiteral("\\を金額の前"));
    yenBox->addItems(receipt::YenMarkItems());
    // Index 1 means the mark stands before the amount; Gridkigakuhyoji and currentDefaults read
    // the index the same way.
    yenBox->setCurrentIndex(m_defaults.yenMark ? 1 : 0);
    yenBox->installEventFilter(this);
    // activated is sent only for a user choice, so setting the index above does not mark the
    // window as changed.
    connect(yenBox, &QComboBox::activated, this, [this] { comboclick(); });
    top += kRowHeight;

    issuerEdit = edit(QStringLiteral("経営企画室長名"), 3, m_defaults.issuer, true);

    int gridIndex = 0;
    Grid1 = AddRuntimeGrid(gridIndex, this, kSlot, QStringLiteral("Grid1"), 4, 4, 0, 700, top, 10);
    Grid1->resize(700, 450);
    Grid1->setAccessibleName(QStringLiteral("領収書"));
    Grid1->setSpeaksMoves(false);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->verticalHeader()->setVisible(false);
    Grid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    Grid1->setColumnCount(4);
    Grid1->setHorizontalHeaderLabels({QStringLiteral("No"), QStringLiteral("患者名"), QStringLiteral("日付"),
                                      QStringLiteral("金額")});
    const int widths[] = {50, 200, 250, 150};
    const Qt::Alignment aligns[] = {Qt::AlignRight, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int c = 0; c < 4; ++c)
        Grid1->setColumnWidth(c, widths[c]);
    Grid1->setColumnKinds(kColumnKinds);
    // At least one row, so an empty request still shows a blank grid.
    Grid1->setRowCount(qMax(1, int(m_rows.size())));
    // setCell counts rows from 1 for the data, while the alignment goes to model row r of the same
    // record.
    for (int r = 0; r < m_rows.size(); ++r) {
        Grid1->setCell(0, r + 1, QString::number(r + 1));
        Grid1->setCell(1, r + 1, m_rows.at(r).name);
        Grid1->setCell(2, r + 1, FormatYmd(m_rows.at(r).date, QStringLiteral("元号日付")));
        for (int c = 0; c < 4; ++c)
            Grid1->gridModel()->setValue(r, c, Qt::TextAlignmentRole, int(aligns[c] | Qt::AlignVCenter));
    }
    Grid1->setRecordCount(int(m_rows.size()));
    Grid1->installEventFilter(this);
    // Needs the rows above to exist; it writes the amount column from the amount edit and the yen
    // choice.
    Gridkigakuhyoji();
    top += 450 + 10;

    const QStringList captions = {QStringLiteral("決定"), QStringLiteral("キャンセル"), QStringLiteral("印刷設定")};
    // Pointers to the member pointers, so the loop fills Button1 to Button3 in turn.
    QPushButton **buttons[] = {&Button1, &Button2, &Button3};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(captions.at(i), this);
        b->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        b->setProperty("tag", i + 1);
        b->setAutoDefault(false);
        b->setGeometry(10 + i * 160, top, 150, 30);
        // Tags 1 to 3 match Button1Click: 1 prints, 2 cancels, 3 opens the layout designer.
        const int tag = i + 1;
        connect(b, &QPushButton::clicked, this, [this, tag] { Button1Click(tag); });
        b->installEventFilter(this);
        *buttons[i] = b;
    }
    setTabOrder(Grid1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    // Starts as changed, so the first print or designer call always stores the defaults.
    m_changed = true;
}

void TYotei_ryosyuSetF::Gridkigakuhyoji()
{
    // Every receipt gets the same amount text, built once from the amount field and whether the
    // yen box is on index 1.
    const QString amount = receipt::AppointmentAmountText(amountEdit->text(), yenBox->currentIndex() == 1);
    for (int r = 1; r <= m_rows.size(); ++r)
        Grid1->setCell(3, r, amount);
}

void TYotei_ryosyuSetF::comboclick()
{
    // A new yen choice counts as a change to store and is shown in the grid at once.
    m_changed = true;
    Gridkigakuhyoji();
}

void TYotei_ryosyuSetF::ControlEnter(QWidget *control)
{
    StopSpeech();
    // Opened, the window is named before its first control.
    QString lead;
    // A focus move that overtakes the opening words keeps the name.
    const VoiceQueue &queue = VoiceQueue::current();
    // The window title is said on the first focus, or again when the armed queue still holds text
    // that begins with the title and this call would replace it.
    if (!m_named || (queue.isArmed() && queue.pendingText().startsWith(windowTitle() + QStringLiteral("　")))) {
        m_named = true;
        lead = windowTitle() + QStringLiteral("　");
    }
    if (auto *e = qobject_cast<QLineEdit *>(control)) {
        // Kept so Editchk can tell whether the operator changed the text since entering the field.
        m_textOnEnter = e->text();
        say(lead + e->accessibleName() + QStringLiteral("の　文字入力 ") + e->text());
    } else if (control == yenBox) {
        // "\" on screen is the yen mark, said by its name.
        say(lead + QStringLiteral("円記号を金額の前") + QStringLiteral("の文字入力または選択  ") + yenBox->currentText());
    } else if (control == Grid1) {
        // The grid row speech gets the lead without its closing full-width space and is read from
        // column 0 of the current grid row.
        SpeakGridRow(lead.chopped(1), Grid1, 0, kColumnKinds, rowCount(), Grid1->gridRow());
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        say(lead + button->text() + QStringLiteral(" ボタン"));
    }
}

bool TYotei_ryosyuSetF::Editchk(QLineEdit *edit)
{
    // Unchanged text and a null edit pass without any check or message.
    if (!edit || edit->text() == m_textOnEnter)
        return true;
    // The year is checked against the range around thisYear and the amount against its own range;
    // the issuer field has no check and always passes.
    const bool accepted = edit == yearEdit     ? receipt::FiscalYearInRange(edit->text(), thisYear(m_context.settings))
                          : edit == amountEdit ? receipt::AmountInRange(edit->text())
                                               : true;
    if (!accepted) {
        // A refused value is put back to the text the field had on entry before the message is
        // shown.
        edit->setText(m_textOnEnter);
        dialogs().message(receipt::OutOfRange, words::Confirm);
        return false;
    }
    // The accepted text becomes the new baseline, so another Enter or focus-out on the same text
    // is not checked again.
    m_textOnEnter = edit->text();
    m_changed = true;
    if (edit == amountEdit)
        Gridkigakuhyoji();
    return true;
}

bool TYotei_ryosyuSetF::eventFilter(QObject *watched, QEvent *event)
{
    auto *control = qobject_cast<QWidget *>(watched);
    // Every watched widget announces itself on focus-in.
    if (control && event->type() == QEvent::FocusIn) {
        ControlEnter(control);
    } else if ((control == yearEdit || control == amountEdit) && event->type() == QEvent::FocusOut) {
        // The cast holds because a FocusOut event is always a QFocusEvent; only focus moves the
        // operator made trigger the check.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (spokenwindow::operatorMovedFocus(reason))
            Editchk(static_cast<QLineEdit *>(control));
    }
    // The event is always passed on to SpokenDialog's filter and is never consumed here.
    return SpokenDialog::eventFilter(watched, event);
}

receipt::AppointmentDefaults TYotei_ryosyuSetF::currentDefaults() const
{
    receipt::AppointmentDefaults d;
    d.year = yearEdit->text();
    d.amount = amountEdit->text();
    d.issuer = issuerEdit->text();
    // The mark is stored as true only when the yen box is on index 1.
    d.yenMark = yenBox->currentIndex() == 1;
    return d;
}

void TYotei_ryosyuSetF::kiteitisave()
{
    ReceiptQueries(m_context.session).saveAppointmentDefaults(receipt::AppointmentDefaultsText(currentDefaults()));
}

bool TYotei_ryosyuSetF::readyToPrint()
{
    // The year is checked before the amount, and focus goes to the first field that fails.
    if (receipt::FiscalYearMissing(yearEdit->text())) {
        dialogs().message(receipt::YearDefaultMissing, words::Confirm);
        yearEdit->setFocus();
        return false;
    }
    switch (receipt::CheckAmount(amountEdit->text())) {
    case receipt::AmountCheck::Missing:
        dialogs().message(receipt::AmountDefaultMissing, words::Confirm);
        amountEdit->setFocus();
        return false;
    case receipt::AmountCheck::Zero:
        // One question for every receipt of the print.
        if (dialogs().question(receipt::ZeroAmountQuestion, words::Confirm) != DialogAnswer::Yes) {
            amountEdit->setFocus();
            return false;
        }
        return true;
    case receipt::AmountCheck::Ok:
        return true;
    }
    // Reached only for a result outside the three listed cases.
    return true;
}

void TYotei_ryosyuSetF::Button1Click(int tag)
{
    // Cancel closes without storing anything, even when values changed.
    if (tag == 2) {
        close();
        return;
    }
    // The designer opens whatever the fields hold; a print needs both.
    if (tag == 1 && !readyToPrint())
        return;
    // m_changed is cleared only after a successful store, so a failed store is tried again on the
    // next click.
    if (m_changed) {
        try {
            kiteitisave();
        } catch (const DatabaseError &error) {
            // Nothing is printed after a failed store.
            dialogs().message(error.message(), words::Confirm);
            return;
        }
        m_changed = false;
    }
    // The layout row is read again after the store.
    const ReceiptQueries::AppointmentLayout layout = ReceiptQueries(m_context.session).appointmentLayout();
    QList<receipt::AppointmentRow> rows;
    // The printed name, date and amount come from the grid cells, so the print matches what the
    // window shows.
    for (int r = 1; r <= m_rows.size(); ++r)
        rows << receipt::AppointmentRow{Grid1->cell(1, r), Grid1->cell(2, r), Grid1->cell(3, r)};
    const QString data = receipt::AppointmentRecordData(rows, issuerEdit->text(), yearEdit->text());
    const PrintJobHandOver job =
        receipt::ReceiptPrintJob({receipt::PrintKind, layout.idno, receipt::AppointmentLayoutName},
                                 receipt::AppointmentDefinitionText(layout.memo1), data, tag == 3);
    if (!job.ok) {
        dialogs().message(receipt::NoAppointmentLayout, words::Confirm);
        return;
    }
    OpenPrintJob(job);
}

bool TYotei_ryosyuSetF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    if (closeAndHelpKeys(event))
        return true;
    const int key = event->key();
    // Enter in an edit is consumed whether the value is taken or refused.
    if (auto *edit = qobject_cast<QLineEdit *>(receiver); edit && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Taken: the field and its value are said; refused: the message says why.
        if (Editchk(edit)) {
            StopSpeech();
            say(edit->accessibleName() + QStringLiteral(" ") + edit->text());
        }
        return true;
    }
    // Beyond Enter in an edit, only the grid's arrow keys are handled here.
    if (receiver != Grid1)
        return false;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Returns false so the grid still moves its cursor after the move is spoken.
        SpeakCellAfterMove(QString(), Grid1, key == Qt::Key_Left ? KeyLeft : KeyRight, kColumnKinds, rowCount());
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Only unmodified up and down arrows are spoken.
        if (event->modifiers() == Qt::NoModifier)
            SpeakRowAfterMove(QString(), Grid1, key == Qt::Key_Up ? KeyUp : KeyDown, kColumnKinds, rowCount());
        return false;
    default:
        return false;
    }
}

void TYotei_ryosyuSetF::closeEvent(QCloseEvent *event)
{
    // The runtime controls of slot kSlot are freed before the base class handles the close.
    FreeRuntimeControls(kSlot, false);
    SpokenDialog::closeEvent(event);
}

} // namespace quenlar
