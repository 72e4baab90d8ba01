#pragma once
// What a screen reader would do for the standard controls, done once for
// the whole application (an event filter on the application object):
// - Enter and keypad Enter press a focused push button, as Space does;
// - the menu bar, each menu item the focus reaches (sub-menu, check state,
//   disabled) and the chosen item are spoken;
// - a combo box's value, as it changes and as each arrow in its open list
//   reaches an item;
// - a typed character and the character BackSpace or Delete removes are
//   echoed when kihon's typing echo is on, never in a password field;
// - the control Tab reaches is spoken: in windows without speech of their
//   own (not made on the spoken window base) always, in the others when the
//   window itself leaves it unsaid;
// - Up and Down on a push button or check box go to the previous or next
//   control, as Left and Right do;
// - every control gets an accessible name when its window is shown.
// Windows made on the spoken window base see their keys first: for them the
// Enter rule runs after their own key handler (ChildKeyHook).
// While a screen reader runs, only the Enter rule and the names remain.

#include <QObject>
#include <QString>

class QAction;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QMenuBar;
class QWidget;

namespace quenlar {

// Enter or keypad Enter without Ctrl, Alt or Shift.
bool isEnterKey(const QKeyEvent *event);
// Clicks the push button the key went to when the key is Enter; true when it did.
bool pressFocusedButton(QWidget *receiver, QKeyEvent *event);

// Up or Down on a push button or check box: the focus goes to the previous
// or next control, as on Windows; true when it moved.
bool arrowLeavesButton(QWidget *receiver, QKeyEvent *event);
// A control as the focus reaching it says it: its name and state, a
// memo's content too.
QString focusWords(const QWidget *widget);

// A caption as it is said: the mnemonic ("(&F)", "&") taken out.
QString spokenCaption(const QString &text);
// A menu item's caption as a window names its command (an input's title,
// the words said after it): the mnemonic and the key shown after a tab or a
// run of blanks taken out.
QString commandCaption(const QString &itemText);
// A menu item as it is said when the focus reaches it.
QString spokenMenuItem(const QAction *item);
// An item whose caption is not said as it is written (a Latin type name)
// carries the words to say in this property.
inline constexpr char kSpokenCaptionProperty[] = "quenlarSpokenCaption";
// The caption of a menu item as it is said.
QString spokenItemCaption(const QAction *item);

// Words said after a menu title, an item with a sub-menu and check marks.
namespace menuwords {
inline const QString Menu = QStringLiteral(" メニュー");
inline const QString Submenu = QStringLiteral(" サブメニュー");
inline const QString Checked = QStringLiteral(" チェックあり");
inline const QString Unchecked = QStringLiteral(" チェックなし");
inline const QString Disabled = QStringLiteral(" 使用できません");
inline const QString Space = QStringLiteral("スペース");
inline const QString Empty = QStringLiteral(" 項目がありません");
inline const QString Closed = QStringLiteral("メニュー終了 ");
} // namespace menuwords

class StandardControlSpeech : public QObject {
    Q_OBJECT
public:
    explicit StandardControlSpeech(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPress(QWidget *receiver, QKeyEvent *event);
    void hookMenuBar(QMenuBar *bar);
    void hookMenu(QMenu *menu);
    void hookLineEdit(QLineEdit *edit);
    void hookComboBox(QComboBox *box);
    void listOpened(QComboBox *box);
    void menuBarHovered(QAction *item);
    void menuHovered(QAction *item);
    void focusIn(QWidget *widget, int reason);

    bool m_barPending = false;
    quint64 m_spokenAtKey = 0; // the spoken count when the last key came
};

// Installs the filter on the application (once) and the spoken message boxes
// as the Dialogs service. Called by the program entry; tests call it too.
void installStandardControlSpeech();

// Says words once the window under a closing message box is back in front,
// followed by where its focus is (a grid's row, else the control), so a
// word of the box's own does not leave the operator without a place.
void SayThenWhereFocusIs(const QString &words);

// Gives every focusable control of the window that has no accessible name
// one: its caption, the label beside it, else the window's title.
void nameControls(QWidget *window);

} // namespace quenlar
