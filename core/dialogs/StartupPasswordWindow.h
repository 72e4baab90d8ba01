#pragma once
// The start-up password window TPasswordF (window kind "パスワード", caption
// "起動パスワード設定") of local mode: sets, changes and releases the start-up
// password of kihon and saves the settings at once.
//
// The request holds the current start-up password in its stored form (a
// hash; kihon's when it is empty). The password is kept as a hash
// of its upper-cased text, as the login compares without letter case; the
// current password is checked the same way. A new password must consist of
// characters the login dialog lets through (kLoginPasswordCharacters), else
// the operator could never type it at the start.

#include "core/data/DialogRequests.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quenlar {

// The characters the login dialog accepts (its keypress list).
extern const QString kLoginPasswordCharacters;
// True when every character of the password can be typed at the login.
bool IsTypableAtLogin(const QString &password);
// The message that refuses a password with other characters.
extern const QString kUntypablePasswordMessage;

// ASCII blanks off both ends (a full-width blank stays).
QString TrimBlanks(const QString &text);

class StartupPasswordLogic {
public:
    enum class Result {
        Nothing,     // empty text, or not the edit that takes Enter now
        Untypable,   // refused: characters the login cannot take
        Wrong,       // the current password did not match
        Verified,    // the current password matched: ask for the new one
        AskNew,      // ask "新規パスワードを設定しますか"
        AskChange,   // ask "パスワードを変更しますか"
    };

    explicit StartupPasswordLogic(const QString &currentStored);

    bool hasCurrent() const { return !m_current.isEmpty(); }
    bool verified() const { return m_verified; }
    // "更新パスワード" with a current password, else "新規パスワード".
    QString edit1Caption() const;

    Result enterEdit1(const QString &typed);
    Result enterEdit2(const QString &typed);

    // The context's start-up password := the hash of the password (empty:
    // none); the settings text is saved into its computer's row.
    static void store(const WindowContext &context, const QString &password);

private:
    QString m_current;
    bool m_verified = false;
};

class TPasswordF : public SpokenDialog {
    Q_OBJECT
public:
    explicit TPasswordF(const quenlar::WindowContext &context, const StartupPasswordRequest &request = {},
                        QWidget *parent = nullptr);

    QLineEdit *edit1() const { return Edit1; }
    QLineEdit *edit2() const { return Edit2; }
    QLabel *panel1() const { return Panel1; }
    QLabel *panel2() const { return Panel2; }
    QPushButton *button1() const { return Button1; }

    void FormActivate() override;
    void Button1Click();
    bool WMKEYDOWN(QWidget *receiver, QKeyEvent *event);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enterKey(QWidget *receiver);

    const quenlar::WindowContext m_context;
    quenlar::StartupPasswordLogic m_logic;
    QLabel *Panel1 = nullptr;
    QLabel *Panel2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
};

} // namespace quenlar
