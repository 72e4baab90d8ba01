// Entry of the main program: the data module first, then the start-up steps
// and the main window, then the event loop.
#include "core/AD4PF.h"
#include "core/AetckansuuP.h"
#include "core/FormDispatcher.h"
#include "core/GuardedApplication.h"
#include "core/ProgramStart.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/speech/SpeechBackends.h"

#include <QInputDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    quenlar::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quenlardesk"));
    quenlar::initRootFolder(QApplication::arguments());
    quenlar::installDefaultSpeech();

    // The data module lives on main's stack and the global AD4 points at it until main returns
    // after the event loop.
    TAD4 dataModule;
    AD4 = &dataModule;
    quenlar::FormDispatcher &dispatcher = quenlar::FormDispatcher::instance();
    // The providers read DBSeti and AD4 each time they are called, so they see the values the
    // start-up steps set later.
    dispatcher.setProgramFolderProvider([] { return DBSeti.programFolder; });
    dispatcher.setAlmanacTextProvider([] {
        return AD4->SQLStrSyutoku2(QStringLiteral("SELECT memo3 FROM set_t WHERE key = 'sever'"), QStringLiteral("memo3"));
    });

    // The server address prompt counts as answered only when accepted with text; the first
    // argument is ignored.
    const StartupResult start = RunProgramStart([](const QString &, QString &answer) {
        bool ok = false;
        answer = QInputDialog::getText(nullptr, QStringLiteral("サーバーIPｱﾄﾞﾚｽ設定"),
                                       QStringLiteral("サーバーIPｱﾄﾞﾚｽ設定"), QLineEdit::Normal, QString(), &ok);
        return ok && !answer.isEmpty();
    });
    // A start that ends here shows its message when there is one and exits with code 0.
    if (start.terminate) {
        if (!start.message.isEmpty())
            quenlar::AppContext::instance().dialogs().message(start.message, QStringLiteral("確認"));
        return 0;
    }

    // Mode, folder and connection parameters must be set before Connect; client settings load only
    // on a successful connection.
    AD4->setMode(DBSeti.mode);
    AD4->setProgramFolder(DBSeti.programFolder);
    AD4->setConnectionParams(DatabaseParamsForRun());
    if (AD4->Connect())
        LoadClientSettings();

    // The window is shown whether or not the connection succeeded; the second label says which.
    QWidget window;
    window.setWindowTitle(DBSeti.productName);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(start.texts.label1 + QStringLiteral("  ") + start.texts.label2));
    layout->addWidget(new QLabel(AD4->connected() ? QStringLiteral("接続しました。") : QStringLiteral("接続されていません。")));
    window.show();
    return app.exec();
}
