#pragma once
// The appointment book TYoteiF (kind "予定", caption the view, the period
// and the count): the appointments of a day, a
// week, a month or a year in one spoken grid, with the patient's current
// name and phones, its menus and keys, the commands of HensyuCon (records,
// posting, receipts, settings) and the 5-second mailbox poll.
//
// Opened with an empty parameter text (all appointments) or with
// "[設定]" id=<kkid> and 患者= 全体 / 特定患者のみ. Answers true when opened
// for a patient whose records changed.

#include "appointments/AppointmentBook.h"
#include "appointments/AppointmentQueries.h"
#include "core/data/MailboxPoll.h"
#include "core/data/WindowContext.h"
#include "core/widgets/ListWindow.h"

#include <QList>
#include <QString>

class QTimer;

namespace quenlar {

class TYoteiF : public ListDialog
{
    Q_OBJECT
public:
    TYoteiF(const AppointmentBookRequest &request, const WindowContext &context, QWidget *parent = nullptr);
    ~TYoteiF() override;

    void GridSet();
    void DataHyoji(int targetYoteiid);
    void HensyuCon(int tag);
    // A selection list of the 各選択設定 menu: its list editor, then the row again.
    void SelectClick(QAction *item);
    void Touroku_Hizuke_Move(bool down);
    void sejyututenkighyoji(int row);
    void Timer2Timer() { m_poll.tick(); }

    // What the window shows and keeps (for the tests and the speech).
    SpokenGrid *Grid1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *tenkig = nullptr;
    QAction *usersyosaig = nullptr;
    QAction *sejyututenkig = nullptr;
    QAction *knajyaopeng = nullptr;
    QAction *ryosyug = nullptr;
    QAction *addg = nullptr;
    QAction *add2g = nullptr;
    QAction *teiseig = nullptr;
    QAction *gyocopyg = nullptr;
    QAction *cellWg = nullptr;
    QMenu *hizukehen = nullptr;
    QMenu *AddkomokuSet0 = nullptr;
    QTimer *Timer2 = nullptr;

    int rowCount() const { return m_rowCount; }
    int checkedCount() const { return m_checkedCount; }
    const QList<AppointmentRow> &rows() const { return m_rows; }
    const QString &selectList() const { return m_selectList; }
    int currentYoteiid() const;
    const QString &lastChangeText() const { return m_changeText; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void rebuildDateMenu();
    void rebuildQuickSearchMenu();
    void applyColumnWidths();
    QList<appointmentbook::QuickSearchItem> quickSearchItems() const;
    QAction *addItem(QMenu *menu, const QString &caption, int tag, const QString &name = QString());
    void checkMenus();
    void updateRowMenus();
    void recordCommand(int tag);
    void postToNewPatient();
    void postToTreatment();
    void copyCheckedRows();
    void receipts();
    void speakCurrentRow(const QString &prefix);
    void saveSettings();
    int currentIndex() const;
    QString cellOfField(int row, const QString &field) const;

    // The shared Tags.
    ListViewFields listViewFields() override;
    QList<SpokenGrid *> listGrids() override { return {Grid1}; }
    void checkListMenus() override { checkMenus(); }
    void applyListWidths() override { applyColumnWidths(); }
    std::optional<int> askJumpDate(int kind, const QString &caption) override;
    void viewChosen(int) override { rebuildDateMenu(); }
    void listChanged(const ListChange &change) override;

    const WindowContext m_context;
    // How the book was opened.
    int m_patientId = 0;
    QString m_patientName;
    QString m_scope;
    // The shown fields and the grid's columns.
    QList<AppointmentField> m_fields;
    QList<int> m_alignments;
    QString m_selectList;
    QString m_titleList;
    int m_nameColumn = 0;
    bool m_cellCopy = false;
    // The rows shown.
    QList<AppointmentRow> m_rows;
    int m_rowCount = 0;
    int m_checkedCount = 0;
    bool m_patientChanged = false;
    QString m_remark;
    QString m_changeText;
    void noticeRead(const QString &mailbox);
    // A read of the mailbox still waiting on the server.
    MailboxPoll m_poll{[this](const QString &notice) { noticeRead(notice); }, this};
    bool m_speakAfterCommand = true;
    bool m_settingWidths = false;
};

} // namespace quenlar
