#pragma once
// The setup program's windows: the setup window TmainF (its offer, the
// description and its one button), the server-or-client choice
// Tsever_selectF, the setup's reduced input dialog TSetupInputF (its TCInputF) and the
// confirmation window TForm1 ("サーバー設定の確認"). The work itself is the
// flow of SetupFlow.h.

#include "core/widgets/SpokenWindow.h"
#include "setup/SetupFlow.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quenlar {

// What the setup starts from: the media's definition text when the setup's
// folder holds "trevixkihon.dat", else the networked edition's own.
struct SetupMedia {
    QString folder;
    QString definitionText;
    QString installText; // "files/install.txt", when there
};
SetupMedia readSetupMedia(const QString &folder);

// What the setup says as it ends, whichever way.
inline const QString kSetupEnds = QStringLiteral("セットアップを終了します。");

class TmainF : public SpokenDialog {
    Q_OBJECT
public:
    TmainF(const SetupMedia &media, ServiceLister &services, QWidget *parent = nullptr);

    // Decides the offer; false when there is none (the choice was cancelled)
    // and the window is to close.
    bool FormShow();
    int offer() const { return m_offer; }
    QPushButton *button() const { return Button1; }
    QPlainTextEdit *memo() const { return Memo1; }
    QCheckBox *desktopBox() const { return m_desktop; }
    QCheckBox *menuBox() const { return m_menu; }
    void setShortcutFolders(const ShortcutFolders &folders) { m_folders = folders; }

    // The button: runs the offer's action, then the window closes.
    void btnclick();

private:
    void showOffer();
    QString teigitostr(const QString &key) const;
    void useNamesOfMedia(QString &role, QString &database) const;
    ShortcutChoice shortcutChoice() const;
    void removeInstallation();
    void installLocal();
    void installServer();
    void installClient();

    SetupMedia m_media;
    ServiceLister &m_services;
    ShortcutFolders m_folders = defaultShortcutFolders();
    int m_offer = kOfferNone;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *Button1 = nullptr;
    QCheckBox *m_desktop = nullptr;
    QCheckBox *m_menu = nullptr;
};

// "1" server side, "2" client side, "3" cancel; empty when closed without a choice.
class Tsever_selectF : public SpokenDialog {
    Q_OBJECT
public:
    explicit Tsever_selectF(QWidget *parent = nullptr);
    QString answer() const { return m_answer; }
    QList<QPushButton *> buttons() const { return m_buttons; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_answer;
    QList<QPushButton *> m_buttons;
};

// One line asked with a caption and a label; Enter with a text answers.
class TSetupInputF : public SpokenDialog {
    Q_OBJECT
public:
    TSetupInputF(const QString &formCaption, const QString &labelCaption, bool secret, QWidget *parent = nullptr);
    QString answer() const { return m_answer; }
    QLineEdit *edit() const { return Edit1; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QString m_answer;
};

// "サーバー設定の確認": the server side's note with its "閉じる" button.
class TForm1 : public SpokenDialog {
    Q_OBJECT
public:
    explicit TForm1(const QString &text, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_text;
};

// The program's window path: shows the setup window and runs what the
// operator chooses; the exit code.
int RunSetupWindow();

} // namespace quenlar
