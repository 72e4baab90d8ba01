/*
 * Shows a memo text in one of two ways, chosen by kihon's memo display mode: a maximized read-only
 * viewer with eight font levels, or an outside editor run on a temporary copy of the text.
 * setumeimemoopen picks the way. Each viewer level item carries its level in its data. Both the
 * constructor and kakudaiClick go through setLevel, which checks that item and sets the font.
 */
#include "core/dialogs/MemoViewer.h"

#include "core/helpers/SpokenWords.h"

#include "core/speech/Speech.h"
#include "core/data/ComputerSettings.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/CoreDialogs.h"
#include "platform/SystemSettings.h"
#include "core/speech/VoiceQueue.h"
#include "core/helpers/ParamText.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

#include <QActionGroup>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QVBoxLayout>

namespace quenlar {

const QString kMemoWorkFileName = QStringLiteral("solne2Temp閲覧.txt");

int memoFontSizeForLevel(int level)
{
    static const QString sizes = QStringLiteral("12,16,20,30,40,50,68,82");
    // Any level outside 1 to 8, such as 0 or 9, is looked up as level 1, so the comma list is only
    // read at positions 1 to 8.
    if (level < 1 || level > 8)
        level = 1;
    return StrToIntSafe(GetCommaItem(sizes, level));
}

bool openMemoInOutsideEditor(const QString &text, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The setting is split with shell-like quoting: the first part is the program and the rest are
    // its arguments. An empty or unset setting gives an empty list and fails here.
    const QStringList command = QProcess::splitCommand(SystemSetting(QStringLiteral("editor"), QString()));
    if (command.isEmpty())
        return fail(QStringLiteral("外部エディタが設定されていません。"));

    TempWorkFolder folder;
    if (!folder.isValid())
        return fail(QStringLiteral("作業フォルダを作れません。"));
    // Lines are rejoined with CR LF and encoded in the system text encoding before writing; an
    // empty returned path means the write failed.
    const QString file = folder.writeFile(kMemoWorkFileName, encodeSystemText(JoinLinesCrLf(SplitLines(text))));
    if (file.isEmpty())
        return fail(QStringLiteral("作業ファイルを書けません。"));

    // From here on, every return, failure included, removes the work file when this guard goes out
    // of scope, after runAndWait has returned.
    struct RemoveAfter {
        QString path;
        ~RemoveAfter() { QFile::remove(path); }
    } removeAfter{file};

    // Blocks until the editor process ends; the work folder is its working directory.
    const ProcessRunResult result = AppContext::instance().launcher().runAndWait(
        command.constFirst(), command.mid(1) + QStringList{file}, folder.path());
    // The text is not read back: the editor only shows it.
    if (!result.started)
        return fail(QStringLiteral("外部エディタを起動できませんでした。") + result.error);
    return true;
}

void setumeimemoopen(const QString &text, const QString &caption)
{
    switch (kihon.memoDisplayMode) {
    case 1:
        quenlar::FormDispatcher::showModalAndWait(new TAsetumeimemoF(text, caption));
        break;
    case 2: {
        QString error;
        if (!quenlar::openMemoInOutsideEditor(text, &error)) {
            StopSpeech(); // the box says the message
            quenlar::AppContext::instance().dialogs().message(error, words::Confirm);
        }
        break;
    }
    // Mode 0 and any other value show nothing.
    default:
        break;
    }
}

TAsetumeimemoF::TAsetumeimemoF(const QString &text, const QString &caption, QWidget *parent)
    : SpokenDialog(QStringLiteral("AsetumeimemoF"), QStringLiteral("説明メモ"), parent)
{
    setWindowTitle(caption);
    setWindowState(Qt::WindowMaximized);

    MainMenu1 = new QMenuBar(this);
    QMenu *fileMenu = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    // "閉じる" closes: an item by that name that did nothing would only puzzle.
    m_closeItem = fileMenu->addAction(QStringLiteral("閉じる(&X)"));
    connect(m_closeItem, &QAction::triggered, this, &QWidget::close);
    QMenu *viewMenu = MainMenu1->addMenu(QStringLiteral("表示"));
    QMenu *levelMenu = viewMenu->addMenu(QStringLiteral("拡大率切替(&K)"));
    // The group makes the eight level items exclusive, so checking one unchecks the rest.
    auto *group = new QActionGroup(this);
    for (int tag = 1; tag <= 8; ++tag) {
        // Tag 1 reads "(0)標準"; tag 3, for example, reads "(2)拡大2".
        const QString caption = tag == 1 ? QStringLiteral("(0)標準")
                                         : QStringLiteral("(%1)拡大%1").arg(tag - 1);
        QAction *item = levelMenu->addAction(caption);
        item->setCheckable(true);
        item->setData(tag);
        group->addAction(item);
        m_levelItems << item;
        connect(item, &QAction::triggered, this, [this, item] { kakudaiClick(item); });
    }

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // The memo is read-only yet selectable from the keyboard, so the caret can still move through
    // the text.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    Memo1->setPlainText(text);
    paintColours(Memo1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Memo1);

    setLevel(qBound(1, kihon.memoDisplayMode, 8));
    Memo1->setFocus();
    quenlar::VoiceQueue::current().Voice(Memo1->toPlainText());
}

void TAsetumeimemoF::setLevel(int level)
{
    m_level = level;
    // Expects level 1 to 8, as at(level - 1) needs; both callers bound it first.
    m_levelItems.at(level - 1)->setChecked(true);
    QFont font = Memo1->font();
    font.setPointSize(quenlar::memoFontSizeForLevel(level));
    Memo1->setFont(font);
}

void TAsetumeimemoF::kakudaiClick(QAction *item)
{
    const int tag = item ? item->data().toInt() : 0;
    if (tag < 1 || tag > 8)
        return;
    // The open viewer only: the memo display mode stays as it is.
    setLevel(tag);
}

} // namespace quenlar
