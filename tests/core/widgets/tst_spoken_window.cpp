// The spoken window base: a dialog that says its fields as the focus reaches
// them says its first field once, after its name, however late the window
// manager makes it active.
#include "core/data/ComputerSettings.h"
#include "core/data/RunState.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/SpokenWindow.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/ScreenReader.h"
#include "platform/speech/SpeechBackends.h"
#include "support/FakeServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace quenlar;

namespace {

// Names itself when it becomes active and says each field the focus
// reaches, as the system's dialogs do.
class FieldDialog : public SpokenDialog {
public:
    FieldDialog() : SpokenDialog(QStringLiteral("FieldDialog"), QString())
    {
        setWindowTitle(QStringLiteral("日付設定"));
        auto *layout = new QVBoxLayout(this);
        for (QLineEdit *e : {first, second}) {
            layout->addWidget(e);
            e->installEventFilter(this);
        }
        first->setFocus();
    }
    QLineEdit *first = new QLineEdit(QStringLiteral("2025/06/01"), this);
    QLineEdit *second = new QLineEdit(this);
    bool refuseClose = false;
    QList<bool> closingAtLeave;   // closing() at each focus the first field loses
    using SpokenDialog::closing;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (refuseClose)
            event->ignore();
        else
            SpokenDialog::closeEvent(event);
    }
    void FormActivate() override { Speak(windowTitle()); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched == first)
            VoiceQueue::current().Voice(QStringLiteral("開始日付の 文字入力 ") + first->text());
        else if (event->type() == QEvent::FocusOut && watched == first)
            closingAtLeave << closing();
        else if (event->type() == QEvent::FocusIn && watched == second)
            VoiceQueue::current().Voice(QStringLiteral("終了日付の 文字入力"));
        return SpokenDialog::eventFilter(watched, event);
    }
};

} // namespace

class TestSpokenWindow : public QObject {
    Q_OBJECT

    ScopedServices *m_services = nullptr;
    RecordingSpeech *m_speech = nullptr;

    // What was said since the last call: the pending words go out first,
    // as on a busy machine, where the voice's tick comes before the window
    // manager's activation.
    QStringList said() { return test::takeSpoken(*m_speech, VoiceQueue::current()); }

    // Shows the dialog as the active window, its first field focused.
    static bool showActive(FieldDialog &dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        return QTest::qWaitForWindowActive(&dialog) && QTest::qWaitFor([&] { return dialog.first->hasFocus(); });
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
        ResetRunState();
        SetClientSettingDefaults(kihon);
    }

    void cleanup()
    {
        VoiceQueue::current().cancel();
        delete m_services;
        m_services = nullptr;
    }

    // Shown, the dialog tells its first field of the focus before it is
    // active; that early word says nothing, the real focus says the field.
    void firstFieldSaidOnceAfterTheName()
    {
        QWidget elsewhere;
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        said();

        FieldDialog dialog;
        dialog.show();
        QVERIFY(!dialog.isActiveWindow());
        QStringList heard = said();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTRY_VERIFY(dialog.first->hasFocus());
        heard += said();
        QCOMPARE(heard, (QStringList{QStringLiteral("日付設定"), QStringLiteral("開始日付の 文字入力 2025/06/01")}));

        // Inside the active window every move is said, as before.
        QTest::keyClick(dialog.first, Qt::Key_Tab);
        QCOMPARE(said(), QStringList{QStringLiteral("終了日付の 文字入力")});
        QTest::keyClick(dialog.second, Qt::Key_Backtab);
        QCOMPARE(said(), QStringList{QStringLiteral("開始日付の 文字入力 2025/06/01")});
    }

    // The early word still reaches the field itself: a text handed in is
    // selected, so what the operator types replaces it.
    void earlyFocusStillSelectsTheText()
    {
        FieldDialog dialog;
        QVERIFY(showActive(dialog));
        QCOMPARE(dialog.first->selectedText(), QStringLiteral("2025/06/01"));
    }

    // From a close request the window is closing: the focus its field loses
    // as it goes is no leave of the operator's. A refused close, or the
    // window shown again, is open as before.
    void closingFromTheCloseUntilShownAgain()
    {
        FieldDialog dialog;
        QVERIFY(showActive(dialog));

        dialog.refuseClose = true;
        QTest::keyClick(dialog.first, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.closing());
        QTest::keyClick(dialog.first, Qt::Key_Tab);
        QCOMPARE(dialog.closingAtLeave, QList<bool>{false});
        QTest::keyClick(dialog.second, Qt::Key_Backtab);

        dialog.refuseClose = false;
        dialog.closingAtLeave.clear();
        QTest::keyClick(dialog.first, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialog.closing());
        QCOMPARE(dialog.closingAtLeave, QList<bool>{true});

        dialog.show();
        QVERIFY(!dialog.closing());
    }
};

QTEST_MAIN(TestSpokenWindow)
#include "tst_spoken_window.moc"
