#pragma once
// The backup window TBackupF (kind "バックアップ") and the restore window
// TBRestoreF (kind "リストア"). Thin: what they do lies in BackupRestore.

#include "core/admin/BackupRestore.h"
#include "core/data/RestoreRequest.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "core/widgets/WidgetClasses.h"

#include <optional>

namespace quenlar {

// The file list of both windows: a grid without titles, column 0 the
// stamp, column 1 the name; arrows are said by the window.
class BackupFileList
{
public:
    explicit BackupFileList(QWidget *parent);
    QTableWidget *grid() const { return m_grid; }
    void fill(const QString &folder);
    int count() const { return m_count; }
    QString currentName() const;
    // What the list says when it takes the focus.
    QString focusText() const;
    // An arrow key moved and said (the words said); none for any other key.
    std::optional<QString> arrow(int key);

private:
    backupwork::FileListState state() const;
    QTableWidget *m_grid;
    int m_count = 0;
};

class TBackupF : public SpokenDialog
{
public:
    explicit TBackupF(const WindowContext &context, QWidget *parent = nullptr);

    // The menu's actions by Tag, for the keys and the tests.
    void menuClick(int tag);
    void run();                          // 実行
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *commentField() const { return m_comment; }
    QTableWidget *fileGrid() const { return m_files.grid(); }
    QPushButton *runButton() const { return m_run; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu(QMenuBar *bar);
    void refreshRunButton();
    void nameLeft();
    void nameEdited(const QString &text);
    QString focusText(QObject *control) const;

    const WindowContext m_context;
    BackupRestore m_work;
    BackupSettings m_settings;
    QListWidget *m_tables = nullptr;
    QPlainTextEdit *m_folder = nullptr;
    QLineEdit *m_name = nullptr;
    BackupFileList m_files;
    QPlainTextEdit *m_comment = nullptr;
    QPushButton *m_run = nullptr;
    QPushButton *m_cancel = nullptr;
    QMenu *m_keptMenu = nullptr;
    QMenu *m_autoMenu = nullptr;
    QString m_acceptedName;   // the name field's text before the last edit
    bool m_nameChanged = false;
};

class TBRestoreF : public SpokenDialog
{
public:
    explicit TBRestoreF(const WindowContext &context, const RestoreRequest &request = {}, QWidget *parent = nullptr);

    void run();                          // 実行
    void browseFolder();                 // フォルダ参照
    QTableWidget *fileGrid() const { return m_files.grid(); }
    QPushButton *runButton() const { return m_run; }
    QString softwareName() const { return m_software; }
    QString commentText() const;
    QString folder() const { return m_folderPath; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // False when the current file's information cannot be read.
    bool readInfo();
    QString focusText(QObject *control) const;

    const WindowContext m_context;
    BackupRestore m_work;
    QString m_folderPath;
    QString m_software;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_browse = nullptr;
    BackupFileList m_files;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_softwareField = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QListWidget *m_tables = nullptr;
    QPushButton *m_run = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Registers the two window kinds with the dispatcher.
void registerBackupWindows();

} // namespace quenlar
