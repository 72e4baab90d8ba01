// The list picker's file and sort modes driven by keys, with what it says
// and the questions it asks; the notice window's own closing; the memo
// viewer's levels and the outside editor's work file.

#include "core/data/ComputerSettings.h"
#include "core/dialogs/MemoViewer.h"
#include "core/dialogs/ListPicker.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/data/WindowContext.h"
#include "platform/db/DbSession.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/speech/VoiceQueue.h"
#include "core/dialogs/NoticeWindow.h"
#include "platform/TextCodec.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace quenlar;

namespace {

// Records the editor's run and what the work file held while it ran.
class EditorStub final : public ProcessLauncher {
public:
    // Only runAndWait records anything; the other two launcher calls report success and do
    // nothing.
    bool startDetached(const QString &, const QStringList &, const QString &) override { return true; }
    // Reads the last argument as the work file while the editor "runs", so the test can inspect
    // its bytes and permissions even after the caller deletes it. With no arguments the path is
    // empty, and a file that cannot be opened leaves the stored bytes as they were.
    ProcessRunResult runAndWait(const QString &program, const QStringList &arguments, const QString &) override
    {
        this->program = program;
        this->arguments = arguments;
        const QString file = arguments.isEmpty() ? QString() : arguments.constLast();
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        // The file's and its folder's permissions must be read here, during the run, because the
        // work file no longer exists once runAndWait has returned.
        permissions = QFileInfo(file).permissions();
        folderPermissions = QFileInfo(QFileInfo(file).path()).permissions();
        ProcessRunResult result;
        // Setting failToStart makes the launch report that it never started; the exit code is 0
        // either way.
        result.started = !failToStart;
        result.exitCode = 0;
        return result;
    }
    bool openUrl(const QUrl &) override { return true; }

    bool failToStart = false;
    QString program;
    QStringList arguments;
    QByteArray bytes;
    QFileDevice::Permissions permissions;
    QFileDevice::Permissions folderPermissions;
};

} // namespace

class TestPickers : public QObject
{
    Q_OBJECT

private:
    // Serves both as QUENLAR_ROOT and, from init, as DBSeti.programFolder, so the word files and
    // ini written by the tests share one folder.
    QTemporaryDir m_folder;
    std::unique_ptr<test::WindowFixture> m_fixture;
    // No database here: the pickers read the start-up record.
    DbSession m_session;
    // Built fresh on each call from the member session and the shared kihon, loginSession and
    // DBSeti objects, so a setting changed inside a test reaches the next window opened.
    WindowContext context() { return WindowContext{m_session, kihon, loginSession, DBSeti}; }
    test::FakeSpeech *m_speech = nullptr;
    // The speech and dialog fakes belong to m_fixture and are only borrowed here; m_queue is
    // created in init and deleted in cleanup.
    test::FakeDialogs *m_dialogs = nullptr;
    VoiceQueue *m_queue = nullptr;
    std::unique_ptr<FormCall> m_call;   // outlives the window made for it
    std::unique_ptr<TCSELECTF> m_window;

    // Collects what the fake speech and the queue have spoken, through test::takeSpoken.
    QStringList said() { return test::takeSpoken(*m_speech, *m_queue); }

    bool writeFile(const QString &name, const QString &text)
    {
        QFile file(m_folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(encodeSystemText(text)); // CP932, as the practice's files are
        return true;
    }

    bool openPicker(const ListPickerRequest &request)
    {
        // The old window is destroyed before m_call is replaced, so a window never remains alive
        // after the FormCall it was opened for.
        m_window.reset();
        m_call = std::make_unique<FormCall>(request);
        m_window = test::openWindowFor<TCSELECTF>(*m_call, request, context());
        // A null window makes this return false, so QVERIFY(openPicker(...)) stops the test before
        // list() could dereference it.
        return m_window != nullptr;
    }
    // Used for the file-reading modes, which need no items.
    bool openPicker(const QString &mode) { return openPicker(ListPickerRequest{.mode = mode}); }
    // An empty optional means the picker closed without answering, as it does on Esc.
    std::optional<ListPickAnswer> answer() const { return m_call->answer<ListPickAnswer>(); }

    QListWidget *list() const { return m_window->listBox(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        qputenv("QUENLAR_ROOT", m_folder.path().toLocal8Bit());
    }

    void init()
    {
        m_fixture = std::make_unique<test::WindowFixture>();
        m_speech = m_fixture->speech;
        m_dialogs = m_fixture->dialogs;
        DBSeti.programFolder = m_folder.path();
        DBSeti.productName = QStringLiteral("クエンラー");
        // Removing both word files before each test ensures the "missing" rows never see a file
        // left over from an earlier test.
        QFile::remove(m_folder.filePath(QStringLiteral("tango.txt")));
        QFile::remove(m_folder.filePath(QStringLiteral("但し書き.txt")));
        m_queue = new VoiceQueue;
    }

    void cleanup()
    {
        // Teardown runs in reverse order of creation: window, then queue, then fixture.
        m_window.reset();
        delete m_queue;
        m_fixture.reset();
    }

    void wordListAnswersTheChosenLine()
    {
        // Three CRLF-separated lines; the picker shows one row for each line.
        QVERIFY(writeFile(QStringLiteral("tango.txt"), QStringLiteral("肩こり\r\n腰痛\r\n頭痛\r\n")));
        QVERIFY(openPicker(QStringLiteral("単語リスト")));
        const QStringList s = said();
        // The last spoken line joins the mode name with DBSeti.productName set in init.
        QVERIFY(s.contains(QStringLiteral("<stop>")));
        QCOMPARE(s.constLast(), QStringLiteral("単語リスト - クエンラーの 選択"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("単語リスト"));
        // The first announcement joins the mode name with the first word, because the current row
        // starts at 0.
        QCOMPARE(m_window->model().announcements().constFirst(), QStringLiteral("単語リスト 肩こり"));
        QCOMPARE(list()->count(), 3);
        QCOMPARE(list()->visualItemRect(list()->item(1)).height(), 24);
        QCOMPARE(list()->visualItemRect(list()->item(1)).width(), list()->viewport()->width());
        // Opening alone gives no answer. Down moves to row 1 and speaks just that word; Return
        // hides the window and answers with that row's text.
        QVERIFY(!m_call->answered());
        QTest::keyClick(list(), Qt::Key_Down);
        QCOMPARE(said().constLast(), QStringLiteral("腰痛"));
        QTest::keyClick(list(), Qt::Key_Return);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(answer(), ListPickAnswer{.text = QStringLiteral("腰痛")});
    }

    void provisoList()
    {
        QVERIFY(writeFile(QStringLiteral("但し書き.txt"), QStringLiteral("施術代として\r\n回数券代として\r\n")));
        QVERIFY(openPicker(QStringLiteral("但し書きリスト")));
        QCOMPARE(said().constLast(), QStringLiteral("但し書きリスト - クエンラーの 選択"));
        // Return without any movement answers the first line.
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(answer(), ListPickAnswer{.text = QStringLiteral("施術代として")});
    }

    void missingOrEmptyFiles_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        // The two modes share a message when the file is missing but differ when it is empty; a
        // file holding only "\r\n" still counts as having no words.
        QTest::newRow("words missing") << "単語リスト" << "" << "" << "単語ファイルがありません";
        QTest::newRow("provisos missing") << "但し書きリスト" << "" << "" << "単語ファイルがありません";
        QTest::newRow("words empty") << "単語リスト" << "tango.txt" << "\r\n" << "単語データがありません";
        QTest::newRow("provisos empty") << "但し書きリスト" << "但し書き.txt" << "" << "但し書きリストデータがありません";
    }

    void missingOrEmptyFiles()
    {
        QFETCH(QString, mode);
        QFETCH(QString, file);
        QFETCH(QString, content);
        QFETCH(QString, message);
        // An empty file column means no file is written, and init has already removed any earlier
        // one.
        if (!file.isEmpty())
            QVERIFY(writeFile(file, content));
        QVERIFY(openPicker(mode));
        // Exactly one message, with its caption, is shown while opening.
        QCOMPARE(m_dialogs->shown.size(), 1);
        QCOMPARE(m_dialogs->shown.constFirst().text, message);
        QCOMPARE(m_dialogs->shown.constFirst().caption, QStringLiteral("確認"));
        QCOMPARE(list()->count(), 0);
        // With no rows, Return neither closes the window nor answers; only Esc closes it.
        QTest::keyClick(list(), Qt::Key_Return);
        QVERIFY(m_window->isVisible());
        QTest::keyClick(list(), Qt::Key_Escape);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!answer());
    }

    void selectSortAsksBeforeMoving()
    {
        // The items already carry their position markers; the row marked "現在の位置" (row 1) becomes
        // the current row on opening.
        const ListPickerRequest sort{.mode = QStringLiteral("選択ソート"),
                                     .items = {QStringLiteral("鍼 の上"), QStringLiteral("灸 現在の位置"),
                                               QStringLiteral("整体 の下")}};
        QVERIFY(openPicker(sort));
        QCOMPARE(said().constLast(), QStringLiteral("並び替えの選択 灸 現在の位置"));
        QCOMPARE(list()->currentRow(), 1);
        QTest::keyClick(list(), Qt::Key_Down);
        // The No queued here answers the confirmation raised by Return. That confirmation names
        // the current item and the target row's text, and after No the window stays open; Esc then
        // closes it without an answer.
        m_dialogs->answers << DialogAnswer::No;
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(m_dialogs->shown.constLast().text, QStringLiteral("灸 現在の位置を整体 の下に移動しますか"));
        QVERIFY(m_window->isVisible());
        QTest::keyClick(list(), Qt::Key_Escape);
        QVERIFY(!answer());

        // A fresh window starts at row 1 again. Up to row 0 followed by Yes answers position 1,
        // one more than the chosen row.
        QVERIFY(openPicker(sort));
        QTest::keyClick(list(), Qt::Key_Up);
        m_dialogs->answers << DialogAnswer::Yes;
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(m_dialogs->shown.constLast().text, QStringLiteral("灸 現在の位置を鍼 の上に移動しますか"));
        QVERIFY(!m_window->isVisible());
        QCOMPARE(answer(), ListPickAnswer{.position = 1});
    }

    void definitionSortMarksThePositions()
    {
        // Here bare names are given and the picker adds the markers itself: with current = 2, row
        // 1 gets "現在の位置", the row before it "の上" and the row after it "の下".
        QVERIFY(openPicker(ListPickerRequest{.mode = QStringLiteral("定義ソート"),
                                             .items = {QStringLiteral("氏名"), QStringLiteral("住所"),
                                                       QStringLiteral("電話")},
                                             .current = 2}));
        QCOMPARE(m_window->model().texts(),
                 (QStringList{"氏名 の上", "住所 現在の位置", "電話 の下"}));
        QCOMPARE(said().constLast(), QStringLiteral("並び替えの選択 住所 現在の位置"));
        QTest::keyClick(list(), Qt::Key_Down);
        m_dialogs->answers << DialogAnswer::Yes;
        QTest::keyClick(list(), Qt::Key_Return);
        // Down from row 1 to row 2 followed by Yes answers position 3, again the row plus one.
        QCOMPARE(answer(), ListPickAnswer{.position = 3});
    }

    void noticeClosesAtItsInterval_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<int>("interval");
        QTest::newRow("1800") << "[設定]\r\nタイトル=バックアップしました\r\nインターバル=1800\r\n" << 1800;
        // Without an インターバル key the notice closes after 1000 ms.
        QTest::newRow("default") << "[設定]\r\nタイトル=バックアップしました\r\n" << 1000;
    }

    void noticeClosesAtItsInterval()
    {
        QFETCH(QString, parameters);
        QFETCH(int, interval);
        registerCoreDialogs();
        QElapsedTimer clock;
        clock.start();
        // EtcFormOpen returns only once the notice has closed itself, so the elapsed time measures
        // its interval.
        FormDispatcher::instance().EtcFormOpen(QStringLiteral("メッセージ"), parameters);
        const qint64 took = clock.elapsed();
        // The check allows 20 ms early and up to 1500 ms late; for 1800, any value from 1780 to
        // 3299 passes.
        QVERIFY2(took >= interval - 20 && took < interval + 1500, qPrintable(QString::number(took)));
        QVERIFY(said().contains(QStringLiteral("バックアップしました")));
    }

    void noticeWithoutIntervalStays()
    {
        // Interval 0 starts no timer; waiting 1200 ms, longer than the 1000 ms default, shows the
        // notice stays until OK is clicked.
        Tmsgf notice(NoticeRequest{QStringLiteral("保存しました"), 0});
        QCOMPARE(notice.windowTitle(), QStringLiteral("保存しました"));
        notice.show();
        QTest::qWait(1200);
        QVERIFY(notice.isVisible());
        QVERIFY(!notice.timer()->isActive());
        QTest::mouseClick(notice.okButton(), Qt::LeftButton);
        QVERIFY(!notice.isVisible());
    }

    void memoViewerLevels()
    {
        // Mode 1 opens memos in the viewer; this test later uses 2 for the outside editor and 0
        // for nothing.
        kihon.memoDisplayMode = 1;
        TAsetumeimemoF viewer(QStringLiteral("長いメモの本文"), QStringLiteral("主訴メモ"));
        QCOMPARE(viewer.windowTitle(), QStringLiteral("主訴メモ"));
        QCOMPARE(viewer.memo()->toPlainText(), QStringLiteral("長いメモの本文"));
        // Opens at level 0, 12 points, and speaks the memo text.
        QCOMPARE(viewer.memo()->font().pointSize(), 12);
        QVERIFY(viewer.levelItems().at(0)->isChecked());
        QCOMPARE(said().constLast(), QStringLiteral("長いメモの本文"));
        QCOMPARE(viewer.levelItems().at(3)->text(), QStringLiteral("(3)拡大3"));
        // Triggering level 3 sets 30 points and unchecks level 0, so only one level item is
        // checked at a time.
        viewer.levelItems().at(3)->trigger();
        QCOMPARE(viewer.memo()->font().pointSize(), 30);
        QVERIFY(viewer.levelItems().at(3)->isChecked());
        QVERIFY(!viewer.levelItems().at(0)->isChecked());
        QCOMPARE(kihon.memoDisplayMode, 1); // the next memo opens in the viewer again
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QTest::keyClick(viewer.memo(), Qt::Key_Escape);
        QVERIFY(!viewer.isVisible());

        // Mode 1 through the service: the viewer opens with the caption and closes by Esc.
        QString seenTitle;
        // setumeimemoopen does not return while the viewer is open, so a 10 ms timer finds the
        // visible viewer among the top-level widgets, records its title and presses Esc to let the
        // call return.
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *v = qobject_cast<TAsetumeimemoF *>(w); v && v->isVisible()) {
                    seenTitle = v->windowTitle();
                    QTest::keyClick(v->memo(), Qt::Key_Escape);
                }
            }
        });
        driver.start(10);
        setumeimemoopen(QStringLiteral("本文"), QStringLiteral("施術メモ"));
        driver.stop();
        QCOMPARE(seenTitle, QStringLiteral("施術メモ"));

        // Sizes for levels 0 and 8 are read straight from memoFontSizeForLevel.
        QCOMPARE(memoFontSizeForLevel(8), 82);
        QCOMPARE(memoFontSizeForLevel(0), 12);
    }

    void outsideEditorGetsThePrivateWorkFile()
    {
        QFile ini(m_folder.filePath(QStringLiteral("quenlar.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The editor entry is split at the space into the program and its option, and the work
        // file's path is appended as the last argument.
        ini.write("[system]\r\neditor=/opt/myedit/myedit /endesc\r\n");
        ini.close();

        auto *editor = m_fixture->services.launcher(std::make_unique<EditorStub>());
        kihon.memoDisplayMode = 2;
        setumeimemoopen(QStringLiteral("一行目\n二行目"), QStringLiteral("メモ"));
        QCOMPARE(editor->program, QStringLiteral("/opt/myedit/myedit"));
        QCOMPARE(editor->arguments.size(), 2);
        QCOMPARE(editor->arguments.at(0), QStringLiteral("/endesc"));
        const QString file = editor->arguments.at(1);
        QCOMPARE(QFileInfo(file).fileName(), kMemoWorkFileName);
        // LF-separated memo text reaches the editor with CRLF after every line, including the
        // last, in the system encoding.
        QCOMPARE(editor->bytes, encodeSystemText(QStringLiteral("一行目\r\n二行目\r\n")));
        // The work file must not be readable by group or others, and its folder must be neither
        // readable nor enterable by others.
        QCOMPARE(editor->permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QCOMPARE(editor->folderPermissions & (QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY2(!QFileInfo::exists(file), "the work file is gone afterwards");

        // A failed start: told, and the file is gone all the same.
        editor->failToStart = true;
        // After a failed start the work file is still removed, and a message explains that the
        // editor could not be started.
        setumeimemoopen(QStringLiteral("x"), QStringLiteral("メモ"));
        QVERIFY(!QFileInfo::exists(editor->arguments.constLast()));
        QVERIFY(m_dialogs->shown.constLast().text.startsWith(QStringLiteral("外部エディタを起動できませんでした。")));

        // Mode 0 shows nothing at all.
        editor->program.clear();
        kihon.memoDisplayMode = 0;
        setumeimemoopen(QStringLiteral("x"), QStringLiteral("メモ"));
        QVERIFY(editor->program.isEmpty());
        QFile::remove(m_folder.filePath(QStringLiteral("quenlar.ini")));
    }
};

QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
