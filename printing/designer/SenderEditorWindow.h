#pragma once
// TInsatu_sasidasiSetF (caption "差出人住所設定"): one sender-address row,
// its name and eight "[差出]" lines, registered ("登録") or updated
// ("更新"); answers "更新" in the exchange string after a save. The logic
// lives in SenderAddress.

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"
#include "printing/designer/SenderAddress.h"

#include <array>

class QLineEdit;
class QPushButton;

namespace quenlar {

class TInsatu_sasidasiSetF : public SpokenDialog
{
public:
    // The sender of that settings row (0: a new one; the caption is then the
    // menu's, not a name). A stored sender answers Stored to the call the
    // editor was made in.
    TInsatu_sasidasiSetF(int idno, const QString &caption, const WindowContext &context, QWidget *parent = nullptr);

    // "登録" / "更新"; true when the row was stored.
    bool save();
    void cancelEdits();
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *field(int index) const { return m_fields.at(index); }
    QPushButton *saveButton() const { return Button1; }
    QPushButton *cancelButton() const { return Button2; }

private:
    void load();
    void edited();
    void speakFocus(QWidget *now);

    const WindowContext m_context;
    SenderAddress m_opened;   // the sender as the editor was opened for it
    SenderAddress m_sender;
    QLineEdit *m_name = nullptr;
    std::array<QLineEdit *, 8> m_fields = {};
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    bool m_filling = false;
    bool m_spokeCaption = false;
};

} // namespace quenlar
