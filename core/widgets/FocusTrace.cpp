/*
 * Writes a tab-separated line describing the focus to the file named by QUENLAR_FOCUS_LOG.
 * installFocusTrace installs a FocusTrace as the application's event filter. Each key release or
 * focus-in restarts its 100 ms single-shot timer, and when the timer fires it writes the line
 * focusTraceLine builds for the open popup or the focus widget. traceWindowReady and
 * traceConnectedAgain reach the same instance through installedTrace and write nothing while none
 * is installed.
 */
#include "core/widgets/FocusTrace.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

namespace quenlar {

namespace {

// Tabs and line breaks become spaces so a value can neither add fields nor start a new line;
// "a\tb\nc" gives "a b c".
QString oneLine(QString text)
{
    text.replace(u'\t', u' ');
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

class FocusTrace : public QObject {
public:
    explicit FocusTrace(const QString &fileName, QObject *parent)
        : QObject(parent), m_file(fileName)
    {
        m_file.open(QIODevice::Append | QIODevice::Text);
        m_timer.setSingleShot(true);
        // Every event in a burst restarts the timer, so ten quick keys write one line, 100 ms
        // after the last key.
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] { write(); });
    }

    void writeLine(const QString &line)
    {
        m_file.write((line + u'\n').toUtf8());
        // Flushed per line so a reader of the file sees each line at once.
        m_file.flush();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusIn)
            m_timer.start();
        return QObject::eventFilter(watched, event);
    }

private:
    void write()
    {
        // An open popup such as a menu is described in place of the focus widget.
        QWidget *focus = QApplication::activePopupWidget();
        if (!focus)
            focus = QApplication::focusWidget();
        writeLine(focusTraceLine(focus));
    }

    QFile m_file;
    QTimer m_timer;
};

QPointer<FocusTrace> &installedTrace()
{
    // Guarded pointer: it turns null once the trace, owned by the application object, is
    // destroyed.
    static QPointer<FocusTrace> installed;
    return installed;
}

} // namespace

QString focusTraceLine(const QWidget *focus)
{
    // No focus gives kind none and four empty fields, keeping five columns.
    if (!focus)
        return QStringLiteral("none\t\t\t\t");
    QString kind = QStringLiteral("other");
    QString value;
    if (auto *edit = qobject_cast<const QLineEdit *>(focus)) {
        // Any echo mode other than Normal counts as secret, and the text is then left out.
        const bool secret = edit->echoMode() != QLineEdit::Normal;
        kind = secret ? QStringLiteral("password") : QStringLiteral("edit");
        if (!secret)
            value = edit->text();
    } else if (auto *box = qobject_cast<const QComboBox *>(focus)) {
        kind = QStringLiteral("combo");
        value = box->currentText();
    } else if (auto *button = qobject_cast<const QAbstractButton *>(focus)) {
        kind = button->isCheckable() ? QStringLiteral("check") : QStringLiteral("button");
        value = button->text();
    } else if (auto *plain = qobject_cast<const QPlainTextEdit *>(focus)) {
        kind = QStringLiteral("memo");
        value = plain->toPlainText();
    } else if (auto *rich = qobject_cast<const QTextEdit *>(focus)) {
        kind = QStringLiteral("memo");
        value = rich->toPlainText();
    } else if (auto *view = qobject_cast<const QAbstractItemView *>(focus)) {
        kind = QStringLiteral("grid");
        // A cell said in other words than it shows carries them as its accessible text.
        const QVariant said = view->currentIndex().data(Qt::AccessibleTextRole);
        value = said.isValid() ? said.toString() : view->currentIndex().data(Qt::DisplayRole).toString();
    } else if (auto *menu = qobject_cast<const QMenu *>(focus)) {
        kind = QStringLiteral("menu");
        if (menu->activeAction())
            value = menu->activeAction()->text();
    } else if (qobject_cast<const QMenuBar *>(focus)) {
        kind = QStringLiteral("menu");
    }
    // The widget's address in hex tells controls apart while they live; it differs from run to
    // run.
    const QString id = QString::number(quintptr(focus), 16);
    return kind + u'\t' + id + u'\t' + oneLine(focus->window()->windowTitle()) + u'\t' + oneLine(focus->accessibleName()) + u'\t'
        + oneLine(value);
}

void installFocusTrace()
{
    QPointer<FocusTrace> &installed = installedTrace();
    const QString file = qEnvironmentVariable("QUENLAR_FOCUS_LOG");
    // A second call, an unset or empty variable, or no application object changes nothing.
    if (installed || file.isEmpty() || !QCoreApplication::instance())
        return;
    auto *trace = new FocusTrace(file, QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(trace);
    installed = trace;
}

void traceWindowReady(const QWidget *window)
{
    if (FocusTrace *trace = installedTrace(); trace && window)
        trace->writeLine(QStringLiteral("ready\t\t") + oneLine(window->windowTitle()) + QStringLiteral("\t\t"));
}

void traceConnectedAgain()
{
    if (FocusTrace *trace = installedTrace())
        trace->writeLine(QStringLiteral("connected\t\t\t\t"));
}

} // namespace quenlar
