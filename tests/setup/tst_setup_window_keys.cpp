// The setup program's windows by ear: every Tab, Shift+Tab and arrow the
// operator presses in the setup window, the server-or-client choice and the
// input dialog is answered in Japanese with the control reached.
#include "core/data/ComputerSettings.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/RunState.h"
#include "core/shell/ProgramStart.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/ScreenReader.h"
#include "platform/ServiceList.h"
#include "platform/speech/SpeechBackends.h"
#include "setup/LocalInstallation.h"
#include "setup/SetupWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

namespace {

// Reports an empty list of service names to the setup window.
class NoServices final : public ServiceLister {
public:
    QStringList serviceNames() override { return {}; }
};

// A key and what the operator must hear after it (empty: anything Japanese).
struct KeyStep {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString heard;
};

// True when any character lies outside ASCII; this is how a step tells Japanese speech apart, e.g.
// "OK" gives false and "ボタン" gives true.
bool japanese(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() > 0x7f)
            return true;
    return false;
}

} // namespace

class TestSetupWindowKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedServices> m_services;
    // The recording backend is handed to m_services as a unique_ptr, so this pointer is only valid
    // between init and cleanup.
    RecordingSpeech *m_speech = nullptr;
    std::unique_ptr<QTemporaryDir> m_root;

    // The words said since the last call, the pending announcement included.
    QStringList heard()
    {
        // The short wait lets queued events such as focus changes run first; an armed voice queue
        // is then fired at once through Timer1Timer instead of waiting for its timer.
        QTest::qWait(20);
        VoiceQueue &queue = VoiceQueue::current();
        if (queue.isArmed())
            queue.Timer1Timer();
        const QStringList texts = m_speech->spokenTexts();
        // Clearing the record means each call returns only what was said since the previous one.
        m_speech->clear();
        return texts;
    }

    void show(QWidget &window)
    {
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Drops what the window said on opening, so the first step of a walk starts from an empty
        // record.
        heard();
    }

    void walk(const QList<KeyStep> &steps)
    {
        for (const KeyStep &step : steps) {
            // Each key goes to whichever widget holds the focus at that moment, so every step
            // starts where the previous step left the focus.
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, step.key, step.modifiers);
            const QStringList words = heard();
            // Used only in failure messages, e.g. "Shift+Tab said nothing".
            const QString name = QKeySequence(step.key | step.modifiers).toString();
            QVERIFY2(!words.isEmpty(), qPrintable(name + QStringLiteral(" said nothing")));
            // Only the last utterance of a step is checked; earlier words said for the same key
            // are not.
            QVERIFY2(japanese(words.last()), qPrintable(name + QStringLiteral(": ") + words.last()));
            if (!step.heard.isEmpty())
                QCOMPARE(words.last(), step.heard);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once for the whole test case, before any init.
        setScreenReaderRunning(false);
        installStandardControlSpeech();
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        // Each test gets a fresh temporary folder as QUENLAR_ROOT, so the media folder written by
        // a test is gone after cleanup.
        qputenv("QUENLAR_ROOT", m_root->path().toUtf8());
        m_services = std::make_unique<ScopedServices>();
        m_speech = m_services->speech(std::make_unique<RecordingSpeech>());
        ResetRunState();
        // Run state and client defaults in kihon are reset so every test starts from the same
        // state.
        SetClientSettingDefaults(kihon);
    }

    void cleanup()
    {
        // Teardown runs in the reverse order of init: the voice queue first, then the services,
        // then the environment variable, then the folder it named.
        VoiceQueue::current().cancel();
        m_services.reset();
        qunsetenv("QUENLAR_ROOT");
        m_root.reset();
    }

    void setupWindowSaysEachControl()
    {
        const QString media = m_root->filePath(QStringLiteral("media"));
        QDir().mkpath(media);
        // Writes an encrypted definition file into the media folder, so readSetupMedia finds an
        // edition to install.
        QVERIFY(EncryptTextToFile(LocalEditionDefinitionText(QStringLiteral("quenlar"), programFolder()),
                                  DefinitionFileKey(), media + QStringLiteral("/trevixkihon.dat")));
        NoServices services;
        TmainF window(readSetupMedia(media), services);
        QVERIFY(window.FormShow());
        show(window);
        QCOMPARE(QApplication::focusWidget(), window.button());
        const QString memo = QStringLiteral("説明　") + window.memo()->toPlainText();
        const QString button = QStringLiteral("quenlarのインストール ボタン");
        const QString desktop = QStringLiteral("デスクトップ チェックあり");
        const QString menu = QStringLiteral("スタートメニュー チェックあり");
        // Tab runs desktop, menu, explanation, button; Up from the desktop box goes to the button
        // and Down from the button back to it, so the arrows cycle through the button.
        walk({{Qt::Key_Tab, Qt::NoModifier, desktop},
              {Qt::Key_Tab, Qt::NoModifier, menu},
              {Qt::Key_Tab, Qt::NoModifier, memo},
              {Qt::Key_Tab, Qt::NoModifier, button},
              {Qt::Key_Backtab, Qt::ShiftModifier, memo},
              {Qt::Key_Backtab, Qt::ShiftModifier, menu},
              {Qt::Key_Left, Qt::NoModifier, desktop},
              {Qt::Key_Right, Qt::NoModifier, menu},
              {Qt::Key_Up, Qt::NoModifier, desktop},
              {Qt::Key_Up, Qt::NoModifier, button},
              {Qt::Key_Down, Qt::NoModifier, desktop}});
        // Stops at the first failed walk, because later steps assume the focus it should have
        // left.
        if (QTest::currentTestFailed())
            return;
        // A box unticked is said so when the focus comes back to it.
        window.desktopBox()->setChecked(false);
        walk({{Qt::Key_Down, Qt::NoModifier, menu},
              {Qt::Key_Up, Qt::NoModifier, QStringLiteral("デスクトップ チェックなし")}});
        if (QTest::currentTestFailed())
            return;
        // Space turns a box and says its new state.
        walk({{Qt::Key_Space, Qt::NoModifier, desktop},
              {Qt::Key_Space, Qt::NoModifier, QStringLiteral("デスクトップ チェックなし")}});
        // Two Spaces from unticked go ticked and then unticked again, so the box ends unticked.
        QVERIFY(!window.desktopBox()->isChecked());
        if (QTest::currentTestFailed())
            return;
        // The explanation, read line by line.
        window.memo()->setPlainText(QStringLiteral("一行目\n\n三行目"));
        window.memo()->setFocus();
        // The focus change is said here and discarded, so the walk hears only the line moves.
        heard();
        // Line two is empty and is read as 空行; Up on the first line reads 一行目 again because the
        // cursor cannot go higher.
        walk({{Qt::Key_Down, Qt::NoModifier, QStringLiteral("空行")},
              {Qt::Key_Down, Qt::NoModifier, QStringLiteral("三行目")},
              {Qt::Key_Up, Qt::NoModifier, QStringLiteral("空行")},
              {Qt::Key_Up, Qt::NoModifier, QStringLiteral("一行目")},
              {Qt::Key_Up, Qt::NoModifier, QStringLiteral("一行目")}});
    }

    void choiceSaysEachButton()
    {
        Tsever_selectF choice;
        show(choice);
        // The focus starts on the first of the three buttons, the server one.
        QCOMPARE(QApplication::focusWidget(), choice.buttons().first());
        const QString server = QStringLiteral("サーバー側インストール ボタン");
        const QString client = QStringLiteral("クライアント側インストール ボタン");
        const QString cancel = QStringLiteral("キャンセル ボタン");
        // Down from Cancel wraps to the server button, and Up from the server button wraps to
        // Cancel.
        walk({{Qt::Key_Down, Qt::NoModifier, client},
              {Qt::Key_Down, Qt::NoModifier, cancel},
              {Qt::Key_Down, Qt::NoModifier, server},
              {Qt::Key_Up, Qt::NoModifier, cancel},
              {Qt::Key_Tab, Qt::NoModifier, server},
              {Qt::Key_Backtab, Qt::ShiftModifier, cancel},
              {Qt::Key_Left, Qt::NoModifier, client},
              {Qt::Key_Right, Qt::NoModifier, cancel}});
        if (QTest::currentTestFailed())
            return;
        // Escape closes the choice without a button, and that answer maps to kOfferNone.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!choice.isVisible());
        QCOMPARE(offerForChoice(choice.answer()), kOfferNone);
    }

    void inputDialogSaysItsField()
    {
        TSetupInputF dialog(QStringLiteral("サーバー名設定"), QStringLiteral("サーバー名"), false);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // On opening, the dialog's caption and label are said together, joined by 。.
        QVERIFY(heard().join(u' ').contains(QStringLiteral("サーバー名設定。サーバー名")));
        // Its one field keeps the focus and says so.
        walk({{Qt::Key_Tab, Qt::NoModifier, QStringLiteral("ほかに移る所はありません")},
              {Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("ほかに移る所はありません")}});
        if (QTest::currentTestFailed())
            return;
        // Escape in the field closes the dialog and leaves its answer empty.
        QTest::keyClick(dialog.edit(), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.answer().isEmpty());
    }
};

// Creates the QApplication the widgets need and runs each private slot as a test, with init and
// cleanup around each one.
QTEST_MAIN(TestSetupWindowKeys)
#include "tst_setup_window_keys.moc"
