#include "core/widgets/StandardControlSpeech.h"

#include "core/data/ComputerSettings.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/AccessibleNames.h"
#include "core/widgets/ChildKeyHook.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/SpokenMessageBox.h"
#include "platform/AppContext.h"
#include "platform/ScreenReader.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace quenlar {

namespace {

constexpr char kHooked[] = "quenlarSpokenControl";
constexpr char kEchoText[] = "quenlarEchoText";
constexpr char kEchoSelection[] = "quenlarEchoSelection";
// The spoken count when the window last came up or got its keys back
// from a modal window: what it says from then on counts as its return.
constexpr char kShownCount[] = "quenlarShownSpokenCount";
// A Qt dialog shown whose title has not been said yet.
constexpr char kTitleUnsaid[] = "quenlarTitleUnsaid";

bool speaking()
{
    return !screenReaderRunning();
}

bool echoing()
{
    return speaking() && kihon.typingEcho;
}

const QString kLineBreak = QStringLiteral("改行");

// A blank or a line break is said, not left silent.
QString echoWords(const QString &text)
{
    if (text == QStringLiteral("\n") || text == QString(QChar::ParagraphSeparator))
        return kLineBreak;
    if (text == QStringLiteral(" "))
        return menuwords::Space;
    if (text == QStringLiteral("　"))
        return QStringLiteral("全角") + menuwords::Space;
    return text;
}

void echo(const QString &text)
{
    if (text.isEmpty())
        return;
    StopSpeech();
    Speak(echoWords(text));
}

// A list item as it is said: an empty one is named, not left silent.
QString itemWords(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("空白") : text;
}

bool printable(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text) {
        if (!ch.isPrint())
            return false;
    }
    return true;
}

bool hasOwnKeyHook(const QWidget *widget)
{
    const QWidget *window = widget ? widget->window() : nullptr;
    return window && window->property(kKeyHookProperty).toBool();
}

bool plainEditorWritable(QWidget *widget)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (auto *rich = qobject_cast<QTextEdit *>(widget))
        return !rich->isReadOnly();
    return false;
}

// The character BackSpace removes from a multi-line editor (its selection when one is made).
QString removedByBackspace(QWidget *widget)
{
    QTextCursor cursor;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        cursor = plain->textCursor();
    else if (auto *rich = qobject_cast<QTextEdit *>(widget))
        cursor = rich->textCursor();
    else
        return QString();
    if (cursor.hasSelection())
        return cursor.selectedText();
    if (cursor.atStart())
        return QString();
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

QString controlName(const QWidget *widget)
{
    // A tab bar is said by the page in front, whatever its name.
    if (auto *tabs = qobject_cast<const QTabBar *>(widget))
        return spokenCaption(tabs->tabText(tabs->currentIndex()));
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return spokenCaption(button->text());
    return QString();
}

QString stateWords(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        if (button->isCheckable())
            return button->isChecked() ? menuwords::Checked : menuwords::Unchecked;
        return QStringLiteral(" ボタン");
    }
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return QStringLiteral(" ") + combo->currentText();
    if (qobject_cast<const QTabBar *>(widget))
        return QStringLiteral(" ページ");
    if (auto *list = qobject_cast<const QListView *>(widget))
        return list->currentIndex().isValid() ? u' ' + itemWords(list->currentIndex().data().toString()) : QString();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget)) {
        if (edit->echoMode() != QLineEdit::Normal)
            return QStringLiteral(" パスワード入力");
        return QStringLiteral(" 文字入力 ") + edit->text();
    }
    return QString();
}

// The keys that move among the lines of a text.
bool isLineMove(const QKeyEvent *event)
{
    if ((event->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier)) != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        return (event->modifiers() & Qt::ControlModifier) != 0;
    default:
        return false;
    }
}

// The line of a text the cursor is on, or that it is empty.
QString lineWords(QWidget *text)
{
    // Without a cursor of the keyboard's the keys scroll: the top line shown.
    QTextCursor cursor;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(text))
        cursor = plain->textInteractionFlags() & Qt::TextSelectableByKeyboard ? plain->textCursor()
                                                                               : plain->cursorForPosition(QPoint(0, 0));
    else if (auto *rich = qobject_cast<QTextEdit *>(text))
        cursor = rich->textInteractionFlags() & Qt::TextSelectableByKeyboard ? rich->textCursor()
                                                                              : rich->cursorForPosition(QPoint(0, 0));
    const QString line = cursor.block().text();
    // A line of blanks (full-width ones too) says nothing: it is said as empty.
    const bool blank = std::all_of(line.cbegin(), line.cend(), [](QChar ch) { return ch.isSpace(); });
    return blank ? QStringLiteral("空行") : line;
}

// The next or previous control of the window that Tab could reach.
QWidget *neighbourInFocusChain(QWidget *from, bool forward)
{
    QWidget *window = from->window();
    for (QWidget *w = forward ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible()
            && w->isEnabled() && !w->focusProxy())
            return w;
    }
    return nullptr;
}

} // namespace

QString focusWords(const QWidget *widget)
{
    QString words = controlName(widget) + stateWords(widget);
    const auto memo = [](bool readOnly, const QString &text) {
        return (readOnly ? QStringLiteral("　") : QStringLiteral(" 文字入力 ")) + text;
    };
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        words += memo(plain->isReadOnly(), plain->toPlainText());
    else if (auto *rich = qobject_cast<const QTextEdit *>(widget))
        words += memo(rich->isReadOnly(), rich->toPlainText());
    return words;
}

bool arrowLeavesButton(QWidget *receiver, QKeyEvent *event)
{
    const bool down = event->key() == Qt::Key_Down;
    if ((!down && event->key() != Qt::Key_Up) || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Radio buttons and grouped buttons move among themselves.
    auto *button = qobject_cast<QAbstractButton *>(receiver);
    if (!button || button->autoExclusive() || button->group() || !button->hasFocus())
        return false;
    QWidget *next = neighbourInFocusChain(button, down);
    if (!next)
        return false;
    next->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool isEnterKey(const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier;
}

bool pressFocusedButton(QWidget *receiver, QKeyEvent *event)
{
    if (!isEnterKey(event) || event->isAutoRepeat())
        return false;
    auto *button = qobject_cast<QPushButton *>(receiver);
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

QString spokenCaption(const QString &text)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    QString plain = text;
    plain.remove(mnemonic);
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove(u'&');
    plain.replace(QChar(1), u'&');
    return plain;
}

QString spokenItemCaption(const QAction *item)
{
    const QVariant own = item->property(kSpokenCaptionProperty);
    return own.isValid() ? own.toString() : spokenCaption(item->text());
}

QString commandCaption(const QString &itemText)
{
    static const QRegularExpression keyHint(QStringLiteral("(\\t|  +).*$"));
    QString caption = itemText;
    caption.remove(keyHint);
    return spokenCaption(caption);
}

QString spokenMenuItem(const QAction *item)
{
    QString words = spokenItemCaption(item);
    if (item->menu())
        words += menuwords::Submenu;
    if (item->isCheckable())
        words += item->isChecked() ? menuwords::Checked : menuwords::Unchecked;
    if (!item->isEnabled())
        words += menuwords::Disabled;
    return words;
}

StandardControlSpeech::StandardControlSpeech(QObject *parent)
    : QObject(parent)
{
}

void StandardControlSpeech::hookMenuBar(QMenuBar *bar)
{
    if (bar->property(kHooked).toBool())
        return;
    bar->setProperty(kHooked, true);
    connect(bar, &QMenuBar::hovered, this, &StandardControlSpeech::menuBarHovered);
}

void StandardControlSpeech::hookMenu(QMenu *menu)
{
    if (menu->property(kHooked).toBool())
        return;
    menu->setProperty(kHooked, true);
    connect(menu, &QMenu::hovered, this, &StandardControlSpeech::menuHovered);
}

void StandardControlSpeech::menuBarHovered(QAction *item)
{
    // A bar also passes on the hovering of items in its menus.
    auto *bar = qobject_cast<QMenuBar *>(sender());
    if (!item || !speaking() || (bar && !bar->actions().contains(item)))
        return;
    StopSpeech();
    m_barPending = true;
    VoiceQueue::current().Voice(spokenCaption(item->text()) + menuwords::Menu);
}

void StandardControlSpeech::menuHovered(QAction *item)
{
    // A menu also passes on the hovering of items in its sub-menus.
    auto *menu = qobject_cast<QMenu *>(sender());
    if (!item || item->isSeparator() || !speaking() || (menu && !menu->actions().contains(item)))
        return;
    VoiceQueue &queue = VoiceQueue::current();
    // The first item of a menu just opened from the bar is said after its title.
    if (m_barPending && queue.isArmed()) {
        m_barPending = false;
        queue.Voice(queue.pendingText() + QStringLiteral("　") + spokenMenuItem(item));
        return;
    }
    m_barPending = false;
    StopSpeech();
    queue.Voice(spokenMenuItem(item));
}

void StandardControlSpeech::hookLineEdit(QLineEdit *edit)
{
    if (edit->property(kHooked).toBool())
        return;
    edit->setProperty(kHooked, true);
    edit->setProperty(kEchoText, edit->text());
    // The selection before an edit: what typing replaces.
    auto keepSelection = [edit] {
        edit->setProperty(kEchoSelection, QPoint(edit->selectionStart(), int(edit->selectedText().size())));
    };
    keepSelection();
    connect(edit, &QLineEdit::selectionChanged, this, keepSelection);
    // textEdited comes before textChanged: the text before the edit is still kept.
    connect(edit, &QLineEdit::textEdited, this, [edit](const QString &now) {
        if (!echoing() || edit->echoMode() != QLineEdit::Normal)
            return;
        const QString before = edit->property(kEchoText).toString();
        const QPoint selection = edit->property(kEchoSelection).toPoint();
        if (selection.y() > 0 && selection.x() >= 0 && selection.x() + selection.y() <= before.size()) {
            // Typing over a selection: the typed text is said, not what it replaced.
            const qsizetype typed = now.size() - (before.size() - selection.y());
            const QString added = typed > 0 ? now.mid(selection.x(), typed) : QString();
            echo(added.isEmpty() ? before.mid(selection.x(), selection.y()) : added);
            return;
        }
        qsizetype head = 0;
        while (head < now.size() && head < before.size() && now.at(head) == before.at(head))
            ++head;
        qsizetype tail = 0;
        while (tail < now.size() - head && tail < before.size() - head
               && now.at(now.size() - 1 - tail) == before.at(before.size() - 1 - tail))
            ++tail;
        const QString added = now.mid(head, now.size() - head - tail);
        const QString removed = before.mid(head, before.size() - head - tail);
        echo(added.isEmpty() ? removed : added);
    });
    connect(edit, &QLineEdit::textChanged, this, [edit](const QString &now) { edit->setProperty(kEchoText, now); });
}

void StandardControlSpeech::hookComboBox(QComboBox *box)
{
    if (box->property(kHooked).toBool())
        return;
    box->setProperty(kHooked, true);
    // A value the operator changes (arrow keys, the drop-down list) is said
    // once it is the box's value; a window's own words about the change
    // come before and are overtaken.
    connect(box, &QComboBox::currentIndexChanged, this, [box] {
        const bool byOperator = box->hasFocus() || (box->view() && box->view()->isVisible());
        if (!byOperator || !speaking())
            return;
        VoiceQueue::current().Voice(itemWords(box->currentText()));
    });
}

void StandardControlSpeech::listOpened(QComboBox *box)
{
    QAbstractItemView *view = box->view();
    QItemSelectionModel *selection = view ? view->selectionModel() : nullptr;
    if (!selection || !speaking())
        return;
    // The model can be replaced: the hook goes on the selection model in use.
    if (!selection->property(kHooked).toBool()) {
        selection->setProperty(kHooked, true);
        connect(selection, &QItemSelectionModel::currentChanged, this, [view](const QModelIndex &now) {
            if (view->isVisible() && now.isValid() && speaking())
                VoiceQueue::current().Voice(itemWords(now.data().toString()));
        });
    }
    QTimer::singleShot(0, this, [view = QPointer<QAbstractItemView>(view)] {
        if (view && view->isVisible() && view->currentIndex().isValid() && speaking())
            VoiceQueue::current().Voice(itemWords(view->currentIndex().data().toString()));
    });
}

static void sayQtDialogOpened(QWidget *dialog, bool late);

void StandardControlSpeech::focusIn(QWidget *widget, int reason)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        hookLineEdit(edit);
    if (auto *box = qobject_cast<QComboBox *>(widget)) {
        hookComboBox(box);
        // An editable box is typed into through its line edit.
        if (box->lineEdit())
            hookLineEdit(box->lineEdit());
    }
    if (!speaking())
        return;
    if (widget->window()->property(kTitleUnsaid).toBool()) {
        QTimer::singleShot(0, this, [dialog = QPointer<QWidget>(widget->window())] {
            sayQtDialogOpened(dialog, false);
        });
        return;
    }
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
        return;
    if (qobject_cast<SpokenMessageBox *>(widget->window()))
        return; // the box says its own buttons
    if (!hasOwnKeyHook(widget)) {
        const QString words = focusWords(widget);
        if (!words.isEmpty())
            VoiceQueue::current().Voice(words);
        return;
    }
    // A window on the spoken base says its own controls. A control it
    // leaves unsaid since the key (its handlers have run by the next turn
    // of the loop) is said here, so no move of the focus is silent.
    const quint64 before = m_spokenAtKey;
    QTimer::singleShot(0, this, [focus = QPointer<QWidget>(widget), before] {
        if (!focus || focus != QApplication::focusWidget() || SpokenCount() != before
            || VoiceQueue::current().isArmed() || !speaking())
            return;
        const QString words = focusWords(focus);
        if (!words.isEmpty())
            VoiceQueue::current().Voice(words);
    });
}

// What a dialog without speech of its own says when it opens: its title,
// then the control that has the focus.
constexpr int kDialogSettleMs = 150;
constexpr int kDialogLateMs = 2000;
// How long a window coming to the front may stay silent before it is said.
constexpr int kSilentWindowMs = 250;
static bool qtOwnDialog(const QWidget *widget)
{
    const QLatin1String name(widget->metaObject()->className());
    return qobject_cast<const QDialog *>(widget) && name.startsWith(u'Q') && !name.contains(QLatin1String("::"))
        && !hasOwnKeyHook(widget);
}
// Says words, then where the focus is in window: in a grid the row the
// cursor is on (its name alone tells nothing of where the operator is),
// else the control and its state.
static void sayWordsAndFocus(QString words, const QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    StopSpeech();
    if (focus && focus->window() == window) {
        if (auto *grid = qobject_cast<SpokenGrid *>(focus)) {
            if (grid->rowReader())
                VoiceQueue::current().Voice(words + u' ' + grid->rowReader()(grid->gridColumn(), grid->gridRow()));
            else
                SpeakGridRow(words, grid, grid->gridColumn(), grid->columnKinds(), grid->recordCount(),
                             grid->gridRow());
            return;
        }
        const QString control = controlName(focus) + stateWords(focus);
        if (!control.isEmpty())
            words += words.isEmpty() ? control : QStringLiteral("　") + control;
    }
    VoiceQueue::current().Voice(words);
}

static void sayOpened(QWidget *dialog)
{
    if (!dialog || !dialog->isVisible() || !speaking())
        return;
    QString words = dialog->windowTitle();
    // A question Qt asks itself (the printer dialog's "overwrite?") is said
    // with its text, or the operator hears only a button.
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        for (QString part : {box->text(), box->informativeText()}) {
            part.replace(u'\n', QStringLiteral("　"));
            if (!part.isEmpty())
                words += (words.isEmpty() ? QString() : QStringLiteral("　")) + part;
        }
    }
    sayWordsAndFocus(words, dialog);
}

// A Qt dialog says its title together with the control that has the focus.
// On a busy machine the focus comes in after the settle time; its own words
// would then overtake the title in the queue, so the title waits for it.
// Unless late is set (the last try), a dialog the focus has not reached
// yet is left to the focus.
static void sayQtDialogOpened(QWidget *dialog, bool late)
{
    if (!dialog || !dialog->property(kTitleUnsaid).toBool())
        return;
    const QWidget *focus = QApplication::focusWidget();
    if (!late && (!focus || focus->window() != dialog))
        return;
    dialog->setProperty(kTitleUnsaid, QVariant());
    sayOpened(dialog);
}

void SayThenWhereFocusIs(const QString &words)
{
    // The window under a message box that just closed comes back in front
    // a moment later; the place is read once it has.
    QTimer::singleShot(kDialogSettleMs, qApp, [words] {
        QWidget *window = QApplication::activeWindow();
        // A screen reader says the place itself.
        if (!speaking() || !window || qobject_cast<SpokenMessageBox *>(window)) {
            VoiceQueue::current().Voice(words);
            return;
        }
        sayWordsAndFocus(words, window);
    });
}

// Where the operator is after a menu closed by Esc: the menu or bar item
// still open, else the control the focus went back to.
static void sayWhereAfterEsc()
{
    if (!speaking())
        return;
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        if (QAction *item = menu->activeAction())
            VoiceQueue::current().Voice(spokenMenuItem(item));
        return;
    }
    QWidget *focus = QApplication::focusWidget();
    if (auto *bar = qobject_cast<QMenuBar *>(focus)) {
        if (QAction *item = bar->activeAction())
            VoiceQueue::current().Voice(spokenCaption(item->text()) + menuwords::Menu);
        return;
    }
    if (auto *grid = qobject_cast<SpokenGrid *>(focus)) {
        // Back in a grid: its name and the row the cursor is on.
        sayWordsAndFocus(menuwords::Closed + controlName(grid), grid->window());
        return;
    }
    QString where;
    if (focus) {
        where = controlName(focus) + stateWords(focus);
        // Back in a table: the cell the operator is on, in its own words if it has them.
        auto *view = qobject_cast<QAbstractItemView *>(focus);
        if (view && !qobject_cast<QListView *>(view) && view->currentIndex().isValid()) {
            const QVariant said = view->currentIndex().data(Qt::AccessibleTextRole);
            where += u' ' + itemWords(said.isValid() ? said.toString() : view->currentIndex().data().toString());
        }
        if (where.isEmpty())
            where = focus->window()->windowTitle();
    }
    StopSpeech();
    VoiceQueue::current().Voice(menuwords::Closed + where);
}

bool StandardControlSpeech::keyPress(QWidget *receiver, QKeyEvent *event)
{
    if (auto *menu = qobject_cast<QMenu *>(receiver)) {
        QAction *chosen = nullptr;
        if (isEnterKey(event) || event->key() == Qt::Key_Space)
            chosen = menu->activeAction();
        if (chosen && !chosen->menu() && chosen->isEnabled() && speaking()) {
            StopSpeech();
            Speak(spokenItemCaption(chosen));
        }
        if (event->key() == Qt::Key_Escape)
            QTimer::singleShot(0, this, [] { sayWhereAfterEsc(); });
        // An arrow that finds no other item (a menu of one) says the item it stays on.
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && speaking()) {
            QTimer::singleShot(0, this, [menu = QPointer<QMenu>(menu), before = QPointer<QAction>(menu->activeAction()),
                                         spoken = SpokenCount()] {
                if (menu && menu->isVisible() && before && menu->activeAction() == before && SpokenCount() == spoken
                    && !VoiceQueue::current().isArmed())
                    VoiceQueue::current().Voice(spokenMenuItem(before));
            });
        }
        // A sub-menu without items opens nothing: say so rather than nothing.
        QAction *active = menu->activeAction();
        if (event->key() == Qt::Key_Right && active && active->menu() && speaking()) {
            bool any = false;
            for (QAction *item : active->menu()->actions())
                any = any || (item->isVisible() && !item->isSeparator());
            if (!any) {
                StopSpeech();
                VoiceQueue::current().Voice(spokenCaption(active->text()) + menuwords::Empty);
            }
        }
        return false;
    }
    if (qobject_cast<QMenuBar *>(receiver) && event->key() == Qt::Key_Escape) {
        QTimer::singleShot(0, this, [] { sayWhereAfterEsc(); });
        return false;
    }
    // A window with its own key handler gets Enter first (ChildKeyHook).
    if (!hasOwnKeyHook(receiver) && pressFocusedButton(receiver, event))
        return true;
    // The shortcut of an item that cannot be used now says why nothing happens.
    if (speaking() && (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)
                       || (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F12))) {
        const QKeySequence pressed(event->keyCombination());
        for (QAction *action : receiver->window()->findChildren<QAction *>()) {
            if (!action->isEnabled() && action->isVisible() && action->shortcut() == pressed) {
                StopSpeech();
                VoiceQueue::current().Voice(spokenCaption(action->text().section(u'\t', 0, 0)) + menuwords::Disabled);
                break;
            }
        }
    }
    // Tab that finds no other control to go to says so, not nothing.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && mods == Qt::NoModifier && speaking()) {
        const quint64 before = SpokenCount();
        QTimer::singleShot(0, this, [focus = QPointer<QWidget>(receiver), before] {
            if (focus && focus == QApplication::focusWidget() && SpokenCount() == before
                && !VoiceQueue::current().isArmed())
                VoiceQueue::current().Voice(QStringLiteral("ほかに移る所はありません"));
        });
    }
    // A check box turned by Space says its new state, unless its window
    // said something of its own.
    if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && speaking()) {
        if (auto *box = qobject_cast<QAbstractButton *>(receiver); box && box->isCheckable()) {
            QTimer::singleShot(0, this, [box = QPointer<QAbstractButton>(box), before = SpokenCount()] {
                if (box && SpokenCount() == before && !VoiceQueue::current().isArmed())
                    VoiceQueue::current().Voice(controlName(box) + stateWords(box));
            });
        }
    }
    // A line moved to in a text that cannot be typed into (an explanation)
    // is read, unless its window said something of its own.
    if (isLineMove(event) && speaking() && !plainEditorWritable(receiver)
        && (qobject_cast<QPlainTextEdit *>(receiver) || qobject_cast<QTextEdit *>(receiver))) {
        QTimer::singleShot(0, this, [text = QPointer<QWidget>(receiver), before = SpokenCount()] {
            if (text && SpokenCount() == before && !VoiceQueue::current().isArmed())
                VoiceQueue::current().Voice(lineWords(text));
        });
    }
    // Ctrl+A in a text selects it all: said, not done in silence.
    if (event->key() == Qt::Key_A && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && speaking()
        && (qobject_cast<QLineEdit *>(receiver) || qobject_cast<QPlainTextEdit *>(receiver)
            || qobject_cast<QTextEdit *>(receiver)
            || (qobject_cast<QComboBox *>(receiver) && static_cast<QComboBox *>(receiver)->isEditable()))) {
        QTimer::singleShot(0, this, [] { VoiceQueue::current().Voice(QStringLiteral("全て選択")); });
    }
    if (!echoing() || !plainEditorWritable(receiver))
        return false;
    if (event->key() == Qt::Key_Backspace) {
        echo(removedByBackspace(receiver));
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
               && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Said once the line is there: a window may take Enter for itself.
        QTextDocument *document = qobject_cast<QPlainTextEdit *>(receiver)
                                      ? static_cast<QPlainTextEdit *>(receiver)->document()
                                      : static_cast<QTextEdit *>(receiver)->document();
        QTimer::singleShot(0, this, [document = QPointer<QTextDocument>(document), blocks = document->blockCount()] {
            if (document && document->blockCount() > blocks)
                echo(kLineBreak);
        });
    } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && printable(event->text())) {
        echo(event->text());
    }
    return false;
}

bool StandardControlSpeech::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (auto *widget = qobject_cast<QWidget *>(watched)) {
            if (widget == QApplication::focusWidget() || qobject_cast<QMenu *>(widget)) {
                m_spokenAtKey = SpokenCount();
                if (keyPress(widget, static_cast<QKeyEvent *>(event)))
                    return true;
            }
        }
        break;
    case QEvent::InputMethod:
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && echoing() && plainEditorWritable(widget))
            echo(static_cast<QInputMethodEvent *>(event)->commitString());
        break;
    case QEvent::FocusIn:
        if (auto *widget = qobject_cast<QWidget *>(watched))
            focusIn(widget, static_cast<QFocusEvent *>(event)->reason());
        break;
    case QEvent::Show:
        if (auto *menu = qobject_cast<QMenu *>(watched))
            hookMenu(menu);
        else if (auto *popup = qobject_cast<QWidget *>(watched); popup && popup->isWindow()
                 && qobject_cast<QComboBox *>(popup->parentWidget()))
            listOpened(static_cast<QComboBox *>(popup->parentWidget()));
        else if (auto *bar = qobject_cast<QMenuBar *>(watched))
            hookMenuBar(bar);
        else if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow()) {
            nameControls(widget);
            widget->setProperty(kShownCount, SpokenCount());
            // Qt's own dialogs (print, file) have no speech of their own:
            // they say their title and where the focus is once they are up.
            if (qtOwnDialog(widget) && speaking()) {
                widget->setProperty(kTitleUnsaid, true);
                QTimer::singleShot(kDialogSettleMs, this, [dialog = QPointer<QWidget>(widget)] {
                    sayQtDialogOpened(dialog, false);
                });
                // A dialog the focus never reaches still says its title.
                QTimer::singleShot(kDialogLateMs, this, [dialog = QPointer<QWidget>(widget)] {
                    sayQtDialogOpened(dialog, true);
                });
            }
        }
        break;
    case QEvent::Hide:
        // A list closed says the value its box holds now, chosen or kept.
        if (auto *popup = qobject_cast<QWidget *>(watched); popup && popup->isWindow() && speaking()
            && qobject_cast<QComboBox *>(popup->parentWidget())) {
            QTimer::singleShot(0, this, [box = QPointer<QComboBox>(static_cast<QComboBox *>(popup->parentWidget()))] {
                if (box && box->hasFocus() && speaking())
                    VoiceQueue::current().Voice(itemWords(box->currentText()));
            });
        }
        break;
    case QEvent::WindowUnblocked:
        // The window over it closed. Its activation follows whenever the
        // window manager gets to it, on a busy machine after the words the
        // window says on its return have gone out: they count from here.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
            widget->setProperty(kShownCount, SpokenCount());
        break;
    case QEvent::WindowDeactivate:
        // Left for another window or program: its next return counts from
        // its unblocking, or else from the activation itself.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow())
            widget->setProperty(kShownCount, QVariant());
        break;
    case QEvent::WindowActivate:
        // A window the operator comes to (opened, or back to after another
        // closed) that says nothing of itself says where the focus is.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow() && speaking()
            && !qobject_cast<QMenu *>(widget) && !qobject_cast<SpokenMessageBox *>(widget) && !qtOwnDialog(widget)) {
            // Opened, or back from a window over it: whatever it said since
            // counts, however late the activation comes.
            const QVariant shown = widget->property(kShownCount);
            const quint64 before = shown.isValid() ? shown.toULongLong() : SpokenCount();
            QTimer::singleShot(kSilentWindowMs, this, [window = QPointer<QWidget>(widget), before] {
                if (window && window->isActiveWindow() && SpokenCount() == before
                    && !VoiceQueue::current().isArmed() && !QApplication::activePopupWidget())
                    sayOpened(window);
            });
        }
        break;
    case QEvent::MouseButtonRelease:
        if (auto *menu = qobject_cast<QMenu *>(watched); menu && speaking()) {
            QAction *chosen = menu->actionAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (chosen && !chosen->menu() && chosen->isEnabled() && !chosen->isSeparator()) {
                StopSpeech();
                Speak(spokenItemCaption(chosen));
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// The label among the control's siblings that names it: one linked to it,
// one not linked yet whose caption is its name, else (when it has no name
// yet) the nearest on its left or above, which may name others as well.
QLabel *namingLabel(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent)
        return nullptr;
    const QList<QLabel *> labels = parent->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    for (QLabel *label : labels) {
        if (label->buddy() == w)
            return label;
    }
    const QString name = w->accessibleName();
    if (!name.isEmpty()) {
        for (QLabel *label : labels) {
            if (!label->buddy() && !label->isHidden() && spokenCaption(label->text()) == name)
                return label;
        }
        return nullptr;
    }
    QLabel *best = nullptr;
    int bestDistance = INT_MAX;
    for (QLabel *label : labels) {
        if (label->text().isEmpty() || label->isHidden())
            continue;
        const QRect l = label->geometry();
        const QRect g = w->geometry();
        const bool leftOf = l.right() <= g.left() + 4 && l.bottom() >= g.top() && l.top() <= g.bottom();
        const bool above = l.bottom() <= g.top() + 4 && l.left() < g.right() && l.right() > g.left();
        if (!leftOf && !above)
            continue;
        const int distance = (g.topLeft() - l.topLeft()).manhattanLength();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = label;
        }
    }
    return best;
}

} // namespace

void nameControls(QWidget *window)
{
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (QWidget *w : children) {
        if (w->focusPolicy() == Qt::NoFocus || w->isWindow() || w->focusProxy())
            continue;
        // A button with a caption is named by it, whatever it says later.
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty())
            continue;
        QLabel *label = namingLabel(w);
        if (label && (!label->buddy() || label->buddy() == w))
            linkLabel(label, w);
        if (!w->accessibleName().isEmpty())
            continue;
        QString name = controlName(w);
        if (name.isEmpty() && label)
            name = spokenCaption(label->text());
        if (name.isEmpty()) {
            // Inside a grid or list (a cell editor) the grid's own name serves.
            for (QWidget *p = w->parentWidget(); p && p != window && name.isEmpty(); p = p->parentWidget())
                name = p->accessibleName();
        }
        if (name.isEmpty())
            name = window->windowTitle();
        if (!name.isEmpty())
            w->setAccessibleName(name);
    }
}

void installStandardControlSpeech()
{
    static QPointer<StandardControlSpeech> installed;
    if (!installed && QCoreApplication::instance()) {
        installed = new StandardControlSpeech(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(installed);
    }
    AppContext::instance().setDialogs(makeSpokenDialogs());
}

} // namespace quenlar
