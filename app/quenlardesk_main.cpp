// Entry of the main program: the data module first, then the start-up steps
// and the main window, then the event loop.
#include "printing/compose/PrintWindow.h"
#include "printing/designer/PrintLayoutDesignerWindow.h"
#include "printing/designer/ControlEditorWindow.h"
#include "printing/dataprint/DataPrintSettingsWindow.h"
#include "printing/definitions/PrintDefinition.h"
#include "core/data/DataModule.h"
#include "core/admin/BackupWindows.h"

#include "core/helpers/SpokenWords.h"

#include "core/data/SettingsRows.h"
#include "core/data/ComputerSettings.h"
#include "core/shell/MainMenuLogic.h"
#include "core/shell/MainMenuWindow.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/shell/GuardedApplication.h"
#include "core/dialogs/CoreDialogs.h"
#include "records/almanac/Almanac.h"
#include "records/almanac/AlmanacForms.h"
#include "records/csvimport/CsvImportForms.h"
#include "core/admin/FieldDefinitionEditorWindow.h"
#include "core/admin/SelectionListEditorWindow.h"
#include "core/admin/ServerAdminWindows.h"
#include "records/datatable/DataTableForms.h"
#include "records/datatable2/DataTable2Forms.h"
#include "records/extraction/ExtractionForms.h"
#include "records/phonebook/PhoneBookForms.h"
#include "records/recordinput/RecordInputForms.h"
#include "records/postal/PostalForms.h"
#include "appointments/AppointmentForms.h"
#include "accounts/totals/TotalsForms.h"
#include "accounts/receipts/ReceiptForms.h"
#include "core/shell/ProgramStart.h"
#include "core/widgets/FocusTrace.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/QtTranslations.h"
#include "platform/WidgetServices.h"
#include "platform/speech/SpeechBackends.h"

using namespace quenlar;

int main(int argc, char **argv)
{
    quenlar::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenlardesk"));
    quenlar::installQtJapaneseTranslations();
    quenlar::initRootFolder(QApplication::arguments());
    quenlar::installDefaultSpeech();
    quenlar::installWidgetServices();
    // Message boxes, menus, buttons and typing speak from here on, the
    // start-up messages included.
    quenlar::installStandardControlSpeech();
    // For the walk-throughs: where the focus is, beside what was said.
    quenlar::installFocusTrace();

    TAD4 dataModule;
    AD4 = &dataModule;
    quenlar::FormDispatcher &dispatcher = quenlar::FormDispatcher::instance();
    dispatcher.setProgramFolderProvider([] { return DBSeti.programFolder; });
    dispatcher.setAlmanacTextProvider([] {
        // A year the practice reaches that the stored text lacks is written in first.
        SettingsRows rows = SettingsRows::current();
        return almanacbook::ensureStoredYears(rows, quenlar::AppContext::instance().clock().today().year());
    });
    registerCoreDialogs();
    registerBackupWindows();
    registerPrintWindow();
    registerPrintLayoutDesigner();
    registerControlEditor();
    registerDataPrintSettingsWindow();
    registerDataTableWindow();
    registerDataTable2Window();
    registerAlmanacWindow();
    registerCsvImportWindow();
    registerExtractionWindows();
    registerPhoneBookWindows();
    registerAppointmentDialogs();
    registerRecordInputForm();
    registerPostalDictionaryWindow();
    registerTotalsWindow();
    registerReceiptWindows();
    registerSelectionListEditor();
    registerFieldDefinitionEditor();
    registerServerAdminWindows();
    // A print-definition file found at start replaces a layout only when
    // the printing floor can read it.
    setPrintDefinitionCheck(&PrintDefinitionFault);

    const StartupResult start = RunProgramStart([](const QString &parameters, QString &answer) {
        const std::optional<QString> typed = FormDispatcher::instance().open(InputParams::parse(parameters));
        answer = typed.value_or(QString());
        return typed.has_value();
    });
    if (start.terminate) {
        // The spoken box says the message as well as showing it.
        if (!start.message.isEmpty())
            quenlar::AppContext::instance().dialogs().message(start.message, words::Confirm);
        return start.exitCode;
    }
    AD4->setMode(DBSeti.mode);
    AD4->setProgramFolder(DBSeti.programFolder);
    AD4->setConnectionParams(DatabaseParamsForRun());
    // A walk waits for this rather than for a fixed time after a server restart.
    AD4->setReconnectedHandler([] { quenlar::traceConnectedAgain(); });

    TAMinmenuF mainWindow(start.texts, WindowContext::ofRun());
    AMinmenuF = &mainWindow;
    // The titles put on after each activation are its last step: a walk goes on from there.
    QObject::connect(&mainWindow.timer3(), &QTimer::timeout, &mainWindow,
                     [&mainWindow] { quenlar::traceWindowReady(&mainWindow); });
    mainWindow.show();
    return app.exec();
}
