/*
 * Registers the core windows with the dispatcher and installs the memo and help hooks. Also holds
 * two small helpers the windows share: the search-key mapping and the program folder.
 */
#include "core/dialogs/CoreDialogs.h"

#include "core/dialogs/HelpViewer.h"
#include "core/widgets/ChildKeyHook.h"
#include "core/dialogs/MemoViewer.h"
#include "core/dialogs/InputDialog.h"
#include "core/dialogs/ListPicker.h"
#include "core/dialogs/CheckListPicker.h"
#include "core/data/FormRequests.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/data/ComputerSettings.h"
#include "core/dialogs/StartupPasswordWindow.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/SpokenWindow.h"
#include "core/dialogs/NoticeWindow.h"
#include "platform/KeyCodes.h"
#include "platform/Paths.h"

#include <QKeyEvent>
#include <QPalette>
#include <QWidget>

namespace quenlar {

// Some factories take only the request and others also the window context, which the dispatcher
// supplies; TPasswordF takes the context first.
void registerCoreDialogs()
{
    auto &dispatcher = quenlar::FormDispatcher::instance();
    dispatcher.registerRequest<InputParams>([](const InputParams &params) { return new TCInputF(params); });
    dispatcher.registerRequest<ListPickerRequest>(
        [](const ListPickerRequest &r, const WindowContext &c) { return new TCSELECTF(r, c); });
    dispatcher.registerRequest<CheckListRequest>(
        [](const CheckListRequest &r, const WindowContext &c) { return new TChkListSelectF(r, c); });
    dispatcher.registerRequest<NoticeRequest>([](const NoticeRequest &r) { return new Tmsgf(r); });
    dispatcher.registerRequest<StartupPasswordRequest>(
        [](const StartupPasswordRequest &r, const WindowContext &c) { return new TPasswordF(c, r); });
    // The floors below reach these two through hooks.
    setMemoOpener([](const QString &text, const QString &caption) { setumeimemoopen(text, caption); });
    spokenwindow::setHelpOpener([](const QString &topic) { ShowTopicHelp(topic); });
}

QChar searchKeyChar(const QKeyEvent &event)
{
    const int key = event.key();
    // With Ctrl or Alt held no character is given, so shortcuts such as Ctrl+D never start a
    // search.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return {};
    // The keypad's digits carry the same Qt keys as the main row's.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QChar(u'0' + (key - Qt::Key_0));
    // Qt gives a letter one key code in either case, so a lower-case letter also comes back as its
    // capital.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(u'A' + (key - Qt::Key_A));
    return {};
}

QString inputFormsProgramFolder()
{
    return inputFormsProgramFolder(DBSeti);
}

// An empty program folder falls back to the installation's one. Every trailing slash is cut but a
// lone "/" is kept, so "/opt/q//" gives "/opt/q".
QString inputFormsProgramFolder(const DBSeti_r &startup)
{
    QString folder = startup.programFolder.isEmpty() ? quenlar::programFolder() : startup.programFolder;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace quenlar
