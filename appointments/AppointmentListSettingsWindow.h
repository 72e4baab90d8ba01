#pragma once
// The patient-list settings window TYotei_add_kanjya_setF (kind
// "予定時患者一覧表設定", caption "患者一覧表示設定"): one row per patient field with a tick for the
// candidate list shown while an appointment is added. The logic lives in
// AppointmentListSettings.

#include "appointments/AppointmentListSettings.h"
#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

namespace quenlar {

class SpokenGrid;

class TYotei_add_kanjya_setF : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TYotei_add_kanjya_setF(const WindowContext &context, QWidget *parent = nullptr);
    void Grid1CheckBoxClick(int row);
    SpokenGrid *Grid1 = nullptr;
    const AppointmentListSettings &logic() const { return m_settings; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    QString cellText(int row, int column) const;
    void GridYomiage(const QString &prefix, int row, int column);

    const WindowContext m_context;
    AppointmentListSettings m_settings;
    bool m_filling = false;
};

} // namespace quenlar
