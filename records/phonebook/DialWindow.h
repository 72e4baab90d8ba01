#pragma once
// The dial window (TTelSetF, window kind "電話設定", caption "オートダイヤル"):
// the number handed over in the exchange string, dialled through the modem
// after a spoken confirmation; and the dial settings (TTelComSetF, caption
// "ダイヤル設定"): the port COM1 to COM5 and pulse or tone dialling of this
// computer. The dial itself is ModemDialer's.

#include "core/data/WindowContext.h"
#include "core/widgets/SpokenWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quenlar {

class TTelSetF : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TTelSetF(const WindowContext &context = WindowContext::ofRun(), QWidget *parent = nullptr);

    QLineEdit *numberBox() const { return m_number; }
    QPushButton *button(int tag) const { return tag == 1 ? m_dial : m_settings; }
    // Dials the number of the box (button 1, Enter in the box).
    void AutoDialCon();
    // How long a write may wait for the modem (tests shorten it).
    void setWriteTimeout(int milliseconds) { m_writeTimeoutMs = milliseconds; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;
    void FormActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openSettings();

    const WindowContext m_context;
    QLabel *m_label = nullptr;
    QLineEdit *m_number = nullptr;
    QPushButton *m_dial = nullptr;
    QPushButton *m_settings = nullptr;
    int m_writeTimeoutMs = 3000;
};

class TTelComSetF : public SpokenDialog
{
    Q_OBJECT
public:
    explicit TTelComSetF(const WindowContext &context = WindowContext::ofRun(), QWidget *parent = nullptr);

    QComboBox *portList() const { return m_port; }
    QComboBox *typeList() const { return m_type; }
    QPushButton *storeButton() const { return m_button; }
    // The button "設定": stores both choices and closes.
    void store();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const WindowContext m_context;
    QComboBox *m_port = nullptr;
    QPushButton *m_button = nullptr;
    QComboBox *m_type = nullptr;
    QLabel *m_labels[2] = {};
};

} // namespace quenlar
