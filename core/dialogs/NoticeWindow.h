#pragma once
// The self-closing notice Tmsgf (window kind "メッセージ"). Parameter text section
// "設定": "タイトル" (the notice, shown as the caption and spoken) and
// "インターバル" (milliseconds until it closes by itself, "1000" when
// missing; 0 or no number: it stays until OK or Esc).

#include "core/widgets/SpokenWindow.h"

#include <QTimer>

class QPushButton;

namespace quenlar {

struct NoticeParams {
    QString title;
    int interval = 1000;   // 0: no closing by itself
    static NoticeParams parse(const QString &parameterText);
};

class Tmsgf : public SpokenDialog {
    Q_OBJECT
public:
    explicit Tmsgf(QWidget *parent = nullptr);

    QTimer *timer() { return &Timer1; }
    QPushButton *okButton() const { return Button1; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTimer Timer1;
    QPushButton *Button1 = nullptr;
    quenlar::NoticeParams m_params;
};

} // namespace quenlar
