#pragma once
// The phone book (TTelF, window kind "電話帳"): every entry of tel_t by
// reading in one spoken grid built from the field definitions of record
// kind 5. Entries are added and corrected through the record input form;
// rows are checked for address printing; a number is dialled through the
// dial window, an address opens the mail program, the addresses go out as
// CSV. Timer2 reads this computer's mailbox every 5000 ms in server and
// client modes and refreshes the list when another computer changed it.
// The rules live in PhoneBook and PhoneBookQueries.

#include "core/data/MailboxPoll.h"
#include "core/data/RecordWindowRequests.h"
#include "core/data/WindowContext.h"
#include "core/widgets/ListWindow.h"
#include "records/phonebook/PhoneBookQueries.h"

#include <QList>
#include <QString>
#include <QTimer>

namespace quenlar {

class TTelF : public ListDialog
{
    Q_OBJECT

public:
    explicit TTelF(const PhoneBookRequest &request = {}, const WindowContext &context = WindowContext::ofRun(),
                   QWidget *parent = nullptr);
    ~TTelF() override;

    void GridSet();
    // Refills the list; the cursor rests on the entry selectId, else on the first row.
    void DataHyoji(int selectId);
    void HensyuCon(int tag);
    void Timer2Timer() { m_poll.tick(); }

    SpokenGrid *grid() const { return m_grid; }
    int rowCount() const { return int(m_keys.size()); }
    int markCount() const { return m_markCount; }
    int cursorTelid() const;
    const PhoneBookColumns &columns() const { return m_columns; }
    QTimer &timer2() { return m_poll.timer(); }
    QMenuBar *mainMenu() const { return m_menuBar; }
    QAction *menuItem(const QString &name) const;
    QMenu *submenu(const QString &name) const;

protected:
    // The grid's kana keys, then the list keys: marks, enlargement and the
    // menu's commands.
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    // Stops watching for changes and ends the quick search.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void HenClick(QAction *item);
    void insatuClick(QAction *item);
    bool kanaKeyPreview(QKeyEvent *event);
    void speakRow(const QString &prefix);
    void applyWidths();
    void storeWidth(int column, int width);
    void clearGrid();
    void toggleMark();
    void markMenus();
    void recordCommand(int tag);
    void simpleExtraction();
    void toggleQuickSearch(QAction *item);
    void saveSettings();
    void noticeRead(const QString &notice);
    QString title() const;

    // The shared Tags: enlargement and colours.
    QList<SpokenGrid *> listGrids() override { return {m_grid}; }
    void checkListMenus() override;
    void applyListWidths() override { applyWidths(); }
    void listChanged(const ListChange &change) override;

    const WindowContext m_context;
    PhoneBookQueries m_queries;
    const PhoneBookRequest m_request;
    PhoneBookColumns m_columns;
    QList<PhoneBookKey> m_keys;
    SpokenGrid *m_grid = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QString m_printItems;
    int m_markCount = 0;
    bool m_sizing = false;
    MailboxPoll m_poll{[this](const QString &notice) { noticeRead(notice); }, this};
};

} // namespace quenlar
