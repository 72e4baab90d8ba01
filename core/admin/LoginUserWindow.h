#pragma once
// TASever_userF, the add window of a login user (kind "サーバーユーザー設定",
// caption "クライアントユーザー追加"): one control per input field of the
// login-user definitions (window 6), 登録 adds the user with the sortno the
// request names and answers the new user's id. The password edit shows no
// characters and says only whether something was typed.

#include "core/admin/LoginUserForm.h"
#include "core/admin/LoginUserRequest.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

#include <QList>

class QAction;
class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace quenlar {

class TASever_userF : public SpokenMainWindow
{
public:
    TASever_userF(const LoginUserRequest &request, const WindowContext &context, QWidget *parent = nullptr);
    ~TASever_userF() override;

    // 1 登録, 10 閉じる.
    void Fileclick(int tag);
    int sortno() const { return m_sortno; }
    const QList<LoginUserField> &fields() const { return m_fields; }
    QWidget *controlOf(const QString &fieldName) const;
    bool registerEnabled() const;

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void controlAdd();
    void collect();
    int fieldOf(const QWidget *control) const;
    void ControlEnter(QWidget *control);
    void ControlChange();

    const WindowContext m_context;
    int m_sortno = 0;
    QList<LoginUserField> m_fields;
    QList<QWidget *> m_controls;   // per field; null for a label alone
    QList<QLabel *> m_labels;
    int m_focusField = 0;
    QAction *m_register = nullptr;
    bool m_filling = false;
    bool m_captionSaid = false;
};

// Puts the kind "サーバーユーザー設定" into the window dispatcher.
void registerLoginUserWindow();

} // namespace quenlar
