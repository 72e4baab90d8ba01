// The spoken message box and the standard controls, driven by keys with the
// recording speech back end: a box keeps its keys from the window beneath,
// Esc never answers yes, Enter presses a focused button, menus and typing
// are spoken, and a running screen reader is left the standard controls.
#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/RunState.h"
#include "core/data/StartupRecord.h"
#include "core/data/WindowContext.h"
#include "platform/db/DbSession.h"
#include "core/dialogs/InputDialog.h"
#include "core/dialogs/StartupPasswordWindow.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/SpokenMessageBox.h"
#include "core/widgets/SpokenWindow.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/QtTranslations.h"
#include "platform/ScreenReader.h"
#include "platform/speech/SpeechBackends.h"
#include "support/FakeServices.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QRegularExpression>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

using namespace quenlar;

namespace {

// Acts on the next message box as soon as it is up; the test owns the poll.
QTimer *onNextBox(std::function<void(SpokenMessageBox *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *box = qobject_cast<SpokenMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        act(box);
    });
    poll->start();
    return poll;
}

// Types text as a keyboard or input method hands it over, one character a key.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, ch == u' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, ch == u' ' ? Qt::Key_Space : 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

QWidget *keyTarget(SpokenMessageBox *box)
{
    QWidget *focused = box->focusWidget();
    return focused ? focused : box->buttons().constFirst();
}

// A spoken dialog whose Enter asks a question, counting how often it asks.
class AskingDialog : public SpokenDialog {
public:
    AskingDialog() : SpokenDialog(QStringLiteral("AskingDialog"), QString())
    {
        setWindowTitle(QStringLiteral("登録の確認"));
        edit = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("登録"), this);
        button->move(0, 40);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
    int asked = 0;
    int clicks = 0;
    bool swallowEnterOnButton = false;
    DialogAnswer answer = DialogAnswer::Yes;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override
    {
        if (closeAndHelpKeys(event))
            return true;
        if (isEnterKey(event) && receiver == edit) {
            ++asked;
            answer = AppContext::instance().dialogs().question(QStringLiteral("決定しますか"), QStringLiteral("確認"));
            return true;
        }
        return swallowEnterOnButton && receiver == button && isEnterKey(event);
    }
};

// A window whose grid has the focus on its second row, as a list window
// has after a command.
struct GridWindow {
    QWidget window;
    SpokenGrid *grid = new SpokenGrid(&window);
    GridWindow()
    {
        window.setWindowTitle(QStringLiteral("患者 2件"));
        grid->setAccessibleName(QStringLiteral("患者"));
        grid->setTitles({QStringLiteral("No"), QStringLiteral("氏名")});
        grid->setGridRowCount(3);
        grid->setCell(0, 1, QStringLiteral("1"));
        grid->setCell(1, 1, QStringLiteral("桜花子"));
        grid->setCell(0, 2, QStringLiteral("2"));
        grid->setCell(1, 2, QStringLiteral("山田太郎"));
        grid->setColumnKinds(QStringLiteral("namae1"));
        grid->setRecordCount(2);
        (new QVBoxLayout(&window))->addWidget(grid);
    }
    // What the window says of itself after a command.
    void sayRow() { SpeakGridRow(window.windowTitle(), grid, grid->gridColumn(), grid->columnKinds(), 2, 2); }
};

} // namespace

class TestStandardControls : public QObject {
    Q_OBJECT

    ScopedServices *m_services = nullptr;
    RecordingSpeech *m_speech = nullptr;

    // Everything said since the last call, the pending announcement first.
    QStringList said() { return test::takeSpoken(*m_speech, VoiceQueue::current(), true); }
    // The last words after the events of a key have run.
    QString lastHeard()
    {
        QTest::qWait(20);
        const QStringList texts = spoken();
        return texts.isEmpty() ? QString() : texts.last();
    }
    QStringList spoken()
    {
        QStringList texts = said();
        texts.removeAll(QStringLiteral("<stop>"));
        return texts;
    }

    void show(QWidget &window)
    {
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        setScreenReaderRunning(false);
        installStandardControlSpeech();
    }

    void init()
    {
        m_services = new ScopedServices;
        m_speech = m_services->speech(std::make_unique<RecordingSpeech>());
        m_services->dialogs(makeSpokenDialogs());
        ResetRunState();
        SetClientSettingDefaults(kihon);
        setScreenReaderRunning(false);
    }

    void cleanup()
    {
        VoiceQueue::current().cancel();
        delete m_services;
        m_services = nullptr;
        setScreenReaderRunning(false);
    }

    // The box says its text and focused button; Tab and arrows say the
    // button reached; Enter presses it; Esc answers no or cancel.
    void boxAnswersByKeys_data()
    {
        QTest::addColumn<bool>("withCancel");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("words");
        const QString open = QStringLiteral("パスワードを解除しますか　はい ボタン");
        using L = QList<int>;
        QTest::newRow("enter on yes") << false << L{Qt::Key_Return} << int(DialogAnswer::Yes) << QStringList{open};
        QTest::newRow("keypad enter on yes") << false << L{Qt::Key_Enter} << int(DialogAnswer::Yes) << QStringList{open};
        QTest::newRow("tab to no, enter") << false << L{Qt::Key_Tab, Qt::Key_Return} << int(DialogAnswer::No)
                                          << QStringList{open, QStringLiteral("いいえ ボタン")};
        QTest::newRow("right to no, space") << false << L{Qt::Key_Right, Qt::Key_Space} << int(DialogAnswer::No)
                                            << QStringList{open, QStringLiteral("いいえ ボタン")};
        QTest::newRow("esc is no") << false << L{Qt::Key_Escape} << int(DialogAnswer::No) << QStringList{open};
        QTest::newRow("esc is cancel") << true << L{Qt::Key_Escape} << int(DialogAnswer::Cancel) << QStringList{open};
        QTest::newRow("tab twice to cancel") << true << L{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}
                                             << int(DialogAnswer::Cancel)
                                             << QStringList{open, QStringLiteral("いいえ ボタン"),
                                                            QStringLiteral("キャンセル ボタン")};
    }

    void boxAnswersByKeys()
    {
        QFETCH(bool, withCancel);
        QFETCH(QList<int>, keys);
        QFETCH(int, answer);
        QFETCH(QStringList, words);
        VoiceQueue::current().Voice(QStringLiteral("前の画面の案内"));
        QStringList captions;
        onNextBox([&](SpokenMessageBox *box) {
            for (QPushButton *b : box->buttons())
                captions << b->text();
            for (int key : keys)
                QTest::keyClick(keyTarget(box), Qt::Key(key));
        });
        const DialogAnswer got = AppContext::instance().dialogs().question(QStringLiteral("パスワードを解除しますか"),
                                                                            QStringLiteral("確認"), withCancel);
        QCOMPARE(int(got), answer);
        QCOMPARE(captions, withCancel ? (QStringList{"はい", "いいえ", "キャンセル"}) : (QStringList{"はい", "いいえ"}));
        // What the window beneath was about to say is not said over the box.
        QCOMPARE(spoken(), words);
    }

    // Up or Down on the lone button says it again rather than nothing.
    void messageBoxSaysTextAndOk_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("repeats");
        using L = QList<int>;
        QTest::newRow("enter") << L{Qt::Key_Return} << 0;
        QTest::newRow("esc") << L{Qt::Key_Escape} << 0;
        QTest::newRow("down, up, enter") << L{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << 2;
    }

    void messageBoxSaysTextAndOk()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, repeats);
        QString caption;
        onNextBox([&](SpokenMessageBox *box) {
            caption = box->buttons().constFirst()->text();
            for (int key : keys)
                QTest::keyClick(keyTarget(box), Qt::Key(key));
        });
        AppContext::instance().dialogs().message(QStringLiteral("バージョンアップ用共有フォルダを\r\n/srv/共有にしました。"),
                                                 QStringLiteral("確認"));
        QCOMPARE(caption, QStringLiteral("OK"));
        QStringList expected{QStringLiteral("<stop>"),
                             QStringLiteral("バージョンアップ用共有フォルダを\r\n/srv/共有にしました。　オーケー ボタン")};
        for (int i = 0; i < repeats; ++i)
            expected << QStringLiteral("<stop>") << QStringLiteral("オーケー ボタン");
        QCOMPARE(said(), expected);
    }

    // Enter on the box goes to the box alone: the window beneath neither asks
    // again nor closes on Esc.
    void boxKeepsItsKeysFromTheWindowBeneath_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::newRow("enter") << int(Qt::Key_Return) << int(DialogAnswer::Yes);
        QTest::newRow("esc") << int(Qt::Key_Escape) << int(DialogAnswer::No);
    }

    void boxKeepsItsKeysFromTheWindowBeneath()
    {
        QFETCH(int, key);
        QFETCH(int, answer);
        AskingDialog dialog;
        show(dialog);
        dialog.edit->setFocus();
        onNextBox([&](SpokenMessageBox *box) { QTest::keyClick(keyTarget(box), Qt::Key(key)); });
        QTest::keyClick(dialog.edit, Qt::Key_Return);
        QCOMPARE(dialog.asked, 1);
        QCOMPARE(int(dialog.answer), answer);
        QVERIFY(dialog.isVisible());
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dialog);
    }

    // The fault as met: a bad folder in the input dialog shows one box; Enter
    // on it closes it and no second box follows.
    void badFolderShowsOneBox()
    {
        QPointer<TCInputF> dialog = new TCInputF(InputParams{.formCaption = QStringLiteral("共有フォルダ"),
                                                             .labelCaption = QStringLiteral("共有フォルダ"),
                                                             .type = QStringLiteral("フォルダ設定")});
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        show(*dialog);
        QLineEdit *edit = dialog->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->setFocus();
        edit->setText(QStringLiteral("/no/such/folder"));
        int boxes = 0;
        QPointer<QTimer> second;
        onNextBox([&](SpokenMessageBox *box) {
            ++boxes;
            QTest::keyClick(keyTarget(box), Qt::Key_Return);
            second = onNextBox([&](SpokenMessageBox *again) { // never expected
                ++boxes;
                again->reject();
            });
        });
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY(!dialog);
        QTest::qWait(30);
        delete second.data();
        QCOMPARE(boxes, 1);
        QVERIFY(spoken().contains(QStringLiteral("フォルダがありません。　オーケー ボタン")));
    }

    // In the start-up password window, Esc on "新規パスワードを設定しますか"
    // answers no: the box is gone, the window stays and nothing is set.
    void passwordQuestionEscSetsNothing()
    {
        DbSession noDatabase;
        TPasswordF window(WindowContext{noDatabase, kihon, loginSession, DBSeti});
        show(window);
        QLineEdit *edit = window.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        QVERIFY(edit);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("abc"));
        // A password is never echoed.
        QVERIFY(!spoken().join(u' ').contains(u'a'));
        bool asked = false;
        onNextBox([&](SpokenMessageBox *box) {
            asked = box->openingWords().startsWith(QStringLiteral("新規パスワードを設定しますか"));
            QTest::keyClick(keyTarget(box), Qt::Key_Escape);
        });
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(asked);
        QVERIFY(window.isVisible());
        QVERIFY(kihon.startupPassword.isEmpty());
        QVERIFY(!qobject_cast<SpokenMessageBox *>(QApplication::activeModalWidget()));
    }

    // Enter and keypad Enter press a focused button in a plain window and in a
    // spoken window; a window's own use of Enter comes first.
    void enterPressesTheFocusedButton()
    {
        QMainWindow plain;
        auto *button = new QPushButton(QStringLiteral("データ表"), &plain);
        plain.setCentralWidget(button);
        int plainClicks = 0;
        connect(button, &QPushButton::clicked, this, [&] { ++plainClicks; });
        show(plain);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(plainClicks, 2);

        AskingDialog dialog;
        show(dialog);
        dialog.button->setFocus();
        QTest::keyClick(dialog.button, Qt::Key_Return);
        QTest::keyClick(dialog.button, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(dialog.clicks, 2);
        dialog.swallowEnterOnButton = true;
        QTest::keyClick(dialog.button, Qt::Key_Return);
        QCOMPARE(dialog.clicks, 2);
    }

    // A spoken window says its own controls; one it leaves unsaid is said
    // for it, once, and Up and Down leave a button as Left and Right do.
    void spokenWindowLeavesNoMoveUnsaid()
    {
        AskingDialog dialog;
        auto *box = new QCheckBox(QStringLiteral("印刷する"), &dialog);
        box->move(0, 80);
        // The window's own words for its edit.
        struct OwnWords : QObject {
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::FocusIn)
                    VoiceQueue::current().Voice(QStringLiteral("氏名の 文字入力 "));
                return false;
            }
        } ownWords;
        dialog.edit->installEventFilter(&ownWords);
        show(dialog);
        dialog.edit->setFocus();
        QTRY_VERIFY(dialog.edit->hasFocus());
        said();
        QTest::keyClick(dialog.edit, Qt::Key_Tab);
        QCOMPARE(lastHeard(), QStringLiteral("登録 ボタン"));
        QTest::keyClick(dialog.button, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(lastHeard(), QStringLiteral("印刷する チェックなし"));
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), dialog.button);
        QCOMPARE(lastHeard(), QStringLiteral("登録 ボタン"));
        QTest::keyClick(dialog.button, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), dialog.edit);
        QTest::qWait(20);
        QCOMPARE(spoken(), QStringList{QStringLiteral("氏名の 文字入力 ")});
    }

    void menusAreSpoken()
    {
        QMainWindow window;
        window.setCentralWidget(new QPushButton(QStringLiteral("終了"), &window));
        QMenu *file = window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
        QAction *exit = file->addAction(QStringLiteral("終了(&X)"));
        QAction *echo = file->addAction(QStringLiteral("入力文字読み上げ"));
        echo->setCheckable(true);
        echo->setChecked(true);
        QMenu *sub = file->addMenu(QStringLiteral("印刷設定(&P)"));
        sub->addAction(QStringLiteral("葉書設定"));
        QAction *off = file->addAction(QStringLiteral("共有フォルダ"));
        off->setEnabled(false);
        QMenu *empty = file->addMenu(QStringLiteral("拡大メモ"));
        int chosen = 0;
        connect(exit, &QAction::triggered, this, [&] { ++chosen; });
        show(window);
        window.centralWidget()->setFocus();
        QTRY_VERIFY(window.centralWidget()->hasFocus());
        said();

        QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(file->isVisible());
        QCOMPARE(spoken(), QStringList{QStringLiteral("ファイル メニュー　終了")});
        QTest::keyClick(file, Qt::Key_Down);
        QCOMPARE(spoken(), QStringList{QStringLiteral("入力文字読み上げ チェックあり")});
        QTest::keyClick(file, Qt::Key_Down);
        QCOMPARE(spoken(), QStringList{QStringLiteral("印刷設定 サブメニュー")});
        QTest::keyClick(file, Qt::Key_Right);
        QTRY_VERIFY(sub->isVisible());
        QCOMPARE(spoken(), QStringList{QStringLiteral("葉書設定")});
        // Down in a menu of one item stays on it, and says it.
        QTest::keyClick(sub, Qt::Key_Down);
        QCOMPARE(lastHeard(), QStringLiteral("葉書設定"));
        QTest::keyClick(sub, Qt::Key_Escape);
        QTRY_VERIFY(!sub->isVisible());
        // Back in the menu: the item the operator left is said again.
        QCOMPARE(lastHeard(), QStringLiteral("印刷設定 サブメニュー"));
        // A sub-menu without items says so instead of nothing.
        file->setActiveAction(empty->menuAction());
        said();
        QTest::keyClick(file, Qt::Key_Right);
        QCOMPARE(lastHeard(), QStringLiteral("拡大メモ 項目がありません"));
        file->setActiveAction(exit);
        said();
        QTest::keyClick(file, Qt::Key_Return);
        QTRY_COMPARE(chosen, 1);
        QCOMPARE(spoken(), QStringList{QStringLiteral("終了")});
        QCOMPARE(spokenMenuItem(off), QStringLiteral("共有フォルダ 使用できません"));

        // Esc out of the menu (and the bar) goes back to the control the
        // operator was on, and says so.
        QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(file->isVisible());
        QTest::keyClick(file, Qt::Key_Escape);
        QTRY_VERIFY(!file->isVisible());
        if (auto *bar = qobject_cast<QMenuBar *>(QApplication::focusWidget()))
            QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY(window.centralWidget()->hasFocus());
        QCOMPARE(lastHeard(), QStringLiteral("メニュー終了 終了 ボタン"));
    }

    // Back in a table that is no spoken grid, Esc says the cell the operator
    // is on, in the words the cell gives for itself where it has them.
    void escBackToATableSaysItsCell_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("words");
        QTest::newRow("shown text") << 0 << QStringLiteral("メニュー終了 印刷設定 官製葉書");
        QTest::newRow("own words") << 1 << QStringLiteral("メニュー終了 印刷設定 上余白 8ミリ");
    }
    void escBackToATableSaysItsCell()
    {
        QFETCH(int, row);
        QFETCH(QString, words);
        QMainWindow window;
        auto *table = new QTableWidget(2, 2, &window);
        table->setAccessibleName(QStringLiteral("印刷設定"));
        table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("官製葉書")));
        auto *margin = new QTableWidgetItem(QStringLiteral("8"));
        margin->setData(Qt::AccessibleTextRole, QStringLiteral("上余白 8ミリ"));
        table->setItem(1, 1, margin);
        table->setCurrentCell(row, 1);
        window.setCentralWidget(table);
        QMenu *file = window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
        file->addAction(QStringLiteral("終了(&X)"));
        show(window);
        table->setFocus();
        QTRY_VERIFY(table->hasFocus());
        QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(file->isVisible());
        QTest::keyClick(file, Qt::Key_Escape);
        QTRY_VERIFY(!file->isVisible());
        if (auto *bar = qobject_cast<QMenuBar *>(QApplication::focusWidget()))
            QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY(table->hasFocus());
        QCOMPARE(lastHeard(), words);
    }

    void typingIsEchoed_data()
    {
        QTest::addColumn<bool>("echoOn");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("screenReader");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("combo");
        const QStringList all{"a", "ｶ", "スペース", "スペース", "ｶ"};
        QTest::newRow("echo") << true << false << false << all << false;
        QTest::newRow("echo off") << false << false << false << QStringList{} << false;
        QTest::newRow("password") << true << true << false << QStringList{} << false;
        QTest::newRow("screen reader") << true << false << true << QStringList{} << false;
        // An editable combo box's text is typed as a line edit's is.
        QTest::newRow("editable combo") << true << false << false << all << true;
    }

    void typingIsEchoed()
    {
        QFETCH(bool, echoOn);
        QFETCH(bool, password);
        QFETCH(bool, screenReader);
        QFETCH(QStringList, words);
        QFETCH(bool, combo);
        kihon.typingEcho = echoOn;
        setScreenReaderRunning(screenReader);
        QWidget window;
        QWidget *control = nullptr;
        QLineEdit *edit = nullptr;
        if (combo) {
            auto *box = new QComboBox(&window);
            box->setEditable(true);
            box->addItems({QStringLiteral("施術代として"), QStringLiteral("鍼灸代として")});
            box->setCurrentIndex(-1);
            control = box;
            edit = box->lineEdit();
        } else {
            control = edit = new QLineEdit(&window);
        }
        if (password)
            edit->setEchoMode(QLineEdit::Password);
        show(window);
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        said();
        typeText(control, QStringLiteral("aｶ "));
        QTest::keyClick(control, Qt::Key_Backspace); // the blank
        QTest::keyClick(control, Qt::Key_Backspace); // ｶ
        QCOMPARE(edit->text(), QStringLiteral("a"));
        QCOMPARE(spoken(), words);
        if (combo) {
            QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(lastHeard(), QStringLiteral("全て選択"));
            QTest::keyClick(control, Qt::Key_Backspace);
            QCOMPARE(edit->text(), QString());
            QCOMPARE(spoken(), QStringList{QStringLiteral("a")});
        }
    }

    // A line break made in a memo is said as BackSpace taking it is; Enter
    // that a window takes for itself makes none and says nothing of one.
    void lineBreaksAreSaid()
    {
        kihon.typingEcho = true;
        QWidget window;
        auto *memo = new QPlainTextEdit(&window);
        show(window);
        memo->setFocus();
        QTRY_VERIFY(memo->hasFocus());
        typeText(memo, QStringLiteral("甲"));
        said();
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(lastHeard(), QStringLiteral("改行"));
        typeText(memo, QStringLiteral("乙"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("甲\n乙"));
        said();
        QTest::keyClick(memo, Qt::Key_Backspace);
        QTest::keyClick(memo, Qt::Key_Backspace);
        QCOMPARE(memo->toPlainText(), QStringLiteral("甲"));
        QCOMPARE(spoken(), (QStringList{QStringLiteral("乙"), QStringLiteral("改行")}));

        memo->setReadOnly(true);
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(lastHeard(), QString());
    }

    // Typing over a selection says the typed character, even one the
    // selection began with; a box's new value is said once it is the value.
    void changedValuesAreSaid()
    {
        kihon.typingEcho = true;
        QWidget window;
        auto *edit = new QLineEdit(QStringLiteral("2500"), &window);
        auto *box = new QComboBox(&window);
        box->addItems({QStringLiteral("つけない"), QStringLiteral("つける")});
        show(window);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        said();
        typeText(edit, QStringLiteral("2"));
        QCOMPARE(edit->text(), QStringLiteral("2"));
        QCOMPARE(spoken(), QStringList{QStringLiteral("2")});
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(lastHeard(), QStringLiteral("全て選択"));

        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        said();
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(lastHeard(), QStringLiteral("つける"));
        box->setCurrentIndex(0); // not the operator's doing: the window speaks for itself
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        said();
        box->setCurrentIndex(1);
        QCOMPARE(lastHeard(), QString());
    }

    // An open list says the item each arrow reaches, and the value chosen
    // from it is said once it is the box's value.
    void openListSaysEachItem()
    {
        QWidget window;
        auto *box = new QComboBox(&window);
        box->addItems({QStringLiteral("初診料"), QStringLiteral("再診料"), QStringLiteral("鍼灸")});
        box->setCurrentIndex(1);
        show(window);
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        said();
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(box->view()->isVisible());
        QCOMPARE(lastHeard(), QStringLiteral("再診料"));
        QTest::keyClick(box->view(), Qt::Key_Down);
        QCOMPARE(lastHeard(), QStringLiteral("鍼灸"));
        QTest::keyClick(box->view(), Qt::Key_Return);
        QTRY_VERIFY(!box->view()->isVisible());
        QCOMPARE(box->currentText(), QStringLiteral("鍼灸"));
        QCOMPARE(lastHeard(), QStringLiteral("鍼灸"));
    }

    void screenReaderGetsTheBox()
    {
        setScreenReaderRunning(true);
        onNextBox([&](SpokenMessageBox *box) { QTest::keyClick(keyTarget(box), Qt::Key_Tab); box->reject(); });
        QCOMPARE(AppContext::instance().dialogs().question(QStringLiteral("決定しますか"), QStringLiteral("確認")),
                 DialogAnswer::No);
        QVERIFY(spoken().isEmpty());
    }

    // Every control a key can reach has a name a screen reader can read.
    void everyControlHasAnAccessibleName()
    {
        TCInputF input(InputParams{.formCaption = QStringLiteral("表の名前変更"),
                                   .labelCaption = QStringLiteral("1の変更"),
                                   .type = QStringLiteral("文字")});
        DbSession noDatabase;
        TPasswordF password(WindowContext{noDatabase, kihon, loginSession, DBSeti});
        AskingDialog asking;
        for (QWidget *window : {static_cast<QWidget *>(&input), static_cast<QWidget *>(&password),
                                static_cast<QWidget *>(&asking)}) {
            show(*window);
            for (QWidget *w : window->findChildren<QWidget *>()) {
                if (w->focusPolicy() == Qt::NoFocus || w->focusProxy())
                    continue;
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
                QVERIFY(face);
                QVERIFY2(!face->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName() + u' ' + w->metaObject()->className()));
            }
        }
    }

    // A screen reader reads each control by its field: every label linked to
    // its control (a combo box has no other name for its field), and a button
    // by the caption it shows now, not the one it had when the window opened.
    void controlsAreNamedByTheirField()
    {
        QWidget window;
        auto *grid = new QGridLayout(&window);
        auto *title = new QLabel(QStringLiteral("敬称"), &window);
        auto *title2 = new QComboBox(&window);
        title2->addItems({QStringLiteral("様"), QStringLiteral("殿")});
        auto *kind = new QLabel(QStringLiteral("保険種別"), &window);
        auto *kind2 = new QComboBox(&window);
        kind2->setEditable(true);
        kind2->setEditText(QStringLiteral("自費"));
        kind2->setAccessibleName(QStringLiteral("保険種別")); // named by the window itself
        auto *both = new QLabel(QStringLiteral("鍼&灸"), &window);
        auto *both2 = new QLineEdit(&window);
        auto *button = new QPushButton(QStringLiteral("予約"), &window);
        grid->addWidget(title, 0, 0);
        grid->addWidget(title2, 0, 1);
        grid->addWidget(kind, 1, 0);
        grid->addWidget(kind2, 1, 1);
        grid->addWidget(both, 2, 0);
        grid->addWidget(both2, 2, 1);
        grid->addWidget(button, 3, 1);
        show(window);

        // A combo box's field is its linked label (its accessible name is its value).
        const auto labelOf = [](QWidget *w) {
            const auto relations = QAccessible::queryAccessibleInterface(w)->relations(QAccessible::Label);
            return relations.isEmpty() ? QString() : relations.constFirst().first->text(QAccessible::Name);
        };
        QCOMPARE(labelOf(title2), QStringLiteral("敬称"));
        QCOMPARE(labelOf(kind2), QStringLiteral("保険種別"));
        // An ampersand linked stays one, shown and said, and no shortcut.
        QCOMPARE(labelOf(both2), QStringLiteral("鍼&灸"));
        QCOMPARE(both2->accessibleName(), QStringLiteral("鍼&灸"));
        const auto name = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
        button->setText(QStringLiteral("予定"));
        QCOMPARE(name(button), QStringLiteral("予定"));
    }

    // Qt's own dialogs speak Japanese: their texts come from Qt's
    // translations, and they say their title and focused control on opening.
    // A window back in front after a message box says the row its grid is
    // on, not the grid's name; a word said for the box comes before the row.
    void windowBackAfterBoxSaysTheRow_data()
    {
        QTest::addColumn<QString>("words");
        QTest::newRow("silent window") << QString();
        QTest::newRow("a word after the box") << QStringLiteral("更新");
    }

    void windowBackAfterBoxSaysTheRow()
    {
        QFETCH(QString, words);
        GridWindow w;
        QWidget &window = w.window;
        SpokenGrid *grid = w.grid;
        show(window);
        grid->setFocus();
        grid->setGridCursor(1, 2);
        QTest::qWait(400);
        said();
        onNextBox([&](SpokenMessageBox *box) { QTest::keyClick(keyTarget(box), Qt::Key_Return); });
        AppContext::instance().dialogs().message(QStringLiteral("切断されました。"), QStringLiteral("確認"));
        if (!words.isEmpty())
            SayThenWhereFocusIs(words);
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(window.isActiveWindow());
        QTest::qWait(400);
        const QStringList heard = spoken();
        QVERIFY(!heard.isEmpty());
        const QString last = heard.last();
        QVERIFY2(last.startsWith(words.isEmpty() ? window.windowTitle() : words), qPrintable(heard.join(u'|')));
        QVERIFY2(last.contains(QStringLiteral("山田太郎")), qPrintable(heard.join(u'|')));
        QVERIFY2(!last.endsWith(QStringLiteral("　患者")), qPrintable(last));
        QCOMPARE(int(heard.count(last)), 1);
    }

    // A control Tab reaches is heard once when a spoken window says it
    // itself: its words still queued at the next turn of the loop, already
    // out by the queue (a slow loop), or spoken at once.
    // A list entered by Tab is said with the item it is on, as a combo box is.
    void tabIntoAListSaysItsItem()
    {
        QWidget window;
        auto *edit = new QLineEdit(&window);
        auto *list = new QListWidget(&window);
        list->setAccessibleName(QStringLiteral("設定項目"));
        list->addItems({QStringLiteral("サーバー設定"), QStringLiteral("クライアント設定")});
        list->setCurrentRow(1);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(list);
        show(window);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        said();
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(lastHeard(), QStringLiteral("設定項目 クライアント設定"));
    }

    void tabSaysAControlOnce_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("queued") << 0;
        QTest::newRow("out by the queue") << 1;
        QTest::newRow("spoken at once") << 2;
    }

    void tabSaysAControlOnce()
    {
        QFETCH(int, how);
        AskingDialog dialog;
        struct OwnWords : QObject {
            int how = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() != QEvent::FocusIn)
                    return false;
                if (how == 2) {
                    Speak(QStringLiteral("登録の 確認"));
                } else {
                    VoiceQueue::current().Voice(QStringLiteral("登録の 確認"));
                    if (how == 1)
                        VoiceQueue::current().Timer1Timer();
                }
                return false;
            }
        } ownWords;
        ownWords.how = how;
        dialog.button->installEventFilter(&ownWords);
        show(dialog);
        dialog.edit->setFocus();
        QTRY_VERIFY(dialog.edit->hasFocus());
        QTest::qWait(20);
        said();
        QTest::keyClick(dialog.edit, Qt::Key_Tab);
        QTRY_VERIFY(dialog.button->hasFocus());
        QTest::qWait(3 * VoiceQueue::kDelayMs);
        QCOMPARE(spoken(), QStringList{QStringLiteral("登録の 確認")});
    }

    // A window back in front after a window it opened has closed is said
    // once: by its own words after the command, else by where its focus
    // is. On a busy machine the window manager hands it the keys after
    // those words have gone out; that changes nothing.
    void windowBackIsSaidOnce_data()
    {
        QTest::addColumn<bool>("saysItself");
        QTest::addColumn<bool>("activatedLate");
        QTest::newRow("says its row, activated at once") << true << false;
        QTest::newRow("says its row, activated after it") << true << true;
        QTest::newRow("silent, activated at once") << false << false;
        QTest::newRow("silent, activated late") << false << true;
    }

    void windowBackIsSaidOnce()
    {
        QFETCH(bool, saysItself);
        QFETCH(bool, activatedLate);
        GridWindow w;
        show(w.window);
        w.grid->setFocus();
        w.grid->setGridCursor(1, 2);
        QTest::qWait(400);
        said();
        // The command: a modal window, then the window's words once it has closed.
        QDialog form(&w.window);
        form.setWindowTitle(QStringLiteral("入力フォーム"));
        QTimer::singleShot(0, &form, [&form] {
            QApplication::setActiveWindow(&form);
            QTimer::singleShot(50, &form, &QDialog::accept);
        });
        form.exec();
        QVERIFY(!w.window.isActiveWindow());
        if (saysItself)
            w.sayRow();
        // Late: once the words have gone out.
        if (activatedLate)
            QTRY_VERIFY(!VoiceQueue::current().isArmed());
        QApplication::setActiveWindow(&w.window);
        QTRY_VERIFY(w.window.isActiveWindow());
        QTRY_VERIFY(m_speech->events().join(u'|').contains(QStringLiteral("山田太郎")));
        // Time for a second saying, were there one.
        QTest::qWait(400);
        const QStringList heard = spoken();
        QCOMPARE(int(heard.filter(QStringLiteral("山田太郎")).size()), 1);
        QVERIFY2(heard.last().startsWith(QStringLiteral("患者 2件")), qPrintable(heard.join(u'|')));
    }

    // Printed to a file that exists, the printer dialog asks whether to
    // overwrite: the question is said with its focused button, in Japanese.
    void printerDialogSaysItsOverwriteQuestion()
    {
        QVERIFY(installQtJapaneseTranslations());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("%PDF-1.4\n");
        existing.close();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        QPrintDialog dialog(&printer);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QTRY_VERIFY(dialog.isActiveWindow());
        QTest::qWait(300);
        spoken();

        QStringList asked;
        bool boxSeen = false;
        auto *poll = new QTimer(&dialog);
        poll->setInterval(5);
        connect(poll, &QTimer::timeout, poll, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll->stop();
            boxSeen = true;
            QApplication::setActiveWindow(box);
            // What the box says once it is up.
            for (int i = 0; i < 100 && asked.isEmpty(); ++i) {
                QTest::qWait(20);
                asked += spoken();
            }
            QTest::qWait(300);
            asked += spoken();
            box->button(QMessageBox::No)->click();
        });
        poll->start();
        // The dialog's print button, as the operator presses it.
        QPushButton *print = nullptr;
        for (QDialogButtonBox *buttons : dialog.findChildren<QDialogButtonBox *>())
            for (QAbstractButton *b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    print = qobject_cast<QPushButton *>(b);
        QVERIFY(print);
        print->click();
        QVERIFY(boxSeen);
        const QString words = asked.join(u'|');
        QVERIFY2(words.contains(QStringLiteral("receipt.pdf")) && words.contains(QStringLiteral("上書き")), qPrintable(words));
        QVERIFY2(words.contains(QStringLiteral("いいえ")), qPrintable(words));
        // Past the file's own name, nothing is in English.
        QString rest = words;
        rest.remove(path);
        QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))), qPrintable(rest));
        dialog.reject();
    }

    void qtDialogsSpeakOnOpening()
    {
        QVERIFY(installQtJapaneseTranslations());
        QFileDialog dialog(nullptr, QStringLiteral("CSVデータの取り込み"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        said();
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QTRY_VERIFY(dialog.isActiveWindow());
        // The title comes with the control, however late the machine gets
        // to it, and the control is not said a second time on its own.
        const QString title = QStringLiteral("CSVデータの取り込み　");
        QStringList words;
        QTRY_VERIFY2((words += spoken(), !words.isEmpty() && words.last().startsWith(title)), qPrintable(words.join(u'|')));
        QVERIFY2(words.size() == 1 && words.last().contains(QStringLiteral("ファイル名")), qPrintable(words.join(u'|')));
        // Past the title, nothing is in English.
        const QString rest = words.last().mid(title.size());
        QVERIFY2(!rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))), qPrintable(rest));
        dialog.reject();
    }
};

QTEST_MAIN(TestStandardControls)
#include "tst_standard_controls.moc"
