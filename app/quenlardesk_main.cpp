// Entry of the main program: the data module first, then the start-up steps
// and the main window, then the event loop.
#include "core/data/DataModule.h"

#include "core/speech/SpokenWords.h"

#include "core/data/SettingsRows.h"
#include "core/data/ComputerSettings.h"
#include "core/shell/MainMenuWindow.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/shell/GuardedApplication.h"
#include "core/dialogs/CoreDialogs.h"
#include "appointments/AppointmentDialogs.h"
#include "core/shell/ProgramStart.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/speech/SpeechBackends.h"

using namespace quenlar;

int main(int argc, char **argv)
{
    quenlar::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenlardesk"));
    quenlar::initRootFolder(QApplication::arguments());
    quenlar::installDefaultSpeech();

    TAD4 dataModule;
    AD4 = &dataModule;
    quenlar::FormDispatcher &dispatcher = quenlar::FormDispatcher::instance();
    dispatcher.setProgramFolderProvider([] { return DBSeti.programFolder; });
    dispatcher.setAlmanacTextProvider([] {
        return SettingsRows::current().firstText(settingkey::Server, QStringLiteral("memo3"));
    });
    registerCoreDialogs();
    registerAppointmentDialogs();

    const StartupResult start = RunProgramStart([](const QString &parameters, QString &answer) {
        kihon.okFlag = false;
        AD4->EtcFormOpen(QStringLiteral("インプット"), parameters);
        answer = ExchangeString;
        return kihon.okFlag && !answer.isEmpty();
    });
    if (start.terminate) {
        if (!start.message.isEmpty())
            quenlar::AppContext::instance().dialogs().message(start.message, words::Confirm);
        return 0;
    }
    AD4->setMode(DBSeti.mode);
    AD4->setProgramFolder(DBSeti.programFolder);
    AD4->setConnectionParams(DatabaseParamsForRun());

    TAMinmenuF mainWindow(start.texts);
    AMinmenuF = &mainWindow;
    mainWindow.show();
    return app.exec();
}
