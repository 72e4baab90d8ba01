#pragma once
// TSeverSet1F, the server settings window (kind "サーバー設定"): a page list
// on the left and one of five pages beside it: the passwords, the client
// computers, the login users, the time ranges of the record input form and
// the fiscal-year lock. Its menus add the automatic update of other
// computers, the copy of the definitions to every client, the operation log
// and the enlargement. What is saved lives in the shared settings rows and
// in hojo_t; passwords are written as hashes and never shown or said.

#include "core/admin/ServerSettings.h"
#include "core/admin/ServerSettingsQueries.h"
#include "core/data/WindowContext.h"
#include "core/widgets/ReturnSpeech.h"
#include "core/widgets/SpokenWindow.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class QAction;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;

namespace quenlar {

class SpokenGrid;

class TSeverSet1F : public SpokenMainWindow
{
public:
    explicit TSeverSet1F(const WindowContext &context, QWidget *parent = nullptr);
    ~TSeverSet1F() override;

    // Menu commands by Tag: 1 追加, 2 訂正, 3 登録, 4 削除, 5 log, 10 定義設定,
    // 30 input width (passwords and fiscal-lock pages), 99 close.
    void fileclk(int tag);
    void ESC1Click();
    void teigihenkogClick();
    void jidokosinclisk(int tag);
    void kakudaiClick(int level);

    // For the tests and the walk-through: what the window shows.
    int page() const { return m_page; }
    void showPage(int page);
    QListWidget *pageList() const { return m_pageList; }
    SpokenGrid *grid() const { return m_grid; }
    QLineEdit *pageEdit(int index) const;
    QComboBox *lockCombo() const { return m_lockCombo; }
    QAction *menuItem(int tag) const;
    QAction *cancelItem() const { return m_cancel; }
    bool editing() const;
    int rowCount() const { return m_rows.size(); }
    // Column c of the grid's field list.
    QString fieldOfColumn(int column) const;
    // The spoken text of a row from a column (GridYmiage without the prefix).
    QString rowText(int startColumn, int row) const;
    // Toggles the check cell at the cursor (Space and a click do the same).
    void toggleCheck();

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Row {
        int id = 0;
        QStringList cells;            // by column, column 0 the number
        QHash<int, bool> checks;      // check columns
        QHash<int, int> dates;        // date columns: yyyymmdd
        QString newPassword;          // typed on correction, never shown
        bool hasPassword = false;
    };

    ServerSettingsQueries queries() const;
    void buildMenus();
    void ListBoxClick();
    void clearPage();
    void severpassset();
    void GridAddset(int page);
    void fillGrid();
    void renderGrid();
    void clianthyoji();
    void usersethyoji();
    void kaisiendhyoji();
    void nendomatuLock();
    bool pageSave();
    bool seversetsave();
    bool cliantsave();
    bool useridsave();
    bool kaisiendsave();
    void correctCell();
    void deleteRow();
    void addUser();
    void changeInputWidth();
    void severpassitiset();
    void setEditing(bool on, bool lockList = true);
    void markRow(int row, const QString &state);
    QString cellText(const Row &row, int column) const;
    void speakRow(const QString &prefix, int startColumn, int row);
    void GridUpDown(const QString &prefix, int key);
    void GridLeftRigth(const QString &prefix, int key);
    // A control's entry step; speak false for the focus coming back after a
    // menu, where only the menus follow the control.
    void gridEnter(bool speak = true);
    void ControlEnter(QWidget *control, bool speak = true);
    void watchFocus(QWidget *control);
    void enterControl(QWidget *control, bool speak);
    void say(const QString &text);
    void updateMenus();

    const WindowContext m_context;
    int m_page = -1;
    int m_level = 1;
    QListWidget *m_pageList = nullptr;
    QWidget *m_pageArea = nullptr;
    SpokenGrid *m_grid = nullptr;
    QList<QLabel *> m_labels;
    QList<QLineEdit *> m_edits;
    QComboBox *m_lockCombo = nullptr;
    QPointer<QWidget> m_widthControl;   // the page's control entered last
    ServerGridColumns m_columns;
    QList<Row> m_rows;
    // Page 1's clients as read, so a save writes only what changed here.
    QList<ClientComputerRow> m_clients;
    QHash<int, QAction *> m_items;
    QAction *m_cancel = nullptr;
    QAction *m_autoOn = nullptr;
    QAction *m_autoOff = nullptr;
    QMenu *m_enlargement = nullptr;
    bool m_filling = false;
    // No focus speech while the page's controls go, or the window.
    bool m_silent = false;
    ReturnSpeech m_returnSpeech{this};
};

// Puts the kind "サーバー設定" into the window dispatcher.
void registerServerSettingsWindow();

} // namespace quenlar
