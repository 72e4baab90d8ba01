#pragma once
// The self-closing notice Tmsgf (window kind "メッセージ"): its request's
// title is shown as the caption and spoken; it closes by itself after the
// request's interval (0: it stays until OK or Esc).

#include "core/data/DialogRequests.h"
#include "core/widgets/SpokenWindow.h"

#include <QTimer>

class QPushButton;

namespace quenlar {

class Tmsgf : public SpokenDialog {
    Q_OBJECT
public:
    explicit Tmsgf(const NoticeRequest &request, QWidget *parent = nullptr);

    QTimer *timer() { return &Timer1; }
    QPushButton *okButton() const { return Button1; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTimer Timer1;
    QPushButton *Button1 = nullptr;
    quenlar::NoticeRequest m_params;
};

} // namespace quenlar
