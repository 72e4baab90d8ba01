#pragma once
// The input dialog TCInputF (window kind "インプット", caption the parameter
// text's formcaption): one labelled field, or a memo,
// whose value type decides what Enter accepts.
//
// Parameters come as InputParams (as a parameter text, section "[設定]":
// formcaption, labelcaption, text, type, ime, keypress, data, controlW, max,
// min; labelW is accepted and not used). The accepted text goes back to the
// caller as the call's answer.
//
// Passwords: the dialog never holds the passwords it checks. A caller hands
// it a PasswordVerifier (SetNextPasswordVerifier) that checks the typed text
// against stored hashes. For the type "パスワード" the answer is the marker
// kPasswordAcceptedAnswer (callers only need to know that it matched); for
// "ユーザーパスワード" it is the user's key (see PasswordVerifier). The stored
// forms in data are dropped from the call as soon as the dialog has read them.

#include "core/data/FormRequests.h"
#include "core/widgets/SpokenWindow.h"

#include <QString>
#include <QStringList>
#include <QValidator>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quenlar {

// The answer of an accepted "パスワード" in place of the password itself.
extern const QString kPasswordAcceptedAnswer;

// How a typed password is checked.
struct PasswordVerifier {
    // "パスワード": true when the typed text is the password.
    std::function<bool(const QString &typed)> matches;
    // "ユーザーパスワード": the key of the user whose password it is (the
    // IDNO of hojo_t; the position from 1 in a list given as data), 0 when
    // it is nobody's. A key, not a position, so a user added meanwhile
    // shifts no one.
    std::function<int(const QString &typed)> userKey;
};

// The verifier the next input dialog takes when it is created (it serves
// that one dialog only). Without one, the value of the key data is taken as
// the stored form of the password ("パスワード") or as a comma list of stored
// forms ("ユーザーパスワード"): hashes, or texts still in the clear.
void SetNextPasswordVerifier(PasswordVerifier verifier);
PasswordVerifier TakeNextPasswordVerifier();

// Checks against stored forms (hashes, or texts left in the clear by an old
// version); letter case does not count, as the dialog upper-cases.
PasswordVerifier VerifierForStoredPassword(const QString &stored);
PasswordVerifier VerifierForStoredPasswords(const QStringList &stored);
// The active login users of hojo_t (chk1 true, by sortno, idno), read
// through the data module when the password is typed; the answer is the
// user's IDNO. A password still stored in the clear that matches is
// replaced by its hash.
PasswordVerifier VerifierForLoginUsers();

// The parameters of one use of the dialog: InputParams, with the request texts.

// What may stand in the single-line field: Enter, Esc, line breaks and ","
// never; with keypress set only its characters. Typing, pasting, dropping
// and the input method all pass through this filter.
QString FilterInputText(const QString &text, const QString &keypress);

class InputTextValidator : public QValidator {
public:
    InputTextValidator(const QString &keypress, QObject *parent);
    State validate(QString &input, int &pos) const override;

private:
    QString m_keypress;
};

// What Enter does.
struct InputEnterOutcome {
    enum Kind {
        Nothing,   // the window stays, nothing shown
        Answer,    // the answer (when ok) goes back, the window closes
        Stay,      // a message, the window stays
        Close,     // a message, the window closes without an answer
    };
    Kind kind = Nothing;
    QString answer;
    bool ok = false;
    QString message;
    QString caption;
    bool clearField = false;
};

// The integer of the digits and "-" of a text (0 when none are left);
// nothing when they make no integer ("-", "1-2", beyond 64 bits).
std::optional<qint64> InputNumberOf(const QString &text);
// A typed time ("930", "0930", "9:30", full-width digits too) as hhmm
// without leading zeros; an empty text stays empty; nothing for no time.
std::optional<QString> InputTimeOf(const QString &text);

class InputEnterRule {
public:
    InputEnterRule(const InputParams &params, PasswordVerifier verifier);
    // Enter on the single-line field holding text; initialText is what it held when opened.
    InputEnterOutcome enter(const QString &text, const QString &initialText) const;

private:
    InputEnterOutcome plain(const QString &text, const QString &initialText) const;

    InputParams m_params;
    PasswordVerifier m_verifier;
};

class TCInputF : public SpokenDialog {
    Q_OBJECT
public:
    explicit TCInputF(const InputParams &params, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QPlainTextEdit *memo() const { return m_memo; }
    QPushButton *decideButton() const { return m_button; }
    QLabel *label() const { return m_label; }
    const quenlar::InputParams &params() const { return m_params; }

    // The steps of the window, public for its handlers and tests.
    void FormActivate() override;
    void EditEnter();
    void ButtonClick();
    bool WMKEYDOWN(QWidget *receiver, QKeyEvent *event);

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void speakFocus();
    void answer(const QString &text, bool ok);

    quenlar::InputParams m_params;
    std::unique_ptr<quenlar::InputEnterRule> m_rule;
    QString m_initialText;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QPushButton *m_button = nullptr;
    bool m_answered = false;
};

} // namespace quenlar
