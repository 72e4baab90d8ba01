/*
 * The dialog for a single person's receipt. The constructor builds the menus, fields and buttons,
 * fills them from the request and the "Quset.ini" options, and installs this object as event
 * filter on every field and button. The filter speaks each control as it gains focus, re-forms the
 * date when the operator leaves that field, and routes keys to keyDown. A print checks the date,
 * then the amount, builds the record data and layout text, and hands the job to the print window.
 * The request's treatment ids are passed with the first successful print only.
 */
#include "accounts/receipts/ReceiptWindow.h"

#include "accounts/receipts/AppointmentReceiptWindow.h"
#include "accounts/receipts/ReceiptQueries.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FormRequests.h"
#include "core/data/DialogRequests.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Dates.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/Speech.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "printing/compose/ReceiptNumbering.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace quenlar {

namespace {

Dialogs &dialogs() { return AppContext::instance().dialogs(); }

// A positive settings.today overrides the clock; with a value of 0 or less, today's date comes
// from the application clock and is turned into a yyyymmdd number.
int today(const TKihon &settings)
{
    return settings.today > 0 ? settings.today : DateToYmd(AppContext::instance().clock().now().date());
}

// Buttons are spoken from their caption in ControlEnter, so only the two kinds of text field are
// read here; any other control gives empty text.
QString controlText(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        return memo->toPlainText();
    return QString();
}

// The caret at the start of what Qt selected on entering, nothing selected.
void dropSelection(QWidget *control)
{
    // Deferred to the next event-loop turn because the filter sees FocusIn before the line edit's
    // own focus handling selects its text. Deselecting at once would be undone by that selection.
    QTimer::singleShot(0, control, [control] {
        // Only line edits are touched; the name memo keeps whatever selection it gets.
        if (auto *edit = qobject_cast<QLineEdit *>(control); edit && edit->hasSelectedText()) {
            const int start = edit->selectionStart();
            edit->deselect();
            edit->setCursorPosition(start);
        }
    });
}

} // namespace

TRyosyuSetF::TRyosyuSetF(const ReceiptRequest &request, const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("RyosyuSetF"), QStringLiteral("領収書"), parent)
    , m_context(context)
    , m_request(request)
{
    StopSpeech();

    MainMenu1 = new QMenuBar(this);
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    QMenu *print = file->addMenu(QStringLiteral("印刷実行"));
    sasidasi1 = print->addAction(QStringLiteral("控えあり印刷"));
    sasidasi1->setObjectName(QStringLiteral("sasidasi1"));
    sasidasi1->setData(1);
    sasidasi2 = print->addAction(QStringLiteral("控えなし印刷"));
    sasidasi2->setObjectName(QStringLiteral("sasidasi2"));
    sasidasi2->setData(2);
    // The items print as many records as the buttons of the same caption.
    connect(sasidasi1, &QAction::triggered, this, [this] { insatuClick(receipt::Copies::WithStub); });
    connect(sasidasi2, &QAction::triggered, this, [this] { insatuClick(receipt::Copies::WithoutStub); });
    // A pair of checked items told apart by their Tag (1 and 2).
    auto addChoices = [this](QMenu *menu, const QString &name, const QStringList &captions,
                             void (TRyosyuSetF::*handler)(int)) {
        QList<QAction *> items;
        for (int tag = 1; tag <= captions.size(); ++tag) {
            QAction *a = menu->addAction(captions.at(tag - 1));
            a->setObjectName(name + QString::number(tag));
            a->setData(tag);
            a->setCheckable(true);
            connect(a, &QAction::triggered, this, [this, handler, tag] { (this->*handler)(tag); });
            items << a;
        }
        return items;
    };
    // Tag 1 is the era form and tag 2 is the western form; hizukeinsatu2Click handles both.
    const QList<QAction *> dateForms =
        addChoices(file->addMenu(QStringLiteral("印刷日付")), QStringLiteral("hizukeinsatu"),
                   {receipt::EraDateWord, receipt::WesternDateWord}, &TRyosyuSetF::hizukeinsatu2Click);
    hizukeinsatu1 = dateForms.at(0);
    hizukeinsatu2 = dateForms.at(1);
    Exit1 = file->addAction(QStringLiteral("終了(&X)"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    connect(Exit1, &QAction::triggered, this, &QWidget::close);

    QMenu *edit = MainMenu1->addMenu(QStringLiteral("編集(&E)"));
    N1 = edit->addAction(QStringLiteral("但し書きリスト編集"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N1, &QAction::triggered, this, &TRyosyuSetF::N1Click);
    CtrlF41 = edit->addAction(QStringLiteral("但し書き単語リストを開く      Ctrl+F4"));
    CtrlF41->setObjectName(QStringLiteral("CtrlF41"));
    // Enabled only while the proviso field has focus; eventFilter switches it on each FocusIn.
    CtrlF41->setEnabled(false);
    connect(CtrlF41, &QAction::triggered, this, &TRyosyuSetF::CtrlF41Click);
    // Tag 1 ("する") turns the default proviso on, tag 2 ("しない") turns it off; tadasi1Click handles
    // both.
    const QList<QAction *> provisoChoices =
        addChoices(edit->addMenu(QStringLiteral("自分で入力した但し書きを規定に設定")), QStringLiteral("tadasi"),
                   {QStringLiteral("する"), QStringLiteral("しない")}, &TRyosyuSetF::tadasi1Click);
    tadasi1 = provisoChoices.at(0);
    tadasi2 = provisoChoices.at(1);

    // The tag property gives each field its place (1 to 5, with the memo as 3). The input method
    // is enabled only where true is passed, which is the proviso field.
    auto makeEdit = [this](const QString &name, const QString &label, int tag, bool inputMethod) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setAccessibleName(label);
        e->setProperty("tag", tag);
        e->setAttribute(Qt::WA_InputMethodEnabled, inputMethod);
        paintColours(e);
        e->installEventFilter(this);
        return e;
    };
    Edit1 = makeEdit(QStringLiteral("Edit1"), QStringLiteral("定義名"), 1, false);
    Edit1->setReadOnly(true);
    Edit2 = makeEdit(QStringLiteral("Edit2"), QStringLiteral("日付"), 2, false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("名前"));
    Memo1->setProperty("tag", 3);
    Memo1->setTabChangesFocus(true);
    // Room for exactly two lines plus 16 pixels of margin, matching the two-line limit that
    // Memo1Change enforces.
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 2 + 16);
    paintColours(Memo1);
    Memo1->installEventFilter(this);
    Edit3 = makeEdit(QStringLiteral("Edit3"), QStringLiteral("但し"), 4, true);
    Edit4 = makeEdit(QStringLiteral("Edit4"), QStringLiteral("金額"), 5, false);
    // Only digits can be typed, and empty text is still accepted, so CheckAmount is what reports a
    // missing amount.
    Edit4->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit4));
    Button1 = new QPushButton(QStringLiteral("控えあり印刷"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setProperty("tag", 2);
    Button2 = new QPushButton(QStringLiteral("控えなし印刷"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setProperty("tag", 1);
    for (QPushButton *b : {Button1, Button2}) {
        // Neither button is auto-default, and both are filtered so that focusing one speaks its
        // caption.
        b->setAutoDefault(false);
        b->installEventFilter(this);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { insatuClick(receipt::Copies::WithStub); });
    connect(Button2, &QPushButton::clicked, this, [this] { insatuClick(receipt::Copies::WithoutStub); });

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("定義名"), Edit1);
    form->addRow(QStringLiteral("日付"), Edit2);
    form->addRow(QStringLiteral("名前"), Memo1);
    form->addRow(QStringLiteral("但し"), Edit3);
    form->addRow(QStringLiteral("金額"), Edit4);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *outer = new QVBoxLayout(this);
    outer->setMenuBar(MainMenu1);
    outer->addLayout(form);
    outer->addLayout(buttons);

    Edit1->setText(m_request.title);
    Memo1->setPlainText(m_request.name);
    // Seeded before the signal is connected, so the initial fill does not run Memo1Change, and the
    // first refused edit has a text to go back to.
    m_lastName = Memo1->toPlainText();
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TRyosyuSetF::Memo1Change);
    // setText bypasses the validator, so the request's amount is reduced to digits here to stay
    // within what Edit4 accepts.
    Edit4->setText(DigitsOnly(m_request.amount));

    const receipt::ReceiptOptions options = receipt::ReadReceiptOptions(programFolder());
    tadasi1->setChecked(options.provisoDefault);
    tadasi2->setChecked(!options.provisoDefault);
    // The saved proviso is filled in only while the default setting is on; otherwise the field
    // starts empty.
    if (options.provisoDefault)
        Edit3->setText(options.proviso);
    hizukeinsatu1->setChecked(options.eraDate);
    hizukeinsatu2->setChecked(!options.eraDate);
    Edit2->setText(receipt::ReceiptDateText(today(m_context.settings), options.eraDate));
    m_pendingIds = m_request.treatmentIds;
    // The caption mentions recording only when the request carries treatment ids.
    setWindowTitle(receipt::ReceiptCaption(!m_pendingIds.isEmpty()));
}

TRyosyuSetF::~TRyosyuSetF() = default;

QString TRyosyuSetF::programFolder() const
{
    // When AD4 is null, the free programFolder() is used; both settings and the proviso list are
    // looked up in this folder.
    return AD4 ? AD4->programFolder() : quenlar::programFolder();
}

bool TRyosyuSetF::eraDate() const
{
    // The checked state of the era item is the only record of the date form while the window is
    // open.
    return hizukeinsatu1->isChecked();
}

void TRyosyuSetF::FormActivate()
{
    say(windowTitle() + u' ' + QStringLiteral("定義名") + u' ' + Edit1->text());
}

void TRyosyuSetF::ControlEnter(QWidget *control)
{
    StopSpeech();
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        // A button is spoken as its caption plus "の 確認"; a field is spoken as its accessible name,
        // "の 文字入力", and its current text.
        say(button->text() + QStringLiteral("の 確認"));
        return;
    }
    say(control->accessibleName() + QStringLiteral("の 文字入力 ") + controlText(control));
    dropSelection(control);
}

bool TRyosyuSetF::eventFilter(QObject *watched, QEvent *event)
{
    auto *control = qobject_cast<QWidget *>(watched);
    if (control && event->type() == QEvent::FocusIn) {
        CtrlF41->setEnabled(control == Edit3);
        // The window coming back says its caption (FormActivate), not the field.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
            ControlEnter(control);
    } else if (control == Edit2 && event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window (a message box taking the focus).
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Only a focus move made by the operator re-forms the date; a message box taking the focus
        // does not, which avoids showing the date error twice.
        if (spokenwindow::operatorMovedFocus(reason))
            Edit2Exit(false);
    }
    // The event always continues to the base filter, which still handles keys and the rest.
    return SpokenDialog::eventFilter(watched, event);
}

bool TRyosyuSetF::Edit2Exit(bool speak)
{
    const int ymd = receipt::ReadReceiptDate(Edit2->text());
    // An unreadable date shows the error and leaves the typed text as it is, so the operator can
    // correct it.
    if (ymd <= 0) {
        dialogs().message(receipt::DateError, words::Confirm);
        return false;
    }
    // Rewrites the text in the current form, for example an era entry re-shown as "2025年 6月15日"
    // when the western form is checked. setText also clears the modified flag that keyDown tests.
    Edit2->setText(receipt::ReceiptDateText(ymd, eraDate()));
    if (speak)
        say(QStringLiteral("日付 ") + Edit2->text());
    return true;
}

void TRyosyuSetF::Memo1Change()
{
    const QString text = Memo1->toPlainText();
    // "山田\n太郎" fits; typing a further line break makes the text fail, and the last fitting text is
    // restored.
    if (receipt::NameFits(text)) {
        m_lastName = text;
        return;
    }
    // A third line is refused: the change is undone.
    const QSignalBlocker block(Memo1);
    Memo1->setPlainText(m_lastName);
    Memo1->moveCursor(QTextCursor::End);
}

void TRyosyuSetF::hizukeinsatu2Click(int tag)
{
    // Tag 2 selects the western form and any other tag the era form. The choice is written to
    // "Quset.ini" at once, and the date is re-shown only when it reads; an unreadable date keeps
    // its text.
    const bool era = tag != 2;
    hizukeinsatu1->setChecked(era);
    hizukeinsatu2->setChecked(!era);
    receipt::WriteReceiptDateForm(programFolder(), era);
    const int ymd = receipt::ReadReceiptDate(Edit2->text());
    if (ymd > 0)
        Edit2->setText(receipt::ReceiptDateText(ymd, era));
}

void TRyosyuSetF::tadasi1Click(int tag)
{
    const bool on = tag != 2;
    tadasi1->setChecked(on);
    tadasi2->setChecked(!on);
    // Only the setting is stored; the proviso field is not changed until the window is opened
    // again.
    receipt::WriteProvisoDefault(programFolder(), on);
}

void TRyosyuSetF::N1Click()
{
    const QString path = findFileNoCase(programFolder(), receipt::ProvisoListFile);
    // An empty list file is created first, so the shell has a file to open even before any proviso
    // has been listed.
    if (!QFileInfo::exists(path))
        writeSystemTextFile(path, QString());
    ShellOpenWithParams(path, {});
}

void TRyosyuSetF::CtrlF41Click()
{
    const receipt::ProvisoList list = receipt::ReadProvisoList(programFolder());
    // When message() is non-empty (for example, no list file), it is shown instead of the picker.
    if (!list.message().isEmpty()) {
        dialogs().message(list.message(), words::Confirm);
        return;
    }
    const QString answer = FormDispatcher::instance()
                               .open(ListPickerRequest{.mode = QStringLiteral("但し書きリスト")})
                               .value_or(ListPickAnswer{})
                               .text;
    // A cancelled picker gives the default answer with empty text, so nothing is inserted.
    if (answer.isEmpty())
        return;
    // insert() replaces any selected text at the caret rather than the whole field.
    Edit3->insert(answer);
    say(QStringLiteral("但し ") + answer);
}

void TRyosyuSetF::insatuClick(receipt::Copies copies)
{
    // The checks run in order, date first and then amount; each failure puts the focus on the
    // field at fault and prints nothing.
    if (receipt::ReadReceiptDate(Edit2->text()) <= 0) {
        dialogs().message(receipt::DateError, words::Confirm);
        Edit2->setFocus();
        return;
    }
    switch (receipt::CheckAmount(Edit4->text())) {
    case receipt::AmountCheck::Missing:
        dialogs().message(receipt::AmountMissing, words::Confirm);
        Edit4->setFocus();
        return;
    case receipt::AmountCheck::Zero:
        // A zero amount prints only when the operator answers Yes; any other answer returns to the
        // amount field.
        if (dialogs().question(receipt::ZeroAmountQuestion, words::Confirm) != DialogAnswer::Yes) {
            Edit4->setFocus();
            return;
        }
        break;
    case receipt::AmountCheck::Ok:
        break;
    }
    receipt::ReceiptFields fields;
    fields.name = Memo1->toPlainText();
    fields.dateText = Edit2->text();
    fields.proviso = Edit3->text();
    fields.amount = Edit4->text();
    // With the stub copy, two identical record blocks are made; without it, one.
    const QString data = receipt::ReceiptRecordData(fields, receipt::ReceiptCount(copies));
    const QString layout = ReceiptQueries(m_context.session).layoutText(m_request.layout.idno);
    const PrintJobHandOver job = receipt::ReceiptPrintJob(m_request.layout, layout, data);
    // The layout text is empty when the request names no layout (idno of 0 or below), and the job
    // then comes back not ok.
    if (!job.ok) {
        dialogs().message(receipt::NoLayout, words::Confirm);
        return;
    }
    // Once recorded, a further print records nothing.
    if (OpenPrintJob(job, m_recorded ? QList<qint64>() : m_pendingIds)) {
        m_recorded = true;
        answerCaller(true);
    }
}

bool TRyosyuSetF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    // The close and help keys are checked before any field-specific key.
    if (closeAndHelpKeys(event))
        return true;
    const int key = event->key();
    // Ctrl+F4 is consumed in every control but acts only in the proviso field, matching the
    // enabled state of the menu item.
    if (key == Qt::Key_F4 && event->modifiers() == Qt::ControlModifier) {
        if (receiver == Edit3)
            CtrlF41Click();
        return true;
    }
    if (receiver == Edit2 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Enter re-forms and speaks the date only when the text was edited since the last re-form.
        // A bad date keeps the modified flag, so each Enter repeats the error.
        if (Edit2->isModified())
            Edit2Exit(true);
        return true;
    }
    // Other keys go on to the control's default handling.
    return false;
}

} // namespace quenlar
