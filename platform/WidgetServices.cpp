/*
 * Implements the Dialogs and FileChooser services with Qt message boxes and file dialogs, each
 * parented to the active window. Every method first checks for a QApplication; without one,
 * messages go to standard error, questions get the careful answer and choosers report nothing
 * chosen. installWidgetServices hands AppContext the two factory functions rather than ready-made
 * objects.
 */
#include "platform/WidgetServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

namespace quenlar {

namespace {

bool haveWidgets()
{
    // qobject_cast yields null for a plain QCoreApplication or QGuiApplication, and when no
    // application exists yet, so widgets are used only under a QApplication.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

class MessageBoxDialogs final : public Dialogs {
public:
    void message(const QString &text, const QString &caption) override
    {
        if (!haveWidgets()) {
            // Printed as "caption: text" so the message is not lost when no window can show it.
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            return;
        }
        QMessageBox::information(QApplication::activeWindow(), caption, text);
    }

    DialogAnswer question(const QString &text, const QString &caption, bool withCancel) override
    {
        if (!haveWidgets()) // nobody to ask: the careful answer
            return withCancel ? DialogAnswer::Cancel : DialogAnswer::No;
        // Cancel is offered only when the caller asked for it.
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel)
            buttons |= QMessageBox::Cancel;
        const auto answer = QMessageBox::question(QApplication::activeWindow(), caption, text, buttons);
        if (answer == QMessageBox::Yes)
            return DialogAnswer::Yes;
        if (answer == QMessageBox::No)
            return DialogAnswer::No;
        // Any other button value counts as Cancel, or as No when no Cancel was offered, so the
        // caller always gets an answer it allowed.
        return withCancel ? DialogAnswer::Cancel : DialogAnswer::No;
    }
};

class QtFileChooser final : public FileChooser {
public:
    bool chooseFolder(const QString &title, QString &folder) override
    {
        if (!haveWidgets())
            return false;
        const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, folder,
                                                                 QFileDialog::ShowDirsOnly);
        // An empty result means the operator cancelled; folder keeps the value it came in with.
        if (chosen.isEmpty())
            return false;
        folder = chosen;
        return true;
    }

    bool chooseOpenFile(const QString &title, const QString &filter, QString &file) override
    {
        if (!haveWidgets())
            return false;
        // file is both the dialog's starting path and, on success, the result.
        const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, file, filter);
        if (chosen.isEmpty())
            return false;
        file = chosen;
        return true;
    }

    bool chooseSaveFile(const QString &title, const QString &filter, QString &file) override
    {
        if (!haveWidgets())
            return false;
        const QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, file, filter);
        if (chosen.isEmpty())
            return false;
        file = chosen;
        return true;
    }
};

} // namespace

std::unique_ptr<Dialogs> makeMessageBoxDialogs() { return std::make_unique<MessageBoxDialogs>(); }
std::unique_ptr<FileChooser> makeQtFileChooser() { return std::make_unique<QtFileChooser>(); }

void installWidgetServices()
{
    AppContext &context = AppContext::instance();
    // Factories, not instances, are handed over; AppContext decides when to call them.
    context.setRealDialogs(makeMessageBoxDialogs);
    context.setRealFileChooser(makeQtFileChooser);
}

} // namespace quenlar
