/*
 * Shows a full-window list to pick from, in one of five modes chosen by the mode word of a
 * ListPickerRequest. SelectListModel holds the items, the texts to announce and any message, built
 * once from a word file, from the request's items or from planned-treatment entries; TCSELECTF
 * copies the item texts into a QListWidget and speaks rows as they change. On first activation the
 * window shows the message and speaks the announcements. Enter builds a ListPickAnswer by mode
 * (the chosen text, a 1-based position after a Yes to the move question, or the ticked ids) and
 * closes. In planned-treatment mode Space ticks the current row and typed keys jump to the next
 * item with that key.
 */
#include "core/dialogs/ListPicker.h"

#include "core/helpers/SpokenWords.h"

#include "core/data/DataModule.h"
#include "core/speech/Speech.h"
#include "core/widgets/ChildKeyHook.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/helpers/ParamText.h"
#include "core/speech/OperatorTalk.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace quenlar {

namespace {

const QString kCurrentMark = QStringLiteral(" 現在の位置");
const QString kTicked = QStringLiteral("ﾁｪｯｸ ");
const QString kUnticked = QStringLiteral("ﾁｪｯｸ ﾅｼ ");

} // namespace

// An unknown word gives None, which builds an empty list and makes Enter do nothing.
SelectListModel::Mode SelectListModel::modeOf(const QString &word)
{
    if (word == QStringLiteral("単語リスト"))
        return Mode::Words;
    if (word == QStringLiteral("但し書きリスト"))
        return Mode::Provisos;
    if (word == QStringLiteral("選択ソート"))
        return Mode::SelectSort;
    if (word == QStringLiteral("定義ソート"))
        return Mode::DefinitionSort;
    if (word == QStringLiteral("予定施術"))
        return Mode::PlannedTreatments;
    return Mode::None;
}

// The tick prefix is part of the item text, so toggle strips it by its length before adding the
// other one.
QString SelectListModel::plannedItemText(const QString &str, bool ticked)
{
    return (ticked ? kTicked : kUnticked) + str;
}

void SelectListModel::build(const ListPickerRequest &request, const QString &programFolder,
                            const QString &productName, const QList<EtcEntry> &plannedEntries)
{
    // Every field is reset first, so a rebuild keeps nothing from an earlier mode.
    const Mode mode = modeOf(request.mode);
    m_mode = mode;
    m_items.clear();
    m_announcements.clear();
    m_message.clear();
    m_selected = 0;
    m_current = 0;

    switch (mode) {
    case Mode::Words:
    case Mode::Provisos: {
        const bool words = mode == Mode::Words;
        const QString word = words ? QStringLiteral("単語リスト") : QStringLiteral("但し書きリスト");
        // The file is looked up in the program folder without regard to letter case.
        const QString path =
            findFileNoCase(programFolder, words ? QStringLiteral("tango.txt") : QStringLiteral("但し書き.txt"));
        // A missing file leaves the list empty with a message that FormActivate shows.
        if (!QFileInfo(path).isFile()) {
            m_message = QStringLiteral("単語ファイルがありません");
            return;
        }
        for (const QString &line : SplitLines(readSystemTextFile(path))) {
            // A blank line would be a silent item that answers nothing.
            if (!line.isEmpty())
                m_items << SelectItem{line, 0, QString(), false};
        }
        if (m_items.isEmpty()) {
            m_message = words ? QStringLiteral("単語データがありません") : QStringLiteral("但し書きリストデータがありません");
            return;
        }
        // Two announcements: the first item, then the list name with the product name.
        m_announcements << word + QStringLiteral(" ") + m_items.constFirst().text
                        << word + QStringLiteral(" - ") + productName + QStringLiteral("の 選択");
        return;
    }
    case Mode::SelectSort: {
        for (const QString &text : request.items)
            m_items << SelectItem{text, 0, QString(), false};
        // The first item containing 現在の位置 is preselected, otherwise the first item; m_current is
        // 1-based, so the mark on the third item gives m_selected 2 and m_current 3.
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).text.contains(QStringLiteral("現在の位置"))) {
                m_selected = i;
                break;
            }
        }
        m_current = m_items.isEmpty() ? 0 : m_selected + 1;
        if (!m_items.isEmpty())
            m_announcements << QStringLiteral("並び替えの選択 ") + m_items.at(m_selected).text;
        return;
    }
    case Mode::DefinitionSort: {
        const QStringList &texts = request.items;
        const int current = request.current;
        for (int i = 0; i < texts.size(); ++i) {
            const int position = i + 1;
            // Items are marked relative to the 1-based request.current: with current 2 of three
            // texts a, b, c they read "a の上", "b 現在の位置", "c の下".
            const QString suffix = position < current    ? QStringLiteral(" の上")
                                   : position == current ? kCurrentMark
                                                         : QStringLiteral(" の下");
            m_items << SelectItem{texts.at(i) + suffix, 0, QString(), false};
        }
        // A current outside 1..count leaves m_selected and m_current at 0 and adds no
        // announcement.
        if (current >= 1 && current <= m_items.size()) {
            m_selected = current - 1;
            m_current = current;
            m_announcements << QStringLiteral("並び替えの選択 ") + m_items.at(m_selected).text;
        }
        return;
    }
    case Mode::PlannedTreatments: {
        for (const EtcEntry &entry : plannedEntries) {
            // An entry is listed when its chk is set or its id is already ticked, so a ticked
            // entry with chk off still shows.
            const bool current = request.tickedIds.contains(entry.id);
            if (!entry.chk && !current)
                continue;
            m_items << SelectItem{plannedItemText(entry.str, current), entry.id, entry.key, current};
        }
        // Announced even for an empty list, in which case only the mode words are said.
        m_announcements << QStringLiteral("予定施術") + QStringLiteral("の選択 ")
                + (m_items.isEmpty() ? QString() : m_items.constFirst().text);
        return;
    }
    case Mode::None:
        return;
    }
}

QStringList SelectListModel::texts() const
{
    QStringList list;
    for (const SelectItem &item : m_items)
        list << item.text;
    return list;
}

void SelectListModel::toggle(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    SelectItem &item = m_items[index];
    // Strips the prefix that matches the current state, then rebuilds the text with the opposite
    // one; an index out of range changes nothing.
    const QString str = item.text.mid((item.ticked ? kTicked : kUnticked).size());
    item.ticked = !item.ticked;
    item.text = plannedItemText(str, item.ticked);
}

QList<int> SelectListModel::tickedIds() const
{
    QList<int> ids;
    for (const SelectItem &item : m_items) {
        if (item.ticked)
            ids << item.id;
    }
    return ids;
}

int SelectListModel::nextByKey(int index, const QString &key) const
{
    const int count = int(m_items.size());
    if (count == 0 || key.isEmpty())
        return -1;
    for (int step = 1; step <= count; ++step) {
        // The search starts after index and wraps round, ending on index itself after count steps;
        // index -1 starts at item 0. With 4 items and index 2 it tries 3, 0, 1, 2.
        const int i = ((index < 0 ? -1 : index) + step) % count;
        if (m_items.at(i).key == key)
            return i;
    }
    return -1;
}

QString SelectListModel::moveQuestion(int index) const
{
    // With m_current 0 (no current item) the question starts with an empty text.
    const QString current = m_current >= 1 && m_current <= m_items.size() ? m_items.at(m_current - 1).text : QString();
    const QString chosen = index >= 0 && index < m_items.size() ? m_items.at(index).text : QString();
    return current + QStringLiteral("を") + chosen + QStringLiteral("に移動しますか");
}

using namespace quenlar;

namespace {

} // namespace

TCSELECTF::TCSELECTF(const ListPickerRequest &request, const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("CSELECTF"), request.mode, parent)
    , m_modeWord(request.mode)
{
    const SelectListModel::Mode mode = SelectListModel::modeOf(m_modeWord);
    // Planned entries are loaded only in that mode.
    const QList<EtcEntry> planned = mode == SelectListModel::Mode::PlannedTreatments
        ? LoadEtcEntries(context.session, QStringLiteral("clist2"), EtcEntryOrder::SortNumber)
        : QList<EtcEntry>();
    m_model.build(request, inputFormsProgramFolder(context.startup), context.startup.productName, planned);

    setWindowState(Qt::WindowMaximized);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    QFont font = ListBox1->font();
    font.setPixelSize(24);
    ListBox1->setFont(font);
    ListBox1->setAttribute(Qt::WA_InputMethodEnabled, false);
    paintColours(ListBox1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1);
    fillList();
    // Rows are spoken only after the first activation.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_activated && row >= 0 && row < ListBox1->count())
            say(ListBox1->item(row)->text());
    });
    ListBox1->setFocus();
}

void TCSELECTF::fillList()
{
    // Signals are blocked so refilling does not set off the row-change speech.
    QSignalBlocker block(ListBox1);
    const int keep = ListBox1->currentRow();
    ListBox1->clear();
    for (const SelectItem &item : m_model.items()) {
        auto *row = new QListWidgetItem(item.text, ListBox1);
        row->setSizeHint(QSize(0, 24)); // the list is as wide as the window
    }
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(keep >= 0 && keep < ListBox1->count() ? keep : m_model.selected());
}

void TCSELECTF::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    // m_ok starts false on first activation; only EnterKey sets it.
    m_ok = false;
    if (!m_model.message().isEmpty()) {
        StopSpeech(); // the box says the message
        AppContext::instance().dialogs().message(m_model.message(), words::Confirm);
    }
    for (const QString &text : m_model.announcements())
        say(text);
    setWindowTitle(m_modeWord);
}

void TCSELECTF::EnterKey()
{
    // Nothing happens without a valid current row, even in planned mode where the answer does not
    // use the row.
    const int index = ListBox1->currentRow();
    if (index < 0 || index >= m_model.items().size())
        return;
    ListPickAnswer answer;
    switch (m_model.mode()) {
    case SelectListModel::Mode::Words:
    case SelectListModel::Mode::Provisos:
        answer.text = m_model.items().at(index).text;
        break;
    case SelectListModel::Mode::SelectSort:
    case SelectListModel::Mode::DefinitionSort:
        StopSpeech();
        // A No leaves the window open with no answer.
        if (AppContext::instance().dialogs().question(m_model.moveQuestion(index), words::Confirm)
            != DialogAnswer::Yes)
            return;
        // The position is answered 1-based.
        answer.position = index + 1;
        break;
    case SelectListModel::Mode::PlannedTreatments:
        answer.tickedIds = m_model.tickedIds();
        break;
    case SelectListModel::Mode::None:
        return;
    }
    m_ok = true;
    answerCaller(answer);
    close();
}

bool TCSELECTF::WMKEYDOWN(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    if (closeAndHelpKeys(event))
        return true;
    const int key = windowsVirtualKey(*event);
    switch (key) {
    case VK_RETURN:
        EnterKey();
        return true;
    default:
        break;
    }
    // Space and key search apply only in planned mode; other modes leave the remaining keys to the
    // list widget.
    if (m_model.mode() != SelectListModel::Mode::PlannedTreatments)
        return false;
    const int row = ListBox1->currentRow();
    if (key == VK_SPACE) {
        if (row >= 0) {
            m_model.toggle(row);
            // The widget row is updated by hand, because the model and the widget each hold their
            // own copy of the text.
            ListBox1->item(row)->setText(m_model.items().at(row).text);
            say(m_model.items().at(row).text);
        }
        return true;
    }
    const QChar ch = searchKeyChar(*event);
    if (ch.isNull())
        return false;
    const int found = m_model.nextByKey(row, QString(ch));
    // When nothing matches, the key is still reported as handled and the row does not move.
    if (found < 0)
        return true;
    if (found == row)
        say(m_model.items().at(row).text); // the search came round to the item itself
    else
        ListBox1->setCurrentRow(found); // spoken by the row change
    return true;
}

bool TCSELECTF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    return WMKEYDOWN(receiver, event);
}

} // namespace quenlar
