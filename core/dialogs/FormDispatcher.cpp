/*
 * Opens windows by their kind word. A fixed table numbers the kinds from 1, and registered
 * factories and optional parameter readers sit at the matching index. EtcFormOpen turns parameter
 * text into a FormCall and hands it to open. open checks the kind, applies the postal dictionary
 * and calendar rules, builds the window with the call in scope and shows it modally until it ends.
 * The single instance also installs the form-opener hooks, so other code reaches it by kind word
 * alone.
 */
#include "core/dialogs/FormDispatcher.h"

#include "core/helpers/SpokenWords.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/PostalDictionaryFile.h"
#include "core/speech/VoiceQueue.h"
#include "core/helpers/Files.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace quenlar {

namespace {

const QString &kCaption = words::Confirm;

// Ends a local event loop when the watched window is hidden or destroyed.
class HideWatcher final : public QObject {
public:
    // Two ways end the loop: a Hide event through the filter, and the destroyed signal for a
    // window deleted without being hidden first.
    HideWatcher(QWidget *window, QEventLoop *loop) : m_loop(loop)
    {
        window->installEventFilter(this);
        QObject::connect(window, &QObject::destroyed, loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every event, Hide included, still goes on to the base filter.
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop *m_loop;
};

} // namespace

FormDispatcher::FormDispatcher()
{
    // Both tables hold one slot per kind, slot n-1 for kind number n, and start empty, so a kind
    // counts as unregistered until a factory is put in its slot.
    m_factories.resize(kinds().size());
    m_readers.resize(kinds().size());
    // The data module and the widgets below reach the dispatcher through these.
    setFormOpener([](const QString &kind, const QString &parameterText) {
        FormDispatcher::instance().EtcFormOpen(kind, parameterText);
    });
    setFormCallOpener([](const QString &kind, FormCall &call) { FormDispatcher::instance().open(kind, call); });
}

FormDispatcher &FormDispatcher::instance()
{
    // Built on first use. That first call also installs the opener hooks from the constructor, so
    // the hooks exist only once something has asked for the dispatcher.
    static FormDispatcher dispatcher;
    return dispatcher;
}

const QList<FormDispatcher::Kind> &FormDispatcher::kinds()
{
    // The row order sets the kind numbers, 1 for the first row, so a row inserted in the middle
    // renumbers every kind after it and the factory slots with them.
    static const QList<Kind> table = {
        {QStringLiteral("入力フォーム"), QStringLiteral("TMDatainputF")},
        {QStringLiteral("データ表"), QStringLiteral("TMainF")},
        {QStringLiteral("予定"), QStringLiteral("TYoteiF")},
        {QStringLiteral("電話帳"), QStringLiteral("TTelF")},
        {QStringLiteral("簡易抽出"), QStringLiteral("TDKanityusyutuinputF")},
        {QStringLiteral("予定時患者一覧表設定"), QStringLiteral("TYotei_add_kanjya_setF")},
        {QStringLiteral("データ表2"), QStringLiteral("TMDatehyo2F")},
        {QStringLiteral("最近の患者の月を設定"), QStringLiteral("TNew_kanjya_setF")},
        {QStringLiteral("休診日設定"), QStringLiteral("TYoteikyusinSetF")},
        {QStringLiteral("メッセージ"), QStringLiteral("Tmsgf")},
        {QStringLiteral("インプット"), QStringLiteral("TCInputF")},
        {QStringLiteral("選択リスト"), QStringLiteral("TCSELECTF")},
        {QStringLiteral("分類設定"), QStringLiteral("TCetcselectF")},
        {QStringLiteral("チェックリスト"), QStringLiteral("TChkListSelectF")},
        {QStringLiteral("定義設定"), QStringLiteral("TCTeigiSetF")},
        {QStringLiteral("パスワード"), QStringLiteral("TPasswordF")},
        {QStringLiteral("抽出入力"), QStringLiteral("TM_TyusyutuInputF")},
        {QStringLiteral("抽出一覧表"), QStringLiteral("TM_TyusyutuItiranF")},
        {QStringLiteral("集計"), QStringLiteral("TSyukeiViewF")},
        {QStringLiteral("領収書"), QStringLiteral("TRyosyuSetF")},
        {QStringLiteral("明細付領収書"), QStringLiteral("TmeisairyosyuViewF")},
        {QStringLiteral("明細付領収書期間入力"), QStringLiteral("TMeisai_Kikan_hizukeinputF")},
        {QStringLiteral("予定_領収書設定"), QStringLiteral("TYotei_ryosyuSetF")},
        {QStringLiteral("印刷設定"), QStringLiteral("TInsatSet1F")},
        {QStringLiteral("印刷"), QStringLiteral("TinsatuF")},
        {QStringLiteral("サーバー設定"), QStringLiteral("TSeverSet1F")},
        {QStringLiteral("サーバーユーザー設定"), QStringLiteral("TASever_userF")},
        {QStringLiteral("サーバーログ一覧表"), QStringLiteral("TASever_log_ViewF")},
        {QStringLiteral("バックアップ"), QStringLiteral("TBackupF")},
        {QStringLiteral("リストア"), QStringLiteral("TBRestoreF")},
        {QStringLiteral("チェック変更表"), QStringLiteral("TMain_chkhenjoF")},
        {QStringLiteral("郵便辞書"), QStringLiteral("TYoubin1F")},
        {QStringLiteral("データ印刷設定表"), QStringLiteral("Tdatainsatu_setF")},
        {QStringLiteral("電話設定"), QStringLiteral("TTelSetF")},
        {QStringLiteral("印刷コントロール"), QStringLiteral("TInsatuControlF1")},
        {QStringLiteral("カレンダー"), QStringLiteral("TCalenderF")},
    };
    return table;
}

// A linear search on the kind word: "データ表" gives 2, and an unknown word gives 0, which every
// caller treats as not found.
int FormDispatcher::kindNumber(const QString &word)
{
    const auto &table = kinds();
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).word == word)
            return i + 1;
    }
    return 0;
}

bool FormDispatcher::registerForm(const QString &word, Factory factory)
{
    const int n = kindNumber(word);
    if (n == 0)
        return false;
    // Registering a plain factory drops any parameter reader of the kind, so its text then reaches
    // the window through FormCall's own constructor. The factory is wrapped to ignore the call; an
    // empty factory clears the slot, and isRegistered then gives false.
    m_readers[n - 1] = nullptr;
    if (factory)
        m_factories[n - 1] = [factory = std::move(factory)](FormCall &) { return factory(); };
    else
        m_factories[n - 1] = nullptr;
    return true;
}

bool FormDispatcher::isRegistered(const QString &word) const
{
    const int n = kindNumber(word);
    return n > 0 && bool(m_factories.at(n - 1));
}

QString FormDispatcher::programFolder() const
{
    // A program-folder override, when set, wins over the installation's folder; open uses it for
    // the postal dictionary check.
    return m_programFolder ? m_programFolder() : GetProgramFolder();
}

QString NotYetOpenedWords(const QString &kind)
{
    return kind + QStringLiteral("の画面はまだありません。何も開きませんでした");
}

// With a reader registered for the kind, the reader builds the call from the parameter text;
// otherwise the text goes into a plain FormCall. An unknown kind still goes to open, which speaks
// the not-yet words.
void FormDispatcher::EtcFormOpen(const QString &kind, const QString &parameterText)
{
    const int n = kindNumber(kind);
    if (n > 0 && m_readers.at(n - 1)) {
        FormCall call = m_readers.at(n - 1)(parameterText);
        open(kind, call);
        return;
    }
    FormCall call(parameterText);
    open(kind, call);
}

void FormDispatcher::open(const QString &kind, FormCall &call)
{
    const int n = kindNumber(kind);
    if (n == 0) {
        // The operator chose something: silence would leave them guessing.
        VoiceQueue::current().Voice(NotYetOpenedWords(kind));
        return;
    }

    // The postal dictionary opens only when a usable dictionary is found under the program folder;
    // otherwise a message asks for an update and nothing opens.
    if (kind == QStringLiteral("郵便辞書")) {
        // The installation's empty dictionary counts as none.
        if (usablePostalDictionary(programFolder()).isEmpty()) {
            AppContext::instance().dialogs().message(
                QStringLiteral("郵便番号辞書がありません\r\n郵便番号辞書更新をしてください。"), kCaption);
            return;
        }
    } else if (kind == QStringLiteral("カレンダー")) {
        // The almanac always shows the stored text, never the caller's.
        call = FormCall(m_almanacText ? m_almanacText() : QString());
        if (call.parameterText().isEmpty()) {
            AppContext::instance().dialogs().message(QStringLiteral("カレンダーデータがありません"), kCaption);
            return;
        }
    }

    // A known kind with no factory is spoken about in the same words as an unknown kind.
    const CallFactory &factory = m_factories.at(n - 1);
    if (!factory) {
        VoiceQueue::current().Voice(NotYetOpenedWords(kind));
        return;
    }
    QWidget *window = nullptr;
    {
        // The window takes its call while it is made; a window it opens in
        // turn gets a call of its own.
        FormCallScope scope(call);
        window = factory(call);
    }
    // A factory may return no window, and then nothing is shown.
    if (window)
        showModalAndWait(window);
}

void FormDispatcher::showModalAndWait(QWidget *window)
{
    if (!window)
        return;
    // Every window shown here is freed when it ends, either through its own close or by the delete
    // below.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> alive(window);

    if (auto *dialog = qobject_cast<QDialog *>(window)) {
        // exec() deletes a dialog marked delete-on-close when it ends.
        dialog->exec();
        return;
    }

    // A plain widget gets application modality and a local loop in dialog mode, so this call
    // returns only after the window is hidden or destroyed.
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(window, &loop);
    window->show();
    // When showing already destroyed or hid the window, the loop is skipped, since no later Hide
    // would end it.
    if (alive && window->isVisible())
        loop.exec(QEventLoop::DialogExec);
    // Hidden without being closed: it is freed all the same.
    if (alive)
        delete alive.data();
}

} // namespace quenlar
