// The dial window and the dial settings.

#include "records/phonebook/DialWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/Speech.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"
#include "records/phonebook/ModemDialer.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quenlar {

namespace {

// The caption of every message and question that AutoDialCon shows.
const QString &kCaption = words::Confirm;

// Copies the widget's own font and changes only its point size, so family and style stay while
// each control gets its 14 or 16 points.
QFont sized(QWidget *widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    return font;
}

} // namespace

TTelSetF::TTelSetF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("TelSetF"), QStringLiteral("オートダイヤル"), parent)
    , m_context(context)
{
    StopSpeech();
    setWindowTitle(QStringLiteral("オートダイヤル"));
    m_label = new QLabel(QStringLiteral("電話番号"), this);
    m_label->setGeometry(15, 30, 180, 30);
    m_label->setFont(sized(m_label, 16));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("Edit1"));
    m_number->setAccessibleName(QStringLiteral("電話番号"));
    // The box starts just right of its label: 15 + 180 + 5 = 200.
    m_number->setGeometry(15 + 180 + 5, 30, 280, 30);
    m_number->setFont(sized(m_number, 16));
    // With the input method off, each key reaches keyDown as a typed character, so keyDown can
    // filter it.
    m_number->setAttribute(Qt::WA_InputMethodEnabled, false);
    paintColours(m_number);
    // A handed-over text is shown as it came; the dial checks it.
    m_number->setText(parameterText());
    // FocusIn on the box reaches eventFilter, which says the label and the current number.
    m_number->installEventFilter(this);
    resize(450 + 40, 350);
}

void TTelSetF::FormActivate()
{
    m_number->deselect();
    // The buttons are created on the first activation only; without this guard every later
    // activation would add another pair. The deselect above still runs each time.
    if (m_activated)
        return;
    m_activated = true;
    const QStringList captions{QStringLiteral("オートダイヤル"), QStringLiteral("オートダイヤル設定")};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QPushButton(captions.at(i), this);
        b->setObjectName(QStringLiteral("Button") + QString::number(i + 1));
        b->setProperty("tag", i + 1);
        b->setGeometry(i == 0 ? 70 : 260, 230, 160, 50);
        b->setFont(sized(b, 14));
        b->installEventFilter(this);
        b->show();
        (i == 0 ? m_dial : m_settings) = b;
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (i == 0)
                AutoDialCon();
            else
                openSettings();
        });
    }
    // The tab order can be set only now, once both buttons exist: box, dial, settings.
    setTabOrder(m_number, m_dial);
    setTabOrder(m_dial, m_settings);
}

bool TTelSetF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_number) {
            StopSpeech();
            AD4->Voice(m_label->text() + u' ' + m_number->text() + QStringLiteral("の 文字入力"));
        } else if (auto *b = qobject_cast<QPushButton *>(watched)) {
            AD4->Voice(b->text() + QStringLiteral("の　確認"));
        }
    }
    // The base filter always gets the event as well, whether or not a text was spoken.
    return SpokenDialog::eventFilter(watched, event);
}

bool TTelSetF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const int key = windowsVirtualKey(*event);
    // Enter in the box dials and is consumed, so it goes no further.
    if (key == VK_RETURN && receiver == m_number) {
        AutoDialCon();
        return true;
    }
    // Only digits and "-" are typed into the number; Backspace, Enter and
    // the moving keys act as always.
    const QString typed = event->text();
    // Only a single printable character (code 0x20 or above) that is not a digit or "-" is
    // swallowed. For example "a" or a full-width "５" is dropped, while Backspace (0x08), Enter and
    // keys with no text, such as the arrows, fall through.
    if (receiver == m_number && typed.size() == 1 && typed.at(0).unicode() >= 0x20
        && !QStringLiteral("0123456789-").contains(typed.at(0)))
        return true;
    return closeAndHelpKeys(event);
}

void TTelSetF::AutoDialCon()
{
    Dialogs &dialogs = AppContext::instance().dialogs();
    const QString typed = m_number->text();
    if (typed.isEmpty()) {
        dialogs.message(QStringLiteral("電話番号を入力してください"), kCaption);
        return;
    }
    bool ok = false;
    const QString number = DialNumber(typed, &ok);
    // ok can be true with an empty number, for example when the box holds only blanks, so both
    // cases get this message.
    if (!ok || number.isEmpty()) {
        dialogs.message(QStringLiteral("電話番号は数字と「-」だけで入力してください"), kCaption);
        return;
    }
    // Nothing is dialled unless the operator answers Yes.
    if (dialogs.question(QStringLiteral("電話番号 ") + number + QStringLiteral("　にダイヤルしますか?"), kCaption)
        != DialogAnswer::Yes)
        return;
    // The port and dial type come from the stored settings. The callback shows the handset message
    // after the dial command has gone out, and ModemDialer writes the hang-up only after that
    // message has been dismissed.
    const DialResult result =
        ModemDialer(m_writeTimeoutMs)
            .dial(m_context.settings.dialPort, m_context.settings.dialType, number, [&dialogs] {
                dialogs.message(QStringLiteral("電話がかかったら受話器を取ってからエンターを押してください"), kCaption);
            });
    // A successful dial shows nothing more; only the failure text of the result is shown.
    if (result.outcome != DialResult::Dialled)
        dialogs.message(result.message, kCaption);
}

void TTelSetF::openSettings()
{
    // Once the modal settings window closes, speech is stopped and the settings button is
    // announced again.
    FormDispatcher::showModalAndWait(new TTelComSetF(m_context));
    StopSpeech();
    AD4->Voice(QStringLiteral("オートダイヤル設定の　確認"));
}

TTelComSetF::TTelComSetF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("TelComSetF"), QStringLiteral("ダイヤル設定"), parent)
    , m_context(context)
{
    StopSpeech();
    setWindowTitle(QStringLiteral("ダイヤル設定"));
    const QStringList labels{QStringLiteral("通信ポート"), QStringLiteral("ダイヤル方式")};
    const QStringList items[2] = {QStringLiteral("COM1,COM2,COM3,COM4,COM5").split(u','),
                                  QStringLiteral("パルス,トーン").split(u',')};
    for (int i = 0; i < 2; ++i) {
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("ComboBox") + QString::number(i + 1));
        box->setProperty("tag", i + 1);
        // The port list sits at y 30 and the type list at y 80; each label sits 3 pixels lower.
        box->setGeometry(135, i == 0 ? 30 : 80, 83 + 40, 30);
        box->setFont(sized(box, 16));
        box->addItems(items[i]);
        box->setAccessibleName(labels.at(i));
        paintColours(box);
        box->installEventFilter(this);
        m_labels[i] = new QLabel(labels.at(i), this);
        m_labels[i]->setGeometry(15, i == 0 ? 33 : 83, 120, 30);
        m_labels[i]->setFont(sized(m_labels[i], 16));
        (i == 0 ? m_port : m_type) = box;
    }
    // The stored port is upper-cased and looked up in the list, so "com3" selects index 2. A port
    // that is not listed gives -1, which leaves no item selected.
    m_port->setCurrentIndex(
        QStringLiteral("COM1,COM2,COM3,COM4,COM5").split(u',').indexOf(m_context.settings.dialPort.toUpper()));
    // Type 1 selects トーン (index 1) and any other value selects パルス, which matches DialCommand's
    // tone for type 1.
    m_type->setCurrentIndex(m_context.settings.dialType == 1 ? 1 : 0);
    auto *button = new QPushButton(QStringLiteral("設定"), this);
    button->setObjectName(QStringLiteral("Button1"));
    button->setGeometry(70, 140, 80, 50);
    button->setFont(sized(button, 16));
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this] { store(); });
    m_button = button;
    resize(300, 230);
}

bool TTelComSetF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        for (int i = 0; i < 2; ++i) {
            QComboBox *box = i == 0 ? m_port : m_type;
            if (watched == box) {
                StopSpeech();
                // A list that gets focus says its label and its current choice.
                AD4->Voice(m_labels[i]->text() + u' ' + box->currentText());
            }
        }
        // The button says itself as the dial window's buttons do.
        if (watched == m_button) {
            StopSpeech();
            AD4->Voice(m_button->text() + QStringLiteral("の　確認"));
        }
    }
    return SpokenDialog::eventFilter(watched, event);
}

void TTelComSetF::store()
{
    m_context.settings.dialPort = m_port->currentText();
    // When nothing is selected the index is -1, and it is stored as 0 (pulse).
    m_context.settings.dialType = m_type->currentIndex() < 0 ? 0 : m_type->currentIndex();
    // Both choices are written to this computer's settings before the window closes.
    SaveClientSettings(m_context.startup.computerSettingName);
    close();
}

} // namespace quenlar
