#pragma once
// The message box and question SpokenMessageBox of the whole system (the
// real Dialogs service; caption the caller's, mostly "確認").
//
// The box speaks its text and then its focused button, names its buttons in
// Japanese ("はい", "いいえ", "キャンセル", "OK"), speaks the button Tab or an
// arrow key reaches, presses the focused button on Enter, keypad Enter or
// Space, and answers Esc with "いいえ" ("キャンセル" when it has one; an OK box
// just closes). It is a window of its own, so the key handlers of the
// windows beneath never see its keys. When a screen reader runs, the box is
// left to it.

#include "platform/AppContext.h"

#include <QDialog>
#include <QList>

#include <memory>

class QPushButton;

namespace quenlar {

namespace boxwords {
inline const QString Yes = QStringLiteral("はい");
inline const QString No = QStringLiteral("いいえ");
inline const QString Cancel = QStringLiteral("キャンセル");
inline const QString Ok = QStringLiteral("OK");
// Said after a button's caption.
inline const QString Button = QStringLiteral(" ボタン");
} // namespace boxwords

class SpokenMessageBox : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Message, Question, QuestionWithCancel };

    SpokenMessageBox(const QString &text, const QString &caption, Kind kind, QWidget *parent = nullptr);

    DialogAnswer answer() const { return m_answer; }
    const QList<QPushButton *> &buttons() const { return m_buttons; }
    // What the box says when it appears.
    QString openingWords() const;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addButton(const QString &caption, DialogAnswer answer);
    void moveFocus(int step);
    QPushButton *focusedButton() const;

    QString m_text;
    Kind m_kind;
    QList<QPushButton *> m_buttons;
    DialogAnswer m_answer;
    bool m_spoken = false;
    bool m_closing = false;
    QPushButton *m_lastSaid = nullptr;
};

// The spoken boxes as the application context's Dialogs service.
std::unique_ptr<Dialogs> makeSpokenDialogs();

} // namespace quenlar
