#pragma once
// The list picker TCSELECTF (window kind "選択リスト", caption its mode word):
// a full-screen list to pick one line or to tick treatment items. Its
// request's mode word says what is listed and what the answer holds
// (ListPickerRequest): the chosen line of "tango.txt" or "但し書き.txt", the
// chosen position of a sort list, or the ticked ids of list 'clist2'. Only
// Enter on a choice answers; any other way out answers nothing.

#include "core/data/DialogRequests.h"
#include "core/data/SelectionListQueries.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

#include <QList>
#include <QString>
#include <QStringList>

class QListWidget;

namespace quenlar {

struct SelectItem {
    QString text;
    int id = 0;
    QString key;
    bool ticked = false;   // 予定施術
};

class SelectListModel {
public:
    enum class Mode { None, Words, Provisos, SelectSort, DefinitionSort, PlannedTreatments };
    static Mode modeOf(const QString &word);

    // Fills the list for the request's mode; files are read from
    // programFolder, the entries of 予定施術 come from the caller (LoadEtcEntries).
    void build(const ListPickerRequest &request, const QString &programFolder, const QString &productName,
               const QList<EtcEntry> &plannedEntries);

    Mode mode() const { return m_mode; }
    const QList<SelectItem> &items() const { return m_items; }
    QStringList texts() const;
    int selected() const { return m_selected; }
    // Said when the window opens, in order (the last one is heard).
    const QStringList &announcements() const { return m_announcements; }
    // A message to show when the window opens (missing or empty file).
    const QString &message() const { return m_message; }
    // 予定施術: the text of an entry by its tick.
    static QString plannedItemText(const QString &str, bool ticked);
    // 予定施術: toggles the item's tick (and its text).
    void toggle(int index);
    // 予定施術: the ticked ids in list order.
    QList<int> tickedIds() const;
    // The next item with the key after index, wrapping; -1 when none.
    int nextByKey(int index, const QString &key) const;

    // The move question for choosing index in the sort modes.
    QString moveQuestion(int index) const;
    int currentPosition() const { return m_current; }   // sort modes, from 1

private:
    Mode m_mode = Mode::None;
    QList<SelectItem> m_items;
    int m_selected = 0;
    int m_current = 0;
    QStringList m_announcements;
    QString m_message;
};

class TCSELECTF : public SpokenDialog {
    Q_OBJECT
public:
    TCSELECTF(const ListPickerRequest &request, const quenlar::WindowContext &context, QWidget *parent = nullptr);

    QListWidget *listBox() const { return ListBox1; }
    const quenlar::SelectListModel &model() const { return m_model; }
    bool accepted() const { return m_ok; }

    void FormActivate() override;
    void EnterKey();
    bool WMKEYDOWN(QWidget *receiver, QKeyEvent *event);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;

private:
    void fillList();

    QListWidget *ListBox1 = nullptr;
    quenlar::SelectListModel m_model;
    QString m_modeWord;
    bool m_ok = false;
};

} // namespace quenlar
